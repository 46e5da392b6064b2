/*
 * Checks the NTFS lister, and the recovery of the files it lists, on three kinds of volume: a
 * script's image compared with The Sleuth Kit's answers, a 256 KiB volume built byte by byte for
 * rare or damaged layouts, and large volumes listed in a bounded child process. HandMadeNtfs
 * supplies the builders: a test appends attributes to a record, puts the finished record under its
 * number, writes the volume to a temporary folder and calls listFiles, and recoverFile where the
 * bytes matter. The order counts, as put copies the record and written copies the volume. Two boot
 * sector tests and one truncated image drive NTFSLister directly.
 */
#include "LittleEndian.h"
#include "SleuthKitOracle.h"

#include "analysis/EntrySink.h"
#include "analysis/FileListing.h"
#include "analysis/JobControl.h"
#include "analysis/NTFSLister.h"
#include "analysis/RawFile.h"
#include "analysis/RecoveredFileWriter.h"
#include "support/BoundedChild.h"
#include "support/ProcessIo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>

namespace halvora::analysis {
namespace {

using test::TempDir;

// The suite asks for the image once up front. Each test asks again with the same arguments to get
// the path, and fails with the script's error if there is none.
class NTFSOracleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::fixtureImage("make-ntfs.sh", {}, "ntfs.img"); }
};

// Compares the listing with fls, then recovers each listed file and compares its bytes with what
// icat gives for the same inode.
TEST_F(NTFSOracleTest, ListingAndRecoveredBytesMatchTheSleuthKit)
{
    std::string path = test::fixtureImage("make-ntfs.sh", {}, "ntfs.img");
    ASSERT_FALSE(path.empty()) << test::fixtureError("ntfs.img");
    auto oracle = test::flsFiles(path);
    ASSERT_TRUE(oracle);
    auto image = RawFile::open(path);
    ASSERT_TRUE(image);
    JobControl control;
    std::int64_t lastProgress = 0;
    // The third argument, true, asks for existing files besides the deleted ones; with false only
    // deleted files are listed, as in the next test. The last argument chooses the notes'
    // language, false for English.
    auto listing = listFiles(
        *image, 0, true, control, [&](std::int64_t n) { lastProgress = n; }, false);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->fileSystem, "NTFS");
    // The compressed file is skipped and counted, as the lister does not
    // decompress.
    EXPECT_EQ(test::listingDifferences(*listing, *oracle, false, {"packed/comp.txt"}), "");
    ASSERT_FALSE(listing->notes.empty());
    EXPECT_EQ(listing->notes.front(), "1 compressed or encrypted file(s) were skipped (not supported).");
    EXPECT_EQ(listing->notes.back(), std::to_string(lastProgress) + " MFT records read.");
    // NTFS keeps records 0 to 23 for its own use, so a volume with files in it has more than 24.
    EXPECT_GT(lastProgress, 24);

    TempDir out;
    bool sawResident = false, sawSparse = false, sawLinked = false;
    for (const auto& f : listing->entries) {
        auto where = recoverFile(*image, f, out.path(), control);
        ASSERT_TRUE(where) << test::fullPath(f);
        std::string ours = test::readFile(*where);
        // The loop does not stop at a match: if the oracle has several entries under one path, the
        // recovered bytes must equal each of them.
        for (const auto& o : *oracle) {
            if (o.path != test::fullPath(f))
                continue;
            // If icat gives nothing, "?" stands in, so an empty recovered file cannot pass for a
            // match.
            std::string theirs = test::icatBytes(path, o.inode).value_or("?");
            // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the
            // content of both files.
            EXPECT_TRUE(ours == theirs) << test::fullPath(f) << ": " << ours.size() << " bytes, icat " << theirs.size();
        }
        // These flags prove that the fixture held a deleted resident file, a file with a sparse
        // run and one of 50000 bytes. Without them the comparisons could pass without having met
        // those cases.
        sawResident = sawResident || (f.resident && f.deleted);
        sawSparse =
            sawSparse || (f.name == "sparse.bin" &&
                          std::any_of(f.runs.begin(), f.runs.end(), [](const analysis::Run& r) { return r.sparse; }));
        sawLinked = sawLinked || f.size == 50000;
        EXPECT_EQ(f.note, "") << test::fullPath(f);
    }
    EXPECT_TRUE(sawResident);
    EXPECT_TRUE(sawSparse);
    EXPECT_TRUE(sawLinked);
}

// The oracle is cut down to its deleted entries to match a listing made with false. A control
// cancelled before the start still gives a listing, but one without entries or notes.
TEST_F(NTFSOracleTest, DeletedOnlyListingMatchesAndACancelledListingEndsWithoutNotes)
{
    std::string path = test::fixtureImage("make-ntfs.sh", {}, "ntfs.img");
    ASSERT_FALSE(path.empty()) << test::fixtureError("ntfs.img");
    auto oracle = test::flsFiles(path);
    ASSERT_TRUE(oracle);
    std::vector<test::OracleEntry> deleted;
    std::copy_if(oracle->begin(), oracle->end(), std::back_inserter(deleted), [](const auto& e) { return e.deleted; });
    auto image = RawFile::open(path);
    JobControl control;
    auto listing = listFiles(*image, 0, false, control, {}, false);
    ASSERT_TRUE(listing);
    EXPECT_EQ(test::listingDifferences(*listing, deleted, false, {"packed/comp.txt"}), "");

    JobControl stopped;
    stopped.cancel();
    auto none = listFiles(*image, 0, true, stopped, {}, false);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->entries.empty());
    EXPECT_TRUE(none->notes.empty());
}

}  // namespace
}  // namespace halvora::analysis

namespace halvora::analysis {
namespace {

using test::put16;
using test::put32;
using test::put64;

// A small NTFS volume by hand, for what ntfs-3g does not make: data that
// lies in extension records behind an attribute list, and data whose
// initialised size is below its size over stale bytes. 512-byte sectors,
// 4 KiB clusters, 1 KiB records, the MFT (40 records) at cluster 4.
class HandMadeNtfs {
public:
    // Must equal the 512-byte sectors times the 8 sectors per cluster that the constructor writes,
    // because put, fill and clusters compute their offsets from it.
    static constexpr std::int64_t kCluster = 4096;

    // Writes the boot sector, then record 0, which maps the table itself, and record 5, the root
    // folder. Records that no test puts stay zeros and so lack the "FILE" mark.
    HandMadeNtfs() : m_bytes(64 * kCluster, '\0')
    {
        std::memcpy(&m_bytes[3], "NTFS    ", 8);
        // Boot sector fields: bytes per sector at 11, sectors per cluster at 13, the MFT's first
        // cluster at 48 and the record size at 64.
        put16(m_bytes, 11, 512);
        m_bytes[13] = 8;
        put64(m_bytes, 48, 4);
        // Read as a signed byte, a negative value -n means records of 2^n bytes: 0xF6 is -10,
        // hence 1024.
        m_bytes[64] = char(0xF6);
        std::string mft = record(0, true);
        // The pair 0x11, 10, 4 has one length byte and one offset byte: 10 clusters from cluster
        // 4, or 40960 bytes for 40 records. The table thus ends with cluster 13, and file data
        // must lie behind it.
        append(mft, dataAttribute(0, 9, 40 * 1024, 40 * 1024, {0x11, 10, 4}));
        put(0, mft);
        std::string root = record(0, true, true);
        append(root, fileName(5, u"."));
        put(5, root);
    }

