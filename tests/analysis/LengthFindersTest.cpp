/*
 * Tests how the end of a file is found from its first bytes, in two ways. Small hand-built files
 * with known lengths go through measureHit and the helpers for single formats. Larger images
 * filled with repeated headers are then damaged at random and measured twice per candidate, once
 * with a CarveMemo shared by the run and once without; the two answers must agree. The expected
 * value in that second part is thus the unshared walk itself, which the tables of the first part
 * pin down.
 */
#include "analysis/LengthFinders.h"

#include "HostileImages.h"
#include "TestImage.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace halvora::analysis;
using namespace halvora::analysis::test;

namespace {

// Highest byte first, as PNG chunks and ISO boxes store their numbers; le32 below serves the ZIP,
// BMP, RIFF and 7z fields.
Bytes be32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

Bytes le32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// The size field counts its own 8 header bytes: a body of 60 bytes gives a box of size 68.
Bytes box(const std::string& type, const Bytes& body)
{
    return be32(static_cast<std::uint32_t>(8 + body.size())) + bytesOf(type) + body;
}

// The length field counts the payload alone. The len + 4 zeros are the payload and its checksum,
// so a chunk takes 12 + len bytes, 25 for an IHDR of 13. The checksum stays zero, and the table
// still expects such files to be measured.
Bytes pngChunk(const std::string& type, std::size_t len)
{
    return be32(static_cast<std::uint32_t>(len)) + bytesOf(type) + Bytes(len + 4, 0);
}

const Bytes kPngSig = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Builds the 100-byte database header: 16 bytes of text with its zero, the page size in two bytes,
// and the version in both the write and the read field. Zeros fill up to offset 28, where the page
// count goes. The expected file length is page size times pages, 4096 * 2 = 8192.
Bytes sqliteHeader(std::uint8_t hi, std::uint8_t lo, std::uint32_t pages, std::uint8_t version = 1)
{
    Bytes h = bytesOf("SQLite format 3");
    h.push_back(0);
    h = h + Bytes{hi, lo, version, version};
    h.resize(28, 0);
    return h + be32(pages) + Bytes(68, 0);
}

// Builds the 32-byte start header. The next header's offset counts from the end of these 32 bytes,
// so offset 10 and size 20 give a file of 32 + 10 + 20 = 62 bytes. offsetHigh is the upper half of
// the 64-bit offset; 0x80000000 there sets the sign bit.
Bytes sevenZip(std::uint32_t nextOffset, std::uint32_t nextSize, std::uint32_t offsetHigh = 0)
{
    return Bytes{0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0, 4} + Bytes(4, 0) + le32(nextOffset) + le32(offsetHigh) +
           le32(nextSize) + le32(0) + Bytes(4, 0);
}

struct Case {
    const char* name;
    const char* sig;
    Bytes data;              // the image starts with the candidate
    std::int64_t imageSize;  // -1: the data's own length plus 64 bytes of padding
    // Without a value, measureHit must reject the candidate, and ext is not compared.
    std::optional<std::int64_t> length;
    std::string ext;
};

std::vector<Case> cases()
{
    const Bytes soi = {0xFF, 0xD8};
    const Bytes app0 = {0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00};
    const Bytes sos = {0xFF, 0xDA, 0x00, 0x02};
    const Bytes eoi = {0xFF, 0xD9};
    // Eleven bytes that must not end a scan: 0xFF before 0x00 is data, 0xFF 0xD3 is a restart
    // marker, and a doubled 0xFF is fill.
    const Bytes stuffed = {0x11, 0xFF, 0x00, 0x22, 0xFF, 0xD3, 0x33, 0xFF, 0xFF, 0x00, 0x44};
    const Bytes gif87 = bytesOf("GIF87a") + Bytes{2, 0, 2, 0, 0x00, 0, 0};
    // 21 bytes in all: a 10-byte descriptor whose flags 0x80 announce a colour table of 2 * 3 = 6
    // bytes, the code size byte, one sub-block of 1 + 2 bytes and the zero that ends the
    // sub-blocks.
    const Bytes image = Bytes{0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x80} + Bytes(6, 7) + Bytes{0x02, 0x02, 0xAA, 0xBB, 0x00};
    const Bytes ftypIsom = box("ftyp", bytesOf("isom") + Bytes(4, 0));
    const Bytes pdfHead = bytesOf("%PDF-1.7\n1 0 obj\n<<>>\nendobj\n");
    // The escaped braces must leave the depth alone. It goes 1, 2, 1, 0 and reaches 0 at the last
    // character, so the length is that of the whole string.
    Bytes rtf = bytesOf("{\\rtf1 {\\b bold \\} brace} \\{ tail}");
    Bytes zipLocal = Bytes{0x50, 0x4B, 0x03, 0x04} + Bytes(22, 0) + Bytes{1, 0, 0, 0} + bytesOf("a") + bytesOf("xy");
    // A stored member holding a record that does not point back to itself.
    Bytes fakeEnd = Bytes{0x50, 0x4B, 0x05, 0x06} + Bytes(8, 0) + le32(5) + le32(5) + Bytes{0, 0};
    Bytes central = Bytes{0x50, 0x4B, 0x01, 0x02} + Bytes(10, 0x33);  // 14 bytes of central directory
    Bytes withFake = zipLocal + fakeEnd;
    // The local entry takes 33 bytes and the fake record 22, so the directory starts at 55 and its
    // 14 bytes end at 69, just where the real end record stands. The fake one stands at 33 but
    // claims 5 + 5 = 10. The real record's 22 bytes and 3-byte comment end the file at 94.
    auto cdOffset = static_cast<std::uint32_t>(withFake.size());
    Bytes zip = withFake + central + Bytes{0x50, 0x4B, 0x05, 0x06} + Bytes(8, 0) + le32(14) + le32(cdOffset) +
                Bytes{3, 0} + bytesOf("abc");
    const std::int64_t zipLen = static_cast<std::int64_t>(zip.size());
    // Sums in the length column follow the parts of the file, as 16 + 68 for ftyp and moov. In the
    // row with a 64-bit size past every offset, 100 bytes of data plus 64 of padding make the
    // image end, 164, the answer. The box claiming more than the largest size asks for 9 * 2^32
    // bytes, 36 GiB, which fits the 40 GiB image, so the image end is not what rejects it. In the
    // PDF row with two updates the three end marks and the text between them add 6 + 8 + 7 + 5 + 7
    // = 33.
    return {
        {"jpeg start and end only", "jpg", soi + eoi, -1, std::nullopt, ""},
        {"jpeg with stuffed scan data", "jpg", soi + app0 + sos + stuffed + eoi, -1, 2 + 6 + 4 + 11 + 2, "jpg"},
        {"jpeg fill bytes before a marker", "jpg", soi + Bytes{0xFF} + app0 + eoi, -1, 2 + 1 + 6 + 2, "jpg"},
        {"jpeg segment length below 2", "jpg", soi + Bytes{0xFF, 0xE1, 0x00, 0x01} + eoi, -1, std::nullopt, ""},
        {"jpeg scan running off the image", "jpg", soi + app0 + sos + Bytes(100, 0x10), 0, std::nullopt, ""},
        {"png minimal", "png", kPngSig + pngChunk("IHDR", 13) + pngChunk("IEND", 0), -1, 8 + 25 + 12, "png"},
        {"png first chunk not IHDR", "png", kPngSig + pngChunk("tEXt", 13) + pngChunk("IEND", 0), -1, std::nullopt, ""},
        {"png IHDR of wrong length", "png", kPngSig + pngChunk("IHDR", 12) + pngChunk("IEND", 0), -1, std::nullopt, ""},
        {"png chunk type with a digit", "png", kPngSig + pngChunk("IHDR", 13) + pngChunk("IE4D", 0), -1, std::nullopt,
         ""},
        {"gif87a with local colour table", "gif", gif87 + image + Bytes{0x3B}, -1, 13 + 21 + 1, "gif"},
        {"gif version 88 rejected", "gif", bytesOf("GIF88a") + Bytes(7, 0) + Bytes{0x3B}, -1, std::nullopt, ""},
        {"gif unknown block", "gif", gif87 + Bytes{0x99}, -1, std::nullopt, ""},
        {"mp4 brand isom", "iso", ftypIsom + box("moov", Bytes(60, 0)), -1, 16 + 68, "mp4"},
        {"3gp5 brand", "iso", box("ftyp", bytesOf("3gp5") + Bytes(4, 0)) + box("mdat", Bytes(60, 0)), -1, 84, "3gp"},
        {"brand with a control byte", "iso", box("ftyp", bytesOf("is\x01m") + Bytes(4, 0)) + box("moov", Bytes(60, 0)),
         -1, std::nullopt, ""},
        {"ftyp and free only", "iso", ftypIsom + box("free", Bytes(60, 0)), -1, std::nullopt, ""},
        {"ftyp and moov of 60 bytes", "iso", ftypIsom + box("moov", Bytes(36, 0)), -1, std::nullopt, ""},
        {"iso 64-bit size past every offset", "iso",
         ftypIsom + box("moov", Bytes(60, 0)) + be32(1) + bytesOf("mdat") + Bytes{0xFF, 0xFF, 0xFF, 0xFF} +
             be32(0xFFFFFFFF),
         -1, 164, "mp4"},
        {"iso box claiming more than the largest size", "iso",
         ftypIsom + box("moov", Bytes(60, 0)) + be32(1) + bytesOf("mdat") + be32(9) + be32(0), std::int64_t{40} << 30,
         std::nullopt, ""},
        {"iso walk ends at a box of unknown type", "iso",
         ftypIsom + box("moov", Bytes(60, 0)) + be32(0x40000000) + bytesOf("k9#Q") + Bytes(100, 0), -1, 84, "mp4"},
        {"iso box of unknown type before any media", "iso",
         ftypIsom + box("abcd", Bytes(8, 0)) + box("moov", Bytes(60, 0)), -1, std::nullopt, ""},
        {"iso truncated by the image end", "iso", ftypIsom + box("moov", Bytes(60, 0)) + be32(4000) + bytesOf("mdat"),
         200, 200, "mp4"},
        {"pdf with two updates and CR LF", "pdf", pdfHead + bytesOf("%%EOF\n1 0 obj\n%%EOF\r\nxref\n%%EOF\r\n"), -1,
         static_cast<std::int64_t>(pdfHead.size()) + 33, "pdf"},
        {"pdf object header but no further end", "pdf", pdfHead + bytesOf("%%EOF\n\n12 0 obj\nstream"), -1,
         static_cast<std::int64_t>(pdfHead.size()) + 6, "pdf"},
        {"pdf end followed by other bytes", "pdf", pdfHead + bytesOf("%%EOF\ngarbage %%EOF\n"), -1,
         static_cast<std::int64_t>(pdfHead.size()) + 6, "pdf"},
        {"pdf version 3 rejected", "pdf", bytesOf("%PDF-3.0\n%%EOF\n"), -1, std::nullopt, ""},
        {"zip passes over a record inside a stored member", "zip", zip, -1, zipLen, "zip"},
        {"zip whose comment ends past the image", "zip", zip, zipLen - 1, std::nullopt, ""},
        {"rtf with escaped braces", "rtf", rtf + bytesOf(" after"), -1, static_cast<std::int64_t>(rtf.size()), "rtf"},
        {"rtf in an empty image", "rtf", {}, 0, std::nullopt, ""},
        {"rtf with a zero byte", "rtf", bytesOf("{\\rtf1 a") + Bytes{0} + bytesOf("}"), -1, std::nullopt, ""},
        {"bmp", "bmp", bytesOf("BM") + le32(70) + le32(0) + le32(54) + le32(40), -1, 70, "bmp"},
        {"bmp reserved not zero", "bmp", bytesOf("BM") + le32(70) + le32(1) + le32(54) + le32(40), -1, std::nullopt,
         ""},
        {"bmp data offset at the end", "bmp", bytesOf("BM") + le32(70) + le32(0) + le32(70) + le32(40), -1,
         std::nullopt, ""},
        {"wave", "riff", bytesOf("RIFF") + le32(36) + bytesOf("WAVE"), -1, 44, "wav"},
        {"wave one byte past the image end", "riff", bytesOf("RIFF") + le32(36) + bytesOf("WAVE"), 43, std::nullopt,
         ""},
        {"bmp one byte past the image end", "bmp", bytesOf("BM") + le32(70) + le32(0) + le32(54) + le32(40), 69,
         std::nullopt, ""},
        {"png whose IEND length runs off the image", "png",
         kPngSig + pngChunk("IHDR", 13) + be32(0x100000) + bytesOf("IEND") + Bytes(4, 0), -1, std::nullopt, ""},
        {"riff of unknown form", "riff", bytesOf("RIFF") + le32(36) + bytesOf("RMID"), -1, std::nullopt, ""},
        {"riff shorter than 44", "riff", bytesOf("RIFF") + le32(35) + bytesOf("WAVE"), -1, std::nullopt, ""},
        {"sqlite page size 1 means 65536", "sqlite", sqliteHeader(0, 1, 3), 196608, 196608, "sqlite"},
        {"sqlite one byte past the image end", "sqlite", sqliteHeader(0, 1, 3), 196607, std::nullopt, ""},
        {"sqlite page size 1000", "sqlite", sqliteHeader(0x03, 0xE8, 3), -1, std::nullopt, ""},
        {"sqlite page size 4096", "sqlite", sqliteHeader(0x10, 0x00, 2), 8192, 8192, "sqlite"},
        {"sqlite format version 3", "sqlite", sqliteHeader(0x10, 0x00, 2, 3), -1, std::nullopt, ""},
        {"7z inside the image", "7z", sevenZip(10, 20), -1, 62, "7z"},
        {"7z next header past the image end", "7z", sevenZip(1000, 20), -1, std::nullopt, ""},
        {"7z next offset negative as signed", "7z", sevenZip(10, 20, 0x80000000), -1, std::nullopt, ""},
    };
}

TEST(LengthFinders, MeasureHitTable)
{
    for (const auto& c : cases()) {
        TestImage img(c.data, c.imageSize < 0 ? static_cast<std::int64_t>(c.data.size()) + 64 : c.imageSize);
        const FileSig* sig = FileSig::byId(c.sig);
        // Stops the test before sig is dereferenced if a row names an id that has no signature.
        ASSERT_NE(sig, nullptr) << c.name;
        auto got = measureHit(*sig, img.file(), 0);
        ASSERT_EQ(got.has_value(), c.length.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(got->length, *c.length) << c.name;
            EXPECT_EQ(got->ext, c.ext) << c.name;
        }
    }
}

TEST(LengthFinders, PdfContinues)
{
    struct Row {
        const char* bytes;
        bool expected;
    };
    // Up to four white-space bytes may come before the next part, as the first rows show; five are
    // too many. An object header needs two numbers with single spaces between them, and xref must
    // come first, so startxref does not count.
    const Row rows[] = {
        {"xref", true},     {"\r\n \nxref", true}, {"\n\n\n\n\nxref", false}, {"12 0 obj", true}, {" 7 12 obj<<", true},
        {"12 0 ob", false}, {"12  0 obj", false},  {"a 0 obj", false},        {"", false},        {"startxref", false},
    };
    for (const auto& row : rows) {
        std::string s = row.bytes;
        EXPECT_EQ(pdfContinues(bytesOf(s)), row.expected) << '"' << s << '"';
    }
}

TEST(LengthFinders, ZipKindReadsEntryNames)
{
    // The name length is written as one byte at offset 26, so names must stay below 256
    // characters. The 22 zeros before it cover the size fields, so the header does not announce
    // the data that follows the name.
    auto local = [](const std::string& name) {
        return Bytes{0x50, 0x4B, 0x03, 0x04} + Bytes(22, 0) + Bytes{static_cast<std::uint8_t>(name.size()), 0, 0, 0} +
               bytesOf(name) + bytesOf("data");
    };
    struct Row {
        const char* name;
        Bytes data;
        std::string expected;
    };
    const Row rows[] = {
        {"epub", local("mimetype") + bytesOf("application/epub+zip"), "epub"},
        {"docx from the second entry", local("[Content_Types].xml") + local("word/document.xml"), "docx"},
        {"xlsx", local("[Content_Types].xml") + local("xl/workbook.xml"), "xlsx"},
        {"pptx", local("[Content_Types].xml") + local("ppt/slides/s1.xml"), "pptx"},
        {"first entry alone does not decide", local("word/document.xml"), "zip"},
        {"plain zip", local("a.txt") + local("b.txt"), "zip"},
    };
    for (const auto& row : rows) {
        // The extra entry lies past the length handed to zipKind. If it were read, the row with a
        // single word/ entry would have a second one and could turn from zip into docx.
        TestImage img(row.data + local("word/after-the-archive.xml"));
        EXPECT_EQ(zipKind(img.file(), 0, static_cast<std::int64_t>(row.data.size())), row.expected) << row.name;
    }
}

TEST(LengthFinders, LimitsRejectOversizedFiles)
{
    // A JPEG whose markers walk on past the limit, a GIF of many sub-blocks.
    Bytes jpeg = {0xFF, 0xD8};
    // A segment's length 0x40 counts its own two bytes, so each pass adds 2 + 64 = 66 bytes and
    // the file has 2 + 20 * 66 + 2 = 1324. The limit of 500 falls in the middle of the walk.
    for (int i = 0; i < 20; ++i)
        jpeg = jpeg + Bytes{0xFF, 0xFE, 0x00, 0x40} + Bytes(62, 0x41);
    jpeg = jpeg + Bytes{0xFF, 0xD9};
    TestImage j(jpeg, static_cast<std::int64_t>(jpeg.size()) + 16);
    EXPECT_EQ(jpegLength(j.file(), 0, 100000), static_cast<std::int64_t>(jpeg.size()));
    EXPECT_FALSE(jpegLength(j.file(), 0, 500));

    Bytes gif = bytesOf("GIF89a") + Bytes(7, 0) + Bytes{0x21, 0xFE};
    // Each sub-block takes 11 bytes, so the file has 15 + 50 * 11 + 2 = 567 and the limit of 200
    // is passed inside the comment.
    for (int i = 0; i < 50; ++i)
        gif = gif + Bytes{10} + Bytes(10, 0x20);
    gif = gif + Bytes{0, 0x3B};
    TestImage g(gif);
    EXPECT_EQ(gifLength(g.file(), 0, 100000), static_cast<std::int64_t>(gif.size()));
    EXPECT_FALSE(gifLength(g.file(), 0, 200));
}

// Bytes that end, restart or redirect the walks and end searches, dropped
// into the hostile patterns at random places.
Bytes mutation(std::mt19937& rng, std::int64_t at)
{
    // The ZIP end record below splits this distance into directory size and offset, whose sum
    // leads back to the start of the archive. For at = 5000 it is 904, and 5000 - 904 = 4096, a
    // multiple of 512 and so a place where the pattern puts a header.
    const auto back = static_cast<std::uint32_t>(at % 4096);  // fits a start this far before
    std::vector<Bytes> kinds = {
        {0xFF, 0xD9},
        {0xFF, 0xDA, 0x00, 0x02},
        {0xFF, 0xD8, 0xFF},
        {0xFF, 0xFF, 0xFF},
        {0xFF, 0xE1, 0x00, 0x10},
        {0x3B},
        {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2},
        {0x00},
        {'}'},
        {'{'},
        {'\\'},
        bytesOf("{\\rtf"),
        be32(0) + bytesOf("IEND"),
        be32(13) + bytesOf("IHDR"),
        be32(64) + bytesOf("moov"),
        be32(0) + bytesOf("mdat"),
        be32(1) + bytesOf("mdat") + be32(0) + be32(900),
        Bytes{'P', 'K', 5, 6} + Bytes(8, 0) + le32(back / 2) + le32(back - back / 2) + Bytes{2, 0},
        Bytes{'P', 'K', 5, 6} + Bytes(8, 0) + le32(0xFFFFFFFF) + le32(0) + Bytes{0, 0},
        Bytes{'P', 'K', 3, 4},
        Bytes{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())},
    };
    // The whole list is built before one entry is picked, so the random pair uses two draws on
    // each call, whichever kind is returned. Adding a kind changes the images that a seed
    // produces.
    return kinds[rng() % kinds.size()];
}