    // Builds an empty record with the first attribute at 56, the flags at 22 (1 in use, 2 folder)
    // and the base record's number at 32, which is 0 in a base record. The update sequence count
    // at 6 stays 0, so there are no fixups unless protect adds them.
    static std::string record(std::uint64_t base, bool inUse, bool dir = false)
    {
        std::string r(1024, '\0');
        std::memcpy(r.data(), "FILE", 4);
        put16(r, 4, 48);
        put16(r, 20, 56);
        r[22] = char((inUse ? 1 : 0) | (dir ? 2 : 0));
        put64(r, 32, base);
        // The end marker; append looks for it, writes over it and sets a new one behind the added
        // attribute.
        put32(r, 56, 0xFFFFFFFF);
        return r;
    }
    // Adds an attribute before the end marker.
    static void append(std::string& rec, const std::string& attr)
    {
        // Walks from attribute to attribute by the length at byte 4 until a first byte of 0xFF.
        // Two bytes of the length are enough, as an attribute here stays below 64 KiB.
        std::size_t at = 56;
        while (at + 8 <= rec.size() && std::uint8_t(rec[at]) != 0xFF)
            at += std::uint32_t(std::uint8_t(rec[at + 4])) | (std::uint32_t(std::uint8_t(rec[at + 5])) << 8);
        // Replaces as many bytes as the attribute has, so the record keeps its size. Attribute and
        // new marker must still fit, or the string would grow beyond a record.
        rec.replace(at, attr.size(), attr);
        put32(rec, at + attr.size(), 0xFFFFFFFF);
    }
    // Builds a resident file name attribute: a 24-byte header, 66 fixed bytes and the name in
    // UTF-16, rounded up to 8. For "split.bin" the value is 66 + 18 = 84 bytes and the attribute
    // (24 + 84 + 7) / 8 * 8 = 112.
    static std::string fileName(std::uint64_t parent, const std::u16string& name)
    {
        std::size_t valueLen = 66 + 2 * name.size();
        std::string a((24 + valueLen + 7) / 8 * 8, '\0');
        put32(a, 0, 0x30);
        put32(a, 4, std::uint32_t(a.size()));
        put32(a, 16, std::uint32_t(valueLen));
        put16(a, 20, 24);
        // The parent's record number fills the low 48 bits; the sequence number in the upper 16
        // stays 0.
        put64(a, 24, parent);
        // The modification time, in steps of 100 nanoseconds since 1601. It is the only time set,
        // and the elsewhere.bin check relies on it not being 0.
        put64(a, 24 + 16, 133000000000000000LL);
        // The length is one byte and counts UTF-16 units, so a name has at most 255 of them.
        a[24 + 64] = char(name.size());
        a[24 + 65] = 1;
        for (std::size_t i = 0; i < name.size(); ++i)
            put16(a, 24 + 66 + 2 * i, name[i]);
        return a;
    }
    // Builds a non-resident data attribute with its run list at 64. lowVcn and highVcn are the
    // first and last cluster of this piece, counted from the file's start; real is the file size
    // and init the part of it that was ever written.
    static std::string dataAttribute(std::uint64_t lowVcn, std::uint64_t highVcn, std::int64_t real, std::int64_t init,
                                     const std::string& pairs)
    {
        // The extra 1 leaves a zero byte behind the pairs, which ends the run list, and the 7
        // rounds up to a multiple of 8. Three pair bytes give (64 + 3 + 1 + 7) / 8 * 8 = 72.
        std::string a((64 + pairs.size() + 1 + 7) / 8 * 8, '\0');
        put32(a, 0, 0x80);
        put32(a, 4, std::uint32_t(a.size()));
        a[8] = 1;
        put64(a, 16, lowVcn);
        put64(a, 24, highVcn);
        put16(a, 32, 64);
        put64(a, 48, std::uint64_t(real));
        put64(a, 56, std::uint64_t(init));
        a.replace(64, pairs.size(), pairs);
        return a;
    }
    static std::string dataAttribute(std::uint64_t lowVcn, std::uint64_t highVcn, std::int64_t real, std::int64_t init,
                                     std::initializer_list<int> pairs)
    {
        std::string p;
        // Taking ints lets callers write bytes above 0x7F in braces, which a signed char would
        // refuse as narrowing.
        for (int b : pairs)
            p += char(b);
        return dataAttribute(lowVcn, highVcn, real, init, p);
    }
    // One list entry: the attribute's type, the first VCN of the piece it stands for, and the
    // record that holds the piece.
    struct ListEntry {
        std::uint32_t type;
        std::uint64_t vcn;
        std::uint64_t record;
    };
    // Builds a resident attribute list. Each entry takes 32 bytes, so the total of 24 + 32n is a
    // multiple of 8 without rounding.
    static std::string attributeList(const std::vector<ListEntry>& entries)
    {
        std::string value;
        for (const auto& e : entries) {
            std::string x(32, '\0');
            put32(x, 0, e.type);
            put16(x, 4, 32);
            // The offset of the entry's name, just behind the fixed part. The name length at 6
            // stays 0, as these entries stand for unnamed attributes.
            x[7] = 26;
            put64(x, 8, e.vcn);
            put64(x, 16, e.record);
            value += x;
        }
        std::string a(24 + value.size(), '\0');
        put32(a, 0, 0x20);
        put32(a, 4, std::uint32_t(a.size()));
        put32(a, 16, std::uint32_t(value.size()));
        put16(a, 20, 24);
        a.replace(24, value.size(), value);
        return a;
    }

    // number must be below 40, since record 40 would begin in cluster 14, behind the table. rec
    // must be exactly 1024 bytes long, or all bytes after it would shift.
    void put(std::uint64_t number, const std::string& rec) { m_bytes.replace(4 * kCluster + 1024 * number, 1024, rec); }
    void fill(std::int64_t cluster, int count, char c)
    {
        m_bytes.replace(cluster * kCluster, count * kCluster, std::string(count * kCluster, c));
    }
    // The second argument is a length in bytes and may span clusters: clusters(20, 8192) gives
    // clusters 20 and 21.
    std::string clusters(std::int64_t cluster, std::int64_t bytes) const
    {
        return m_bytes.substr(cluster * kCluster, bytes);
    }
    const std::string& bytes() const { return m_bytes; }
    // Writes the volume into `dir` and opens it there.
    RawFile written(const TempDir& dir) const
    {
        // The volume goes to disk as it is now; a later put or fill does not reach the returned
        // file.
        test::writeFile(dir / "ntfs.img", m_bytes);
        return std::move(*RawFile::open((dir / "ntfs.img").string()));
    }

private:
    std::string m_bytes;
};

// Holds four deleted files, listed in the order of their base records 24, 27, 28 and 31. The
// extension records carry a base reference and must not show up as files of their own.
TEST(NTFSListerTest, DataBehindAnAttributeListIsFollowedAndStaleBytesReadAsZeros)
{
    HandMadeNtfs fs;
    // split.bin: no data in its base record; VCN 0-1 in record 25, 2-3 in 26.
    std::string base = HandMadeNtfs::record(0, false);
    HandMadeNtfs::append(base, HandMadeNtfs::fileName(5, u"split.bin"));
    // The first entry names the base record itself, for the file name; the others send the reader
    // to record 25 for VCN 0 and to record 26 for VCN 2.
    HandMadeNtfs::append(base, HandMadeNtfs::attributeList({{0x30, 0, 24}, {0x80, 0, 25}, {0x80, 2, 26}}));
    fs.put(24, base);
    // The base reference 24 ties this extension record to its file.
    std::string first = HandMadeNtfs::record(24, false);
    HandMadeNtfs::append(first, HandMadeNtfs::dataAttribute(0, 1, 3 * 4096 + 100, 3 * 4096 + 100, {0x11, 2, 20}));
    fs.put(25, first);
    std::string second = HandMadeNtfs::record(24, false);
    // A later piece states no sizes; the file's 3 * 4096 + 100 = 12388 bytes come from the piece
    // at VCN 0.
    HandMadeNtfs::append(second, HandMadeNtfs::dataAttribute(2, 3, 0, 0, {0x11, 2, 30}));
    fs.put(26, second);
    fs.fill(20, 2, 'A');
    fs.fill(30, 2, 'B');
    // stale.bin: 8192 bytes, only 5000 of them ever written.
    std::string stale = HandMadeNtfs::record(0, false);
    HandMadeNtfs::append(stale, HandMadeNtfs::fileName(5, u"stale.bin"));
    HandMadeNtfs::append(stale, HandMadeNtfs::dataAttribute(0, 1, 8192, 5000, {0x11, 2, 40}));
    fs.put(27, stale);
    fs.fill(40, 2, 'S');
    // broken.bin: its second extension record is gone.
    std::string broken = HandMadeNtfs::record(0, false);
    HandMadeNtfs::append(broken, HandMadeNtfs::fileName(5, u"broken.bin"));
    HandMadeNtfs::append(broken, HandMadeNtfs::attributeList({{0x80, 0, 29}, {0x80, 2, 30}}));
    fs.put(28, broken);
    std::string only = HandMadeNtfs::record(28, false);
    // States 16384 bytes but maps only two clusters, 8192 bytes. The rest belongs to record 30,
    // which is left as zeros.
    HandMadeNtfs::append(only, HandMadeNtfs::dataAttribute(0, 1, 4 * 4096, 4 * 4096, {0x11, 2, 50}));
    fs.put(29, only);
    // elsewhere.bin: its only name lies in an extension record.
    std::string named = HandMadeNtfs::record(0, false);
    // The list points to record 33 for the name and back to record 31 itself for the data.
    HandMadeNtfs::append(named, HandMadeNtfs::attributeList({{0x30, 0, 33}, {0x80, 0, 31}}));
    HandMadeNtfs::append(named, HandMadeNtfs::dataAttribute(0, 0, 100, 100, {0x11, 1, 60}));
    fs.put(31, named);
    std::string nameHolder = HandMadeNtfs::record(31, false);
    HandMadeNtfs::append(nameHolder, HandMadeNtfs::fileName(5, u"elsewhere.bin"));
    fs.put(33, nameHolder);

    TempDir dir;
    auto image = fs.written(dir);
    JobControl control;
    auto listing = listFiles(image, 0, false, control, {}, false);
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->entries.size(), 4u);