// A change where the pattern's own walk stands: an end, a box or chunk of
// another size, a box to the image end. Offsets are within the period.
struct Targeted {
    std::size_t offset;
    Bytes bytes;
};

// Offsets must hit the places the pattern's walk visits. In the PNG pattern the text chunk at 33
// normally ends at 33 + 12 + 475 = 520, the next header's IHDR; with length 200 it ends at 245,
// among fill bytes. In the GIF pattern 0x80 at 15 moves the next sub-block from 271 to 15 + 1 +
// 128 = 144. The ISO offsets are all starts of 8-byte boxes.
Targeted targeted(const std::string& sig, std::mt19937& rng)
{
    auto pick = [&](std::vector<Targeted> choices) { return choices[rng() % choices.size()]; };
    if (sig == "jpg")
        return pick({{0, {0xFF, 0xD9}}, {2, {0xFF, 0xE1, 0x00, 0x40}}, {6, {0xFF, 0xD9}}, {300, {0xFF, 0xD9}}});
    if (sig == "png")
        return pick({{33, be32(0) + bytesOf("IEND")}, {33, be32(200) + bytesOf("tEXt")}, {8, be32(14)}});
    if (sig == "gif")
        return pick({{271, {0x00, 0x3B}}, {15, {0x80}}, {271, {0x00, 0x21, 0xFE, 0x00}}});
    if (sig == "iso")
        return pick({{16, be32(8) + bytesOf("moov")},
                     {64, be32(0) + bytesOf("mdat")},
                     {200, be32(1) + bytesOf("mdat") + be32(0) + be32(2000)},
                     {96, be32(24) + bytesOf("free")}});
    // Serves the RTF and ZIP patterns, which have no list of their own.
    return pick({{100, {'}'}}, {200, {'{'}}, {300, {0}}, {7, {'\\'}}});
}

// Asks every candidate of `image` in ascending order, once with the memory
// of one run and once alone, and counts the answers compared. Small largest
// sizes make the walks stop at their limit and later ones walk on from there.
int expectSameAnswers(const Bytes& image, const std::string& name)
{
    TestImage img(image);
    const auto size = static_cast<std::int64_t>(image.size());
    int compared = 0;
    // 0 stands for the signature's own largest size, which the check on maxSize below leaves in
    // place.
    for (std::int64_t maxSize : {std::int64_t{0}, std::int64_t{3000}, std::int64_t{700}}) {
        for (std::int64_t align : {std::int64_t{512}, std::int64_t{1}}) {
            // Each pair of limit and grid gets a new memory, so nothing learned under one limit
            // can answer under another. Within the pair all signatures and starts share it, and
            // the ascending order of s lets earlier walks serve later ones.
            CarveMemo memo(align);
            for (std::int64_t s = 0; s + 16 < size; s += align) {
                // A copy on purpose: maxSize is changed below, and the shared signature must keep
                // its own value for the other tests and passes.
                for (FileSig sig : FileSig::all()) {
                    if (!matchesBytes(image, s + sig.magicOffset, sig.magic))
                        continue;
                    if (maxSize > 0)
                        sig.maxSize = maxSize;
                    auto together = measureHit(sig, img.file(), s, &memo);
                    auto alone = measureHit(sig, img.file(), s);
                    const std::string row = name + ": " + sig.id + " at " + std::to_string(s) + " limit " +
                                            std::to_string(sig.maxSize) + " grid " + std::to_string(align);
                    EXPECT_EQ(together.has_value(), alone.has_value()) << row;
                    // The check above does not stop the function, so one side may still be empty
                    // here.
                    if (alone && together) {
                        EXPECT_EQ(together->length, alone->length) << row;
                        EXPECT_EQ(together->ext, alone->ext) << row;
                    }
                    // HasFailure looks at the whole test so far. Returning at the first mismatch
                    // keeps one error from repeating for each later candidate; the callers' loops
                    // stop on the same condition.
                    if (::testing::Test::HasFailure())
                        return compared;
                    // Two rejections that agree count as well as two equal lengths.
                    ++compared;
                }
            }
        }
    }
    return compared;
}