    const auto& split = listing->entries[0];
    EXPECT_EQ(split.name, "split.bin");
    EXPECT_EQ(split.size, 3 * 4096 + 100);
    EXPECT_EQ(split.note, "");
    auto where = recoverFile(image, split, dir / "out", control);
    ASSERT_TRUE(where);
    // Clusters 20 and 21 whole, then cluster 30 and 100 bytes of cluster 31: 8192 + 4196 = 12388.
    EXPECT_TRUE(test::readFile(*where) == fs.clusters(20, 8192) + fs.clusters(30, 4096 + 100));

    const auto& staleFile = listing->entries[1];
    where = recoverFile(image, staleFile, dir / "out", control);
    ASSERT_TRUE(where);
    // 8192 - 5000 = 3192 bytes lie past the initialised size. They must come out as zeros although
    // the disk holds 'S' there.
    EXPECT_TRUE(test::readFile(*where) == std::string(5000, 'S') + std::string(3192, '\0'));

    const auto& brokenFile = listing->entries[2];
    EXPECT_EQ(brokenFile.name, "broken.bin");
    EXPECT_EQ(brokenFile.note, "The attribute list could not be followed completely; the data may be incomplete.");
    EXPECT_EQ(listing->notes,
              (std::vector<std::string>{"1 file(s) with an attribute list could not be read completely.",
                                        "40 MFT records read."}));
    const auto& elsewhere = listing->entries[3];
    EXPECT_EQ(elsewhere.name, "elsewhere.bin");
    EXPECT_EQ(elsewhere.path, "");
    // The time sits in the same name attribute as the name, so it too can come only from record
    // 33.
    EXPECT_FALSE(elsewhere.modified.empty());
    EXPECT_EQ(elsewhere.note, "");
}

// Builds paths by going up the parent references, with a nested folder, an unknown parent, a loop
// and a file directly in the root.
TEST(NTFSListerTest, FolderPathsFromParentReferences)
{
    HandMadeNtfs fs;
    auto folder = [&](std::uint64_t number, std::uint64_t parent, const std::u16string& name) {
        std::string r = HandMadeNtfs::record(0, true, true);
        HandMadeNtfs::append(r, HandMadeNtfs::fileName(parent, name));
        fs.put(number, r);
    };
    auto file = [&](std::uint64_t number, std::uint64_t parent, const std::u16string& name) {
        std::string r = HandMadeNtfs::record(0, false);
        HandMadeNtfs::append(r, HandMadeNtfs::fileName(parent, name));
        HandMadeNtfs::append(r, HandMadeNtfs::dataAttribute(0, 0, 100, 100, {0x11, 1, 60}));
        fs.put(number, r);
    };
    // nested.txt names 31 as its parent, 31 names 30, and 30 names the root, record 5, which gives
    // "sub/deeper".
    folder(30, 5, u"sub");
    folder(31, 30, u"deeper");
    folder(34, 35, u"a");  // a and b name each other as parent
    folder(35, 34, u"b");
    file(24, 31, u"nested.txt");
    // Record 77 lies beyond the table's 40 records, so this file's folder has no name to show.
    file(25, 77, u"orphan.txt");
    file(26, 34, u"looped.txt");
    file(27, 5, u"top.txt");
    // From looped.txt the way up is a, b, a, b and so on. After 64 folders, written with the
    // farthest first, the path is "b/a" 32 times.
    std::string loop64;
    for (int i = 0; i < 32; ++i)
        loop64 += std::string(loop64.empty() ? "" : "/") + "b/a";

    TempDir dir;
    test::writeFile(dir / "paths.img", fs.bytes());
    auto image = RawFile::open((dir / "paths.img").string());
    JobControl control;
    struct Row {
        bool german;
        // In record order, 24 to 27; the empty path at the end belongs to top.txt in the root.
        std::vector<std::string> paths;
        std::vector<std::string> notes;
    } rows[] = {
        {false,
         {"sub/deeper", "[unknown folder]", loop64, ""},
         {"1 file(s) lie more than 64 folders deep or in a folder loop; their path shows the 64 nearest.",
          "40 MFT records read."}},
        {true,
         {"sub/deeper", "[unbekannter Ordner]", loop64, ""},
         {"1 Datei(en) liegen mehr als 64 Ordner tief oder in einer Ordnerschleife; ihr Pfad zeigt die 64 nächsten.",
          "40 MFT-Sätze gelesen."}},
    };
    for (const auto& row : rows) {
        auto listing = listFiles(*image, 0, false, control, {}, row.german);
        ASSERT_TRUE(listing);
        std::vector<std::string> paths;
        for (const auto& e : listing->entries)
            paths.push_back(e.path);
        EXPECT_EQ(paths, row.paths) << (row.german ? "German" : "English");
        EXPECT_EQ(listing->notes, row.notes) << (row.german ? "German" : "English");
    }
}

TEST(NTFSListerTest, BootSectorChecksAndMappingPairs)
{
    struct Row {
        const char* name;
        // The last two are signed bytes on disk. For spc, 0xF4 is -12: 2^12 sectors of 512 bytes
        // make 2 MiB. For perRecord, 0xF9 is -7 and means 128 bytes, which is refused, while 0x01
        // is a count: one cluster, 4096 bytes.
        int bps, spc, perRecord;
        std::int64_t cluster, record;  // 0: refused
    } rows[] = {
        {"2 MiB clusters from 0xF4", 512, 0xF4, 0xF6, 2 * 1024 * 1024, 1024},
        {"records of one 4 KiB cluster", 512, 8, 0x01, 4096, 4096},
        {"records below 256 bytes", 512, 8, 0xF9, 0, 0},
        {"clusters-per-record 0", 512, 8, 0, 0, 0},
        {"sectors-per-cluster 0", 512, 0, 0xF6, 0, 0},
        {"sectors-per-cluster 129", 512, 129, 0xF6, 0, 0},
        {"sector size 256", 256, 8, 0xF6, 0, 0},
    };
    TempDir dir;
    for (const auto& row : rows) {
        std::string boot(512, '\0');
        std::memcpy(&boot[3], "NTFS    ", 8);
        put16(boot, 11, std::uint16_t(row.bps));
        boot[13] = char(row.spc);
        boot[64] = char(row.perRecord);
        test::writeFile(dir / "boot.img", boot);
        auto image = RawFile::open((dir / "boot.img").string());
        EntrySink sink;
        JobControl control;
        auto lister = NTFSLister::open(*image, 0, sink, control, true, false);
        if (row.cluster == 0) {
            EXPECT_FALSE(lister) << row.name;
            continue;
        }
        ASSERT_TRUE(lister) << row.name;
        EXPECT_EQ(lister->clusterSize(), row.cluster) << row.name;
        EXPECT_EQ(lister->recordSize(), row.record) << row.name;
    }

    std::string boot(512, '\0');
    std::memcpy(&boot[3], "NTFS    ", 8);
    put16(boot, 11, 512);
    boot[13] = 8;
    boot[64] = char(0xF6);
    put64(boot, 0x30, 0);
    test::writeFile(dir / "boot.img", boot);
    auto image = RawFile::open((dir / "boot.img").string());
    EntrySink sink;
    JobControl control;
    // The image is only 512 bytes long, so a volume offset of 1000 lies past its end and open has
    // to report that there is no volume.
    auto lister = NTFSLister::open(*image, 1000, sink, control, true, false);
    ASSERT_FALSE(lister);  // nothing at offset 1000
    lister = NTFSLister::open(*image, 0, sink, control, true, false);
    ASSERT_TRUE(lister);
    // A pair's first byte gives the number of length bytes in its low half and of offset bytes in
    // its high half. Offsets are signed and count from the last run that had one, so the sparse
    // run does not move the base: 256 - 16 = 240.
    const std::vector<std::uint8_t> pairs{0x21, 0x02, 0x00, 0x01,  // 2 clusters at 256
                                          0x01, 0x03,              // 3 sparse clusters
                                          0x11, 0x01, 0xF0,        // 1 cluster at 256 - 16
                                          0x00};
    // Decoding stops at the wanted size: 5000 bytes lie inside the first run of 8192, which is cut
    // to fit.
    EXPECT_EQ(lister->decodeRuns(pairs, 5000), (std::vector<analysis::Run>{{256 * 4096, 5000, false}}));
    // More is wanted than the 6 clusters, 24576 bytes, that the list maps, so all three runs come
    // back whole. The hole has offset 0 and is marked sparse.
    EXPECT_EQ(lister->decodeRuns(pairs, 100000),
              (std::vector<analysis::Run>{{256 * 4096, 8192, false}, {0, 12288, true}, {240 * 4096, 4096, false}}));
    // The byte 0x88 announces eight length and eight offset bytes, and both values are 2^63 - 1.
    // Multiplied by the cluster size they would overflow, so no run may come out.
    const std::vector<std::uint8_t> hostile{0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F,
                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_TRUE(lister->decodeRuns(hostile, 4096).empty());
    // A time of 0 means none was recorded and gives an empty text, not the start of the count in
    // 1601.
    EXPECT_EQ(ntfsTimestamp(0), "");
}

// An NTFS boot sector at `at`: 512-byte sectors, 4 KiB clusters, 1 KiB
// records, the MFT at cluster `mftCluster`.
void putBootSector(std::string& bytes, std::size_t at, std::uint64_t mftCluster)
{
    std::memcpy(&bytes[at + 3], "NTFS    ", 8);
    put16(bytes, at + 11, 512);
    bytes[at + 13] = 8;
    put64(bytes, at + 48, mftCluster);
    bytes[at + 64] = char(0xF6);
}

TEST(NTFSListerTest, RunListsThatEndOrBreakEarlyAreNotComplete)
{
    // The volume starts 8 KiB into its image, as inside a partition: cluster
    // -1 is still an image offset, but no cluster of the volume.
    std::string boot(8192 + 512, '\0');
    putBootSector(boot, 8192, 0);
    TempDir dir;
    test::writeFile(dir / "part.img", boot);
    auto image = RawFile::open((dir / "part.img").string());
    EntrySink sink;
    JobControl control;
    auto lister = NTFSLister::open(*image, 8192, sink, control, true, false);
    ASSERT_TRUE(lister);
    struct Row {
        const char* name;
        std::vector<std::uint8_t> pairs;
        std::int64_t wanted;
        // Offsets count from the start of the image, not of the volume: cluster 10 is at 8192 +
        // 40960 = 49152.
        std::vector<analysis::Run> runs;
        // True when the runs cover all wanted bytes. A terminator, the array's end or a bad pair
        // before that point gives false and keeps the runs decoded so far.
        bool complete;
    } rows[] = {
        {"whole", {0x11, 2, 10, 0}, 8192, {{8192 + 10 * 4096, 8192, false}}, true},
        {"whole before its end", {0x11, 2, 10, 0}, 5000, {{8192 + 10 * 4096, 5000, false}}, true},
        {"ends before the size", {0x11, 1, 10, 0}, 8192, {{8192 + 10 * 4096, 4096, false}}, false},
        {"no terminator, array ends", {0x11, 1, 10}, 8192, {{8192 + 10 * 4096, 4096, false}}, false},
        {"cluster -1 of the volume", {0x11, 1, 0xFF, 0}, 4096, {}, false},
        {"negative after a good run", {0x11, 1, 10, 0x11, 1, 0xF0, 0}, 8192, {{8192 + 10 * 4096, 4096, false}}, false},
        {"pair past the array", {0x21, 1, 0x10}, 4096, {}, false},
        {"length field of 0 bytes", {0x10, 5, 0}, 4096, {}, false},
        {"nothing wanted", {0}, 0, {}, true},
    };
    // In the rows, 0xFF is -1, which would be image offset 4096 and yet lies before the volume;
    // 0xF0 after cluster 10 leads to 10 - 16 = -6; and 0x21 needs two offset bytes where only one
    // is left.
    for (const auto& row : rows) {
        auto decoded = lister->decodeRunList(row.pairs, row.wanted);
        EXPECT_EQ(decoded.runs, row.runs) << row.name;
        EXPECT_EQ(decoded.complete, row.complete) << row.name;
    }
}

TEST(NTFSListerTest, ARecordZeroCutShortByTheImageEndGivesTheNote)
{
    // The MFT begins 8 bytes before the image end: "FILE" and nothing of the
    // header behind it may be read.
    std::string bytes(4096 + 8, '\0');
    putBootSector(bytes, 0, 1);
    std::memcpy(&bytes[4096], "FILE", 4);
    TempDir dir;
    test::writeFile(dir / "short.img", bytes);
    auto image = RawFile::open((dir / "short.img").string());
    EntrySink sink;
    JobControl control;
    auto lister = NTFSLister::open(*image, 0, sink, control, true, false);
    // open succeeds because the boot sector is sound; the damage shows only when run reads record
    // 0.
    ASSERT_TRUE(lister);
    // An empty function stands for no progress reports.
    lister->run({});
    EXPECT_TRUE(sink.entries.empty());
    EXPECT_EQ(sink.notes, (std::vector<std::string>{"The MFT could not be read (record 0 damaged)."}));
}

// Turns ints into bytes as dataAttribute does, for run lists that are put together in several
// steps.
std::string pairBytes(std::initializer_list<int> bytes)
{
    std::string p;
    for (int b : bytes)
        p += char(b);
    return p;
}

TEST(NTFSListerTest, TableRunsThatRevisitTheirClustersAreReadOnce)
{
    // The MFT's ten clusters, then 250 more runs over the same ten: a table
    // 251 times the size of its volume, every record seen 251 times.
    HandMadeNtfs fs;
    std::string pairs = pairBytes({0x11, 10, 4});
    // An offset of 0 is relative to the previous run, so each of these pairs maps clusters 4 to 13
    // again.
    for (int i = 0; i < 250; ++i)
        pairs += pairBytes({0x11, 10, 0});
    std::string mft = HandMadeNtfs::record(0, true);
    // 251 runs of 10 clusters are VCN 0 to 2509. Read in full they would give 251 * 40 = 10040
    // records, and each file 251 times.
    HandMadeNtfs::append(mft, HandMadeNtfs::dataAttribute(0, 2509, 251 * 40 * 1024, 251 * 40 * 1024, pairs));
    fs.put(0, mft);
    // Sixteen deleted files, records 24 to 39, named "fa" to "fp".
    for (std::uint64_t n = 24; n < 40; ++n) {
        std::string r = HandMadeNtfs::record(0, false);
        HandMadeNtfs::append(r, HandMadeNtfs::fileName(5, u"f" + std::u16string(1, char16_t(u'a' + n - 24))));
        HandMadeNtfs::append(r, HandMadeNtfs::dataAttribute(0, 0, 100, 100, {0x11, 1, 50}));
        fs.put(n, r);
    }
    TempDir dir;
    auto image = fs.written(dir);
    JobControl control;
    auto listing = listFiles(image, 0, false, control, {}, false);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->entries.size(), 16u);
    EXPECT_EQ(listing->notes, std::vector<std::string>{"40 MFT records read."});
}

TEST(NTFSListerTest, ARunAtTheEndOfTheOffsetRangeReachedThroughAnAttributeListIsRefused)
{
    // The MFT's second run starts 4096 bytes before 2^63; the file's
    // attribute list names record 60, 20 KiB into that run.
    HandMadeNtfs fs;
    // In clusters, 2^63 is 2^51, and the last cluster before it is 2^51 - 1. The 4 comes off
    // because the offset counts from the first run, at cluster 4.
    const std::uint64_t rel = (std::uint64_t{1} << 51) - 1 - 4;
    // The second pair's 0x71 means one length byte and seven offset bytes, which the loop adds low
    // byte first.
    std::string pairs = pairBytes({0x11, 10, 4, 0x71, 10});
    for (int i = 0; i < 7; ++i)
        pairs += char((rel >> (8 * i)) & 0xFF);
    std::string mft = HandMadeNtfs::record(0, true);
    // The table claims 20 clusters, or 80 records. Record 60 is at byte 61440, past the 40960 of
    // the first run, so it would lie 20480 bytes into the second, and a start at 2^63 - 4096 plus
    // 20480 no longer fits a signed 64-bit offset.
    HandMadeNtfs::append(mft, HandMadeNtfs::dataAttribute(0, 19, 20 * 4096, 20 * 4096, pairs));
    fs.put(0, mft);
    std::string base = HandMadeNtfs::record(0, false);
    HandMadeNtfs::append(base, HandMadeNtfs::fileName(5, u"far.bin"));
    HandMadeNtfs::append(base, HandMadeNtfs::attributeList({{0x80, 0, 60}}));
    fs.put(24, base);
    TempDir dir;
    auto image = fs.written(dir);
    JobControl control;
    auto listing = listFiles(image, 0, false, control, {}, false);
    ASSERT_TRUE(listing);
    // The extension record cannot be read, so the file has no data size and
    // is passed over with its note; under UBSan the offset arithmetic would
    // stop the test.
    EXPECT_TRUE(listing->entries.empty());
    EXPECT_EQ(listing->notes,
              (std::vector<std::string>{"1 file(s) whose attribute list could not be followed were skipped.",
                                        "40 MFT records read."}));
}

TEST(NTFSListerTest, RunsPastTheImageEndStopThereAndHolesStayHoles)
{
    HandMadeNtfs fs;
    constexpr std::int64_t k16TiB = std::int64_t{16} << 40, k1TiB = std::int64_t{1} << 40;
    // past.bin: 16 TiB from cluster 60 of a 64-cluster image.
    std::string past = HandMadeNtfs::record(0, false);
    HandMadeNtfs::append(past, HandMadeNtfs::fileName(5, u"past.bin"));
    // 0x15 has five length bytes and one offset byte. The length 00 00 00 00 01 is 2^32 clusters,
    // which at 4 KiB each make 16 TiB.
    HandMadeNtfs::append(past, HandMadeNtfs::dataAttribute(0, 0, k16TiB, k16TiB, {0x15, 0, 0, 0, 0, 1, 60}));
    fs.put(24, past);
    // holey.bin: a hole of 1 TiB, then one cluster at 60.
    std::string holey = HandMadeNtfs::record(0, false);
    HandMadeNtfs::append(holey, HandMadeNtfs::fileName(5, u"holey.bin"));
    // 0x04 has four length bytes and no offset, which makes a hole: 0x10000000 is 2^28 clusters,
    // or 1 TiB.
    HandMadeNtfs::append(
        holey, HandMadeNtfs::dataAttribute(0, 0, k1TiB + 4096, k1TiB + 4096, {0x04, 0, 0, 0, 0x10, 0x11, 1, 60}));
    fs.put(25, holey);
    fs.fill(60, 4, 'P');
    TempDir dir;
    auto image = fs.written(dir);
    JobControl control;
    auto listing = listFiles(image, 0, false, control, {}, false);
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->entries.size(), 2u);
    const auto& cut = listing->entries[0];
    // Clusters 60 to 63 are all that the image still has, so the run is cut to four.
    EXPECT_EQ(cut.runs, (std::vector<analysis::Run>{{60 * 4096, 4 * 4096, false}}));
    EXPECT_EQ(cut.note, "The image ends before the end of the file.");
    EXPECT_EQ(listing->entries[1].note, "");