TEST(LengthFinders, TheRunsMemoryGivesEveryCandidateTheAnswerOfItsOwnWalk)
{
    // Mutated hostile images: ends, restarts and redirections dropped at
    // random places and where the pattern's own walk stands.
    std::mt19937 rng(30);
    const std::int64_t kSize = 24 * 1024;
    int compared = 0;
    for (const auto& pattern : hostilePatterns()) {
        for (int variant = 0; variant < 24 && !HasFailure(); ++variant) {
            Bytes image = repeated(pattern.period, kSize);
            // Variant 0 leaves the pattern undamaged, so its long walks are compared too.
            const int mutations = variant == 0 ? 0 : 1 + static_cast<int>(rng() % 8);
            for (int k = 0; k < mutations; ++k) {
                // The 32 bytes kept free at the end hold the longest mutation, the 22-byte ZIP end
                // record.
                auto at = static_cast<std::int64_t>(rng() % static_cast<std::uint32_t>(kSize - 32));
                Bytes m = mutation(rng, at);
                if (rng() % 2 == 0) {
                    Targeted t = targeted(pattern.sig, rng);
                    // Rounds down to the start of the period before adding the offset: at = 1300
                    // with offset 33 gives 1024 + 33 = 1057. The last period starts at 24064 and
                    // the largest offset is 300, so the copy stays inside the image.
                    at = at / 512 * 512 + static_cast<std::int64_t>(t.offset);
                    m = t.bytes;
                }
                std::copy(m.begin(), m.end(), image.begin() + at);
            }
            compared += expectSameAnswers(image, std::string(pattern.name) + " variant " + std::to_string(variant));
        }
    }
    // Guards against a test that passes because hardly any start matched a signature.
    EXPECT_GT(compared, 10000);
}