    // Recovery runs in a child bounded by 512 MiB and ten seconds, so that writing out the 1 TiB
    // hole as real zeros would be stopped. The result comes back as text.
    auto result = test::runBounded(
        [&] {
            std::string text;
            for (const auto& f : listing->entries) {
                auto where = recoverFile(image, f, dir / "out", control);
                struct stat st {};
                if (!where || ::stat(where->c_str(), &st) != 0)
                    return f.name + " not recovered";
                // st_blocks counts units of 512 bytes whatever the file system's block size, so
                // this is the space taken on disk, which for a file with holes is far below its
                // size.
                text += std::to_string(st.st_size) + " " + std::to_string(std::int64_t(st.st_blocks) * 512) + " ";
            }
            return text;
        },
        std::int64_t{512} << 20, std::chrono::seconds(10));
    ASSERT_TRUE(result.finished) << result.text;
    std::int64_t pastSize = 0, pastDisk = 0, holeySize = 0, holeyDisk = 0;
    // Read in the order of the entries, size before disk space, as the child wrote them.
    std::istringstream(result.text) >> pastSize >> pastDisk >> holeySize >> holeyDisk;
    EXPECT_EQ(pastSize, 4 * 4096);
    // The hole counts towards the size although it takes next to no space, and one real cluster
    // follows it.
    EXPECT_EQ(holeySize, k1TiB + 4096);
    EXPECT_LT(holeyDisk, 1 << 20) << "bytes on disk for a 1 TiB hole";
    EXPECT_EQ(test::readFile(dir / "out" / "past.bin"), std::string(4 * 4096, 'P'));
}

// A resident unnamed data attribute; `claimed` is the value length the
// header states, which may reach past the attribute.
std::string residentData(const std::string& value, std::uint32_t claimed)
{
    // Header and value are rounded up to 8 bytes: "abc" gives (24 + 3 + 7) / 8 * 8 = 32. The
    // rounding follows the real value, not the claimed length.
    std::string a((24 + value.size() + 7) / 8 * 8, '\0');
    put32(a, 0, 0x80);
    put32(a, 4, std::uint32_t(a.size()));
    put32(a, 16, claimed);
    put16(a, 20, 24);
    a.replace(24, value.size(), value);
    return a;
}

// Gives a record an update sequence of three entries (number 1): each
// sector's last two bytes move into the array and the trailer becomes the
// sequence number, or `trailer` in the second sector.
void protect(std::string& rec, std::uint16_t trailer)
{
    // Three entries are the number itself and one saved pair for each of the record's two sectors.
    // At 48, 50 and 52 they end below the first attribute at 56.
    put16(rec, 6, 3);
    put16(rec, 48, 1);
    // The real bytes must be saved before the trailers are written over them.
    rec.replace(50, 2, rec.substr(510, 2));
    rec.replace(52, 2, rec.substr(1022, 2));
    put16(rec, 510, 1);
    // A trailer other than 1 no longer matches the sequence number, as after a write that reached
    // only the first sector.
    put16(rec, 1022, trailer);
}