TEST(LengthFinders, InterleavedBoxWalksGiveEveryCandidateTheAnswerOfItsOwnWalk)
{
    int compared = 0;
    // At 24 KiB a grown box covers 2 to 769 of the small ones, up to 6152 bytes, plus 4 when it
    // ends between two boxes. The limits of 3000 and 700 therefore also cut through single jumps.
    for (int jumps : {1, 3, 12})
        for (std::uint32_t seed = 1; seed <= 4 && !HasFailure(); ++seed)
            compared += expectSameAnswers(isoBoxesWithJumps(24 * 1024, jumps, seed),
                                          std::to_string(jumps) + " jumps, seed " + std::to_string(seed));
    EXPECT_GT(compared, 1000);
}

TEST(LengthFinders, AWalkJoinsOnlyAWalkInTheSameState)
{
    // In 0xFF fill, the header at 1536 passes an APP1 segment; the walks of
    // the later headers stand on the same fill bytes without one, so the end
    // marker at 10540 ends the first as a file and the others as none.
    Bytes image = repeated(hostilePatterns()[0].period, 16 * 1024);
    const Bytes app1 = {0xFF, 0xE1, 0x00, 0x40};
    // The segment covers 1538 to 1603, its marker and 64 bytes, after which this walk is back on
    // the fill bytes that the later ones use.
    std::copy(app1.begin(), app1.end(), image.begin() + 1538);
    image[10540] = 0xFF;
    image[10541] = 0xD9;
    TestImage img(image);
    // These calls share no memory and fix the right answers first. The limit of 2^20 lies far
    // above the 16 KiB image, so it plays no part.
    auto first = jpegLength(img.file(), 1536, 1 << 20);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 10542 - 1536);
    EXPECT_FALSE(jpegLength(img.file(), 2048, 1 << 20));
    // Here the walks do share a memory: joining the walk from 1536 with one from 2048 because they
    // stand on the same byte would give one of them the other's answer. The image has 32 headers,
    // asked about under three limits and on two grids.
    EXPECT_GT(expectSameAnswers(image, "0xFF fill with one APP1"), 60);
}

}  // namespace