// Each row damages record 24 in one way and states what must be listed, with which note on the
// file and which notes on the whole listing.
TEST(NTFSListerTest, DamagedRecordsAreListedOrSkippedWithTheirNotes)
{
    struct Want {
        std::string name;
        std::int64_t size;
        // The sum of the run lengths. It stays 0 for resident data and falls below size when the
        // run list ends early.
        std::int64_t runBytes;
        bool resident;
        std::string note;
    };
    struct Row {
        const char* name;
        std::vector<std::string> attributes;  // of record 24, after the name f.bin in the root
        std::uint16_t trailer;                // of the second sector under an update sequence; 0: none
        std::vector<Want> entries;
        std::vector<std::string> notes;
    };
    // A resident value that crosses the first sector's end, so that the
    // fixup has something to put back.
    const std::string value(600, 'R'), small(32, 'x');
    const std::string fixupNote = "The MFT record is damaged (its fixup values do not match).";
    const std::string secondNote = "The MFT record holds a second data attribute; the first one was used.";
    const std::string shortNote = "The run list ends before the end of the file; the rest is missing.";
    // 32 clusters from cluster 20, VCN 0 to 31: 32 * 4096 = 131072 bytes.
    const std::string bigData = HandMadeNtfs::dataAttribute(0, 31, 131072, 131072, {0x11, 32, 20});
    const std::string read = "40 MFT records read.";
    // In the run list rows, 0xF0 is -16 and leads straight before the volume, while 0x80 is -128
    // and breaks the list only at its second run, 60 - 128 = -68, so the first 4096 bytes are
    // kept. The list row sends the reader to record 0, which is no extension of record 24.
    const Row rows[] = {
        {"sound fixups", {residentData(value, 600)}, 1, {{"f.bin", 600, 0, true, ""}}, {read}},
        {"fixup trailer that does not match",
         {residentData(value, 600)},
         2,
         {{"f.bin", 600, 0, true, fixupNote}},
         {"1 file(s) come from MFT records whose fixup values do not match; their data may be wrong.", read}},
        {"resident data past the record",
         {residentData("abc", 5000)},
         0,
         {},
         {"1 file(s) whose resident data reaches past their MFT record were skipped.", read}},
        {"run at a negative offset",
         {HandMadeNtfs::dataAttribute(0, 0, 4096, 4096, {0x11, 1, 0xF0})},
         0,
         {},
         {"1 file(s) with a damaged run list were skipped.", read}},
        {"run list that breaks after its first run",
         {HandMadeNtfs::dataAttribute(0, 1, 8192, 8192, {0x11, 1, 60, 0x11, 1, 0x80})},
         0,
         {{"f.bin", 8192, 4096, false, shortNote}},
         {"1 file(s) have a run list that ends before their size; the rest is missing.", read}},
        {"attribute list that names the MFT's own record",
         {HandMadeNtfs::attributeList({{0x30, 0, 24}, {0x80, 0, 0}})},
         0,
         {},
         {"1 file(s) whose attribute list could not be followed were skipped.", read}},
        {"non-resident data, then a resident one",
         {bigData, residentData(small, 32)},
         0,
         {{"f.bin", 131072, 131072, false, secondNote}},
         {"1 file(s) have a second data attribute in their MFT record; the first one was used.", read}},
        {"resident data, then a non-resident one",
         {residentData(small, 32), bigData},
         0,
         {{"f.bin", 32, 0, true, secondNote}},
         {"1 file(s) have a second data attribute in their MFT record; the first one was used.", read}},
    };
    for (const auto& row : rows) {
        std::string record = HandMadeNtfs::record(0, false);
        HandMadeNtfs::append(record, HandMadeNtfs::fileName(5, u"f.bin"));
        for (const auto& a : row.attributes)
            HandMadeNtfs::append(record, a);
        // Must follow the last append, since attributes cover the trailer positions. The 600-byte
        // value lies at 184 to 783, behind 56 header bytes, a 104-byte name and its own 24-byte
        // header, so bytes 510 and 511 are part of it.
        if (row.trailer != 0)
            protect(record, row.trailer);
        HandMadeNtfs fs;
        fs.put(24, record);
        TempDir dir;
        auto image = fs.written(dir);
        JobControl control;
        auto listing = listFiles(image, 0, false, control, {}, false);
        ASSERT_TRUE(listing) << row.name;
        EXPECT_EQ(listing->notes, row.notes) << row.name;
        ASSERT_EQ(listing->entries.size(), row.entries.size()) << row.name;
        for (std::size_t i = 0; i < row.entries.size(); ++i) {
            const auto& got = listing->entries[i];
            const auto& want = row.entries[i];
            std::int64_t runBytes = 0;
            for (const auto& r : got.runs)
                runBytes += r.len;
            EXPECT_EQ(got.name, want.name) << row.name;
            EXPECT_EQ(got.size, want.size) << row.name;
            EXPECT_EQ(runBytes, want.runBytes) << row.name;
            EXPECT_EQ(got.resident.has_value(), want.resident) << row.name;
            EXPECT_EQ(got.note, want.note) << row.name;
            // Both sides are checked, because a failed expectation above does not end the test and
            // an empty optional must not be read.
            if (want.resident && got.resident) {
                // The rows use only two resident values, which the size tells apart: 600 bytes of
                // 'R' or 32 of 'x'.
                EXPECT_EQ(std::string(got.resident->begin(), got.resident->end()), want.size == 600 ? value : small)
                    << row.name;
            }
        }
    }
}

// Writes an NTFS volume too large to build in memory: 4 KiB clusters,
// records of `recordBytes`, `count` of them in one run from cluster 16.
// Record 0 maps the table, record 5 is the root and `make` gives every
// other record (empty: a record never used). `revisits` more runs of the
// table map the last record's clusters again each, so that the record
// numbers past it all read as that record. Returns the image size.
std::int64_t writeLargeVolume(const std::string& path, std::size_t recordBytes, std::uint64_t count,
                              const std::function<std::string(std::uint64_t)>& make, std::uint64_t revisits = 0)
{
    constexpr std::int64_t kTableAt = 16 * 4096;
    // Rounded up to whole clusters: 1,600,024 records of 256 bytes fill 100,001.5 clusters, so
    // 100,002 are mapped.
    const std::int64_t clusters = (std::int64_t(recordBytes) * std::int64_t(count) + 4095) / 4096;
    // Comes out as 0 for records smaller than a cluster, so revisits can be used only with records
    // of one or more whole clusters.
    const std::int64_t recordClusters = std::int64_t(recordBytes) / 4096;
    const std::int64_t tableBytes = std::int64_t(recordBytes) * std::int64_t(count + revisits);
    const std::int64_t tableClusters = clusters + recordClusters * std::int64_t(revisits);
    std::string boot(4096, '\0');
    std::memcpy(&boot[3], "NTFS    ", 8);
    put16(boot, 11, 512);
    boot[13] = 8;
    put64(boot, 48, 16);
    int shift = 0;
    // Finds the exponent for the boot sector's record size: 65536 gives 16, stored as -16.
    // recordBytes must therefore be a power of two.
    while ((std::size_t(1) << shift) < recordBytes)
        ++shift;
    boot[64] = char(-shift);
    // The main run: 0x24 announces four length bytes, filled by the loop, and two offset bytes for
    // cluster 16.
    std::string pairs = pairBytes({0x24});
    for (int i = 0; i < 4; ++i)
        pairs += char((clusters >> (8 * i)) & 0xFF);
    pairs += pairBytes({16, 0});
    for (std::uint64_t i = 0; i < revisits; ++i) {
        // The first revisit steps from the main run's start to its last record, and the others
        // stay there with offset 0. With 26 records of 64 KiB the step is 416 - 16 = 400 clusters,
        // bytes 0x90 0x01. It must stay below 32768, as the two bytes are signed.
        std::int64_t back = i == 0 ? clusters - recordClusters : 0;
        pairs += pairBytes({0x21, int(recordClusters), int(back & 0xFF), int((back >> 8) & 0xFF)});
    }
    pairs += '\0';
    // Sized before anything is appended: a table record with thousands of revisits needs the room
    // of a large record, and cutting one to 256 bytes keeps the header and the end marker at 56.
    auto sized = [&](std::string r) {
        r.resize(recordBytes, '\0');
        return r;
    };
    std::string mft = sized(HandMadeNtfs::record(0, true));
    HandMadeNtfs::append(
        mft, HandMadeNtfs::dataAttribute(0, std::uint64_t(tableClusters - 1), tableBytes, tableBytes, pairs));
    std::string root = sized(HandMadeNtfs::record(0, true, true));
    HandMadeNtfs::append(root, HandMadeNtfs::fileName(5, u"."));
    boot.resize(kTableAt, '\0');
    test::writeFile(path, boot);
    // Opened for appending, so the table follows the boot sector and the zeros that reach up to
    // cluster 16.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    std::string chunk;
    for (std::uint64_t n = 0; n < count; ++n) {
        std::string rec = n == 0 ? mft : n == 5 ? root : make(n);
        // Makes each record exactly as long as the table expects: an empty string becomes a zeroed
        // record, and a longer one loses its tail.
        rec.resize(recordBytes, '\0');
        chunk += rec;
        // Written out in pieces of about 4 MiB, so building a volume of a gigabyte does not need a
        // gigabyte of memory.
        if (chunk.size() >= (std::size_t(4) << 20) || n + 1 == count) {
            out.write(chunk.data(), std::streamsize(chunk.size()));
            chunk.clear();
        }
    }
    EXPECT_TRUE(out.flush()) << path;
    return kTableAt + clusters * 4096;
}

// What a listing gave, as a bounded child hands it back.
struct ChildListing {
    // The -1 here and below remains if the child's text has no such line, and cannot be mistaken
    // for a real count.
    std::int64_t entries = -1;
    std::int64_t bytesRead = -1;
    std::string notes;
    std::string firstEntry;  // "size runs note" of the first entry
};

// A process of its own makes the peak memory and the bytes read those of this one listing. It
// prints four lines: number of entries, bytes read, first entry, and the notes, each followed by
// "|".
test::BoundedResult listInChild(const std::string& path)
{
    return test::runBounded(
        [&] {
            // Taken before the file is opened, so that reads made while opening count too.
            std::int64_t before = test::bytesReadSoFar();
            auto raw = RawFile::open(path);
            JobControl control;
            auto listing = listFiles(*raw, 0, true, control, {}, false);
            if (!listing)
                return std::string("no listing");
            std::ostringstream out;
            out << listing->entries.size() << "\n" << (test::bytesReadSoFar() - before) << "\n";
            if (!listing->entries.empty()) {
                const auto& f = listing->entries.front();
                // Also true for an entry without runs; the number of runs printed before it tells
                // the two apart.
                bool oneCluster = std::all_of(f.runs.begin(), f.runs.end(), [](const analysis::Run& r) {
                    return r.off == 10 * 4096 && r.len == 4096;
                });
                out << f.size << " " << f.runs.size() << " " << (oneCluster ? "cluster-10" : "elsewhere") << " ["
                    << f.note << "]";
            }
            // Ends the third line even when there is no entry, so the notes stay on the fourth.
            out << "\n";
            for (const auto& n : listing->notes)
                out << n << "|";
            return out.str();
        },
        std::int64_t{1} << 30, std::chrono::minutes(5));
}

// Reads the lines back in the order in which listInChild writes them; a change there needs the
// same change here.
ChildListing childListingOf(const std::string& text)
{
    ChildListing c;
    std::istringstream in(text);
    std::string line;
    if (std::getline(in, line))
        c.entries = std::stoll(line);
    if (std::getline(in, line))
        c.bytesRead = std::stoll(line);
    std::getline(in, c.firstEntry);
    std::getline(in, c.notes);
    return c;
}

// An extension record of base record 24, 64 KiB, holding `count`
// one-cluster pieces (at cluster 10) of its data from VCN `first` on, in
// data attributes of 40 bytes (the first piece's, which states the sizes,
// takes 72).
std::string pieceRecord(std::uint64_t first, std::uint64_t count, std::int64_t fileSize)
{
    std::string r = HandMadeNtfs::record(24, false);
    r.resize(65536, '\0');
    std::size_t at = 56;
    // The first record with 1636 pieces is nearly full: 56 + 72 + 1635 * 40 + 4 = 65532 of 65536
    // bytes.
    for (std::uint64_t vcn = first; vcn < first + count; ++vcn) {
        std::string a =
            vcn == 0 ? HandMadeNtfs::dataAttribute(0, 0, fileSize, fileSize, {0x11, 1, 10}) : std::string(40, '\0');
        if (vcn != 0) {
            put32(a, 0, 0x80);
            put32(a, 4, 40);
            a[8] = 1;
            put64(a, 16, vcn);
            put64(a, 24, vcn);
            // Later pieces state no sizes, so their run list can start at 34, right behind this
            // field. Three pair bytes and a closing zero end at 38, within the attribute's 40.
            put16(a, 32, 34);
            a.replace(34, 3, pairBytes({0x11, 1, 10}));
        }
        // Written at a running position, because append would walk over all earlier attributes
        // again for each piece.
        r.replace(at, a.size(), a);
        at += a.size();
    }
    put32(r, at, 0xFFFFFFFF);
    return r;
}

TEST(NTFSListerTest, DataInHundredsOfThousandsOfExtentsIsJoinedWhole)
{
    // 400,000 one-cluster pieces of one file in 245 extension records of
    // 64 KiB, 1,636 data attributes of 40 bytes each (the first piece's
    // attribute states the sizes and takes 72).
    constexpr std::uint64_t kPieces = 400000, kPerRecord = 1636;
    // Rounded up: (400000 + 1635) / 1636 = 245. The first 244 records hold 399,184 pieces, and the
    // last one the remaining 816.
    constexpr std::uint64_t kExtensions = (kPieces + kPerRecord - 1) / kPerRecord;
    constexpr std::size_t kRecord = 65536;
    const std::int64_t fileSize = std::int64_t(kPieces) * 4096;
    auto base = [&] {
        std::string r = HandMadeNtfs::record(0, false);
        r.resize(kRecord, '\0');
        HandMadeNtfs::append(r, HandMadeNtfs::fileName(5, u"many.bin"));
        std::vector<HandMadeNtfs::ListEntry> list;
        for (std::uint64_t i = 0; i < kExtensions; ++i)
            list.push_back({0x80, i * kPerRecord, 25 + i});
        // 245 entries of 32 bytes are 7840 bytes, which still fit as a resident list in the 64 KiB
        // record.
        HandMadeNtfs::append(r, HandMadeNtfs::attributeList(list));
        return r;
    };
    auto extension = [&](std::uint64_t i) {
        // The minimum matters only for the last record, which takes what is left of the pieces.
        return pieceRecord(i * kPerRecord, std::min(kPieces, (i + 1) * kPerRecord) - i * kPerRecord, fileSize);
    };
    TempDir dir;
    const std::string path = (dir / "extents.img").string();
    std::int64_t imageSize = writeLargeVolume(path, kRecord, 25 + kExtensions, [&](std::uint64_t n) {
        return n == 24 ? base() : n >= 25 ? extension(n - 25) : std::string();
    });
    auto result = listInChild(path);
    ASSERT_TRUE(result.finished) << result.text;
    auto got = childListingOf(result.text);
    EXPECT_EQ(got.entries, 1);
    // The runs stay 400000 in number because each one starts at cluster 10 again and does not
    // continue the one before it.
    EXPECT_EQ(got.firstEntry, std::to_string(fileSize) + " 400000 cluster-10 []");
    EXPECT_EQ(got.notes, std::to_string(25 + kExtensions) + " MFT records read.|");
    // The table once, then each extension record once more through the list.
    EXPECT_LE(got.bytesRead, 2 * imageSize) << "image of " << imageSize << " bytes";
}

TEST(NTFSListerTest, AListNamingOneExtensionRecordThousandsOfTimesIsHeldInBoundedMemory)
{
    // The table's runs map record 25 again as records 26 to 5,225, and the
    // file's list (non-resident, at cluster 500) names all of them: each
    // read gives the same 1,636 pieces, a gigabyte of them in all before
    // the reads' own budget of a 128 MiB image ends.
    constexpr std::uint64_t kRevisits = 5200, kPerRecord = 1636;
    constexpr std::int64_t kListAt = 500 * 4096, kImage = std::int64_t(128) << 20;
    const std::int64_t fileSize = std::int64_t(400000) * 4096;
    std::string list;
    // Numbers 25 to 5225 make 5201 entries, the real record and its 5200 revisits. substr(24)
    // drops the attribute header and leaves the bare 32-byte entry.
    for (std::uint64_t n = 25; n < 26 + kRevisits; ++n)
        list += HandMadeNtfs::attributeList({{0x80, 0, n}}).substr(24);
    // 5201 * 32 = 166432 bytes need 41 clusters, too many for a resident list in a 64 KiB record.
    const auto listClusters = int((list.size() + 4095) / 4096);
    auto base = [&] {
        std::string r = HandMadeNtfs::record(0, false);
        r.resize(65536, '\0');
        HandMadeNtfs::append(r, HandMadeNtfs::fileName(5, u"again.bin"));
        std::string a = HandMadeNtfs::dataAttribute(0, std::uint64_t(listClusters - 1), std::int64_t(list.size()),
                                                    std::int64_t(list.size()),
                                                    {0x21, listClusters, kListAt / 4096 & 0xFF, kListAt / 4096 >> 8});
        // Non-resident attributes share one header layout, so changing the type from 0x80 to 0x20
        // is enough to turn this into an attribute list.
        put32(a, 0, 0x20);
        HandMadeNtfs::append(r, a);
        return r;
    };
    TempDir dir;
    const std::string path = (dir / "again.img").string();
    writeLargeVolume(
        path, 65536, 26,
        [&](std::uint64_t n) {
            return n == 24 ? base() : n == 25 ? pieceRecord(0, kPerRecord, fileSize) : std::string();
        },
        kRevisits);
    {
        // Opened for reading and writing so that the volume already there is kept. The table ends
        // before cluster 16 + 416 = 432, so the list at 500 overwrites nothing.
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(kListAt);
        f.write(list.data(), std::streamsize(list.size()));
        ASSERT_TRUE(f.flush()) << path;
    }
    // The file so far ends a little past 2 MiB. Growing it adds only zeros, but the image's size
    // decides how much may be read.
    std::filesystem::resize_file(path, kImage);
    auto result = listInChild(path);
    ASSERT_TRUE(result.finished) << result.text;
    auto got = childListingOf(result.text);
    EXPECT_EQ(got.entries, 1);
    // The second copy's first piece starts at VCN 0 again, so only the
    // first piece joins.
    EXPECT_EQ(got.firstEntry,
              std::to_string(fileSize) +
                  " 1 cluster-10 [The attribute list could not be followed completely; the data may be incomplete.]");
    EXPECT_EQ(got.notes, "1 file(s) with an attribute list could not be read completely.|26 MFT records read.|");
    // A sanitizer's own memory would count towards the peak, so the limit holds only for plain
    // builds.
    if (!test::sanitizedBuild()) {
        EXPECT_LT(result.peakRss, std::int64_t{256} << 20);
    }
}

TEST(NTFSListerTest, TablesOfMillionsOfRecordsAreListedInBoundedMemory)
{
    if (test::sanitizedBuild())
        GTEST_SKIP() << "peak memory under AddressSanitizer is its shadow's, not the lister's";
    auto smallFile = [](std::uint64_t n) {
        std::string r = HandMadeNtfs::record(0, true);
        char name[16];
        std::snprintf(name, sizeof name, "f%07llu", static_cast<unsigned long long>(n));
        HandMadeNtfs::append(r, HandMadeNtfs::fileName(5, std::u16string(name, name + std::strlen(name))));
        // The record must fit in 256 bytes, to which writeLargeVolume cuts it: 56 for the header,
        // 112 for the name, 64 for the data and 4 for the end marker make 236.
        HandMadeNtfs::append(r, residentData(std::string(40, 'd'), 40));
        return r;
    };
    // These records have a name but no data attribute, so they test what the lister keeps in
    // memory for names without adding entries.
    auto longName = [](bool folder) {
        std::string r = HandMadeNtfs::record(0, true, folder);
        HandMadeNtfs::append(r, HandMadeNtfs::fileName(5, std::u16string(255, u'\u00e9')));
        return r;
    };
    // Built once and copied, because a million records differ in nothing but their number.
    const std::string fileRecord = longName(false), folderRecord = longName(true);
    struct Row {
        const char* name;
        std::size_t recordBytes;
        // The 24 extra are records 0 to 23; the files or folders of a row start at 24.
        std::uint64_t records;
        std::function<std::string(std::uint64_t)> make;
        bool cutOff;            // the entry budget ends the list
        std::string extraNote;  // a note that must be there, besides the count of records
    } rows[] = {
        {"1.6 million small resident files", 256, 1'600'024,
         [&](std::uint64_t n) { return n >= 24 ? smallFile(n) : std::string(); }, true, ""},
        {"1 million files holding only a 255-character name", 1024, 1'000'024,
         [&](std::uint64_t n) { return n >= 24 ? fileRecord : std::string(); }, false, ""},
        {"1 million folders with 255-character names", 1024, 1'000'024,
         [&](std::uint64_t n) { return n >= 24 ? folderRecord : std::string(); }, false,
         "folder name(s) were not kept (too many); files in those folders show an unknown folder."},
    };
    for (const auto& row : rows) {
        TempDir dir;
        const std::string path = (dir / "many.img").string();
        writeLargeVolume(path, row.recordBytes, row.records, row.make);
        auto result = listInChild(path);
        ASSERT_TRUE(result.finished) << row.name << ": " << result.text;
        auto got = childListingOf(result.text);
        EXPECT_LT(result.peakRss, std::int64_t{512} << 20) << row.name;
        EXPECT_NE(got.notes.find(std::to_string(row.records) + " MFT records read."), std::string::npos)
            << row.name << ": " << got.notes;
        // Built from the number of entries that came back, so the count in the note must agree
        // with the list itself.
        std::string cut = "The list was cut off at " + std::to_string(got.entries) + " entries.";
        if (row.cutOff) {
            EXPECT_GT(got.entries, 0) << row.name;
            EXPECT_NE(got.notes.find(cut), std::string::npos) << row.name << ": " << got.notes;
        } else {
            // Neither folders nor files without data become entries, so these rows end with an
            // empty list.
            EXPECT_EQ(got.entries, 0) << row.name;
        }
        if (!row.extraNote.empty()) {
            EXPECT_NE(got.notes.find(row.extraNote), std::string::npos) << row.name << ": " << got.notes;
        }
    }
}
}  // namespace
}  // namespace halvora::analysis
