/*
 * Recovers small files out of a 64 KiB image of letters and checks where they land, what they hold
 * and how a failure is reported. recoverFile() gives back a location or nothing, while recover()
 * also takes a RecoveredNames and tells the reason for a failure. Passing one RecoveredNames to a
 * series of calls lets later files take account of the names and folders handed out earlier. The
 * last tests cancel or pause a JobControl before or during a call and check that the call obeys.
 */
#include "analysis/JobControl.h"
#include "analysis/RawFile.h"
#include "analysis/RecoveredFileWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace halvora::analysis {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// Fixture with the image, a destination path and a JobControl that stays neither paused nor
// cancelled; tests that stop a run make their own.
class RecoveredFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string bytes(64 * 1024, '\0');
        // Byte i is the letter i % 26, so expected contents can be worked out by hand: offset 0
        // starts "abc", and the last three bytes, from 65533 (65533 % 26 = 13), are "nop".
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char('a' + i % 26);
        test::writeFile(m_dir / "image.img", bytes);
        m_image = RawFile::open((m_dir / "image.img").string());
        ASSERT_TRUE(m_image);
        // The folder isn't created here. Tests that need something in it beforehand create it; the
        // others leave that to the recovery.
        m_out = m_dir / "out";
    }

    // Runs are written as {offset in the image, length, hole}. For a hole the offset plays no part
    // and zeros come out. The resident bytes stay unset, so a test that wants them fills them in
    // afterwards.
    RecoverableFile file(const std::string& path, const std::string& name, std::int64_t size,
                         std::vector<analysis::Run> runs) const
    {
        RecoverableFile f;
        f.path = path;
        f.name = name;
        f.size = size;
        f.runs = std::move(runs);
        return f;
    }

    TempDir m_dir;
    std::optional<RawFile> m_image;
    fs::path m_out;
    JobControl m_control;
};

TEST_F(RecoveredFileWriterTest, FoldersAndNamesStayInsideTheDestination)
{
    // Empty pieces of a path vanish, but ".." turns into "_" instead of being dropped or climbing
    // up. In the control character row \x01 and \x7F give one "_" each, and so does the two-byte
    // sequence C2 85, which is a single character (U+0085). The literal is split after \x7F
    // because the following c would otherwise be read as another hex digit.
    struct Row {
        const char* name;
        std::string path;
        std::string fileName;
        std::string expected;  // relative to the destination
    } rows[] = {
        {"root", "", "a.txt", "a.txt"},
        {"doubled and trailing slashes", "docs//sub/", "a.txt", "docs/sub/a.txt"},
        {"dot-dot pieces", "../../etc", "..", "_/_/etc/_"},
        {"slash, colon and controls", "x",
         "a:b\x01\x7F"
         "c\xC2\x85.txt",
         "x/a_b__c_.txt"},
        {"spaces around", " x ", "  y.txt ", "x/y.txt"},
    };
    for (const auto& row : rows) {
        // A new destination for each row keeps an earlier row's file from forcing a number onto
        // the name.
        TempDir dest;
        auto where = RecoveredFileWriter::recoverFile(*m_image, file(row.path, row.fileName, 3, {{0, 3, false}}),
                                                      dest.path(), m_control);
        ASSERT_TRUE(where) << row.name;
        EXPECT_EQ(fs::relative(*where, dest.path()).string(), row.expected) << row.name;
        EXPECT_EQ(test::readFile(*where), "abc") << row.name;
    }
}

// True when every multi-byte sequence is complete.
bool wholeUtf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length: 110 means two bytes, 1110 three, 11110
        // four. For 0xC3, 0xC3 >> 5 is 6, so n is 2. A continuation byte (10...) in lead position
        // matches none of these and gets 0, which fails below.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Catches a sequence cut off by the end of the string: a lone 0xC3 needs 2 bytes where 1
        // is left.
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

TEST_F(RecoveredFileWriterTest, LongNamesAreCutOnACharacterBoundaryKeepingTheExtension)
{
    // The limit of 255 counts bytes, not characters. The second name has 200 + 120 + 4 = 324
    // bytes; keeping ".txt" leaves 251, of which 51 would fall to the two-byte letters, so a plain
    // cut would split one. In the third, what follows the dot is longer than a whole name may be,
    // so it can't be preserved and is cut like ordinary text.
    struct Row {
        const char* name;
        std::string input;
        std::string expectedTail;
    } rows[] = {
        {"ascii", std::string(300, 'n') + ".jpeg", ".jpeg"},
        {"two-byte letters",
         std::string(200, 'x') +
             [] {
                 std::string s;
                 for (int i = 0; i < 60; ++i)
                     s += "\xC3\xA9";
                 return s;
             }() +
             ".txt",
         ".txt"},
        {"huge extension is no extension", "a." + std::string(300, 'e'), "eee"},
    };
    for (const auto& row : rows) {
        std::string name = RecoveredFileWriter::componentName(row.input);
        EXPECT_LE(name.size(), 255u) << row.name;
        EXPECT_TRUE(name.ends_with(row.expectedTail)) << row.name;
        EXPECT_TRUE(wholeUtf8(name)) << row.name;
        // The number has to fit within the limit as well: a name already 255 bytes long must give
        // up at least 4 more for " (2)".
        std::string second = RecoveredFileWriter::candidateName(name, 2);
        EXPECT_LE(second.size(), 255u) << row.name;
        EXPECT_NE(second.find(" (2)"), std::string::npos) << row.name;
    }
    // The number goes before the last dot, so the type of the file survives. A dot at the very
    // start doesn't begin an extension, which is why ".profile" gets its number at the end.
    EXPECT_EQ(RecoveredFileWriter::candidateName("report.txt", 2), "report (2).txt");
    EXPECT_EQ(RecoveredFileWriter::candidateName("archive.tar.gz", 2), "archive.tar (2).gz");
    EXPECT_EQ(RecoveredFileWriter::candidateName(".profile", 2), ".profile (2)");
    EXPECT_EQ(RecoveredFileWriter::candidateName("README", 3), "README (3)");

    // The same rule through the real file system: a component of 404 bytes would be refused if it
    // reached the disk uncut.
    auto where = RecoveredFileWriter::recoverFile(
        *m_image, file("", std::string(400, 'z') + ".bin", 3, {{0, 3, false}}), m_out, m_control);
    ASSERT_TRUE(where);
    EXPECT_TRUE(fs::exists(*where));
}

TEST_F(RecoveredFileWriterTest, TakenNamesGetTheNextNumberAndLinksAreNeverFollowed)
{
    fs::create_directories(m_out / "docs");
    fs::create_directory(m_out / "report.txt");                      // a folder of the same name
    // The link's target doesn't exist. A create that followed the link would bring "victim" into
    // being outside the destination, so its absence below proves that the link just counted as a
    // taken name.
    fs::create_symlink(m_dir / "victim", m_out / "report (2).txt");  // a planted link
    fs::create_symlink(m_dir.path(), m_out / "linked");              // a folder link
    auto f = file("", "report.txt", 3, {{0, 3, false}});
    auto first = RecoveredFileWriter::recoverFile(*m_image, f, m_out, m_control);
    auto second = RecoveredFileWriter::recoverFile(*m_image, f, m_out, m_control);
    ASSERT_TRUE(first && second);
    // The folder holds the plain name and the link holds number 2, which leaves 3 as the first
    // free one. The second call then finds 3 in use.
    EXPECT_EQ(first->filename(), "report (3).txt");
    EXPECT_EQ(second->filename(), "report (4).txt");
    EXPECT_FALSE(fs::exists(m_dir / "victim"));
    // A link in the place of a file is passed over for the next number, but a link in the place of
    // a folder fails the file, even though this one leads to a folder that exists.
    EXPECT_FALSE(
        RecoveredFileWriter::recoverFile(*m_image, file("linked", "x.txt", 3, {{0, 3, false}}), m_out, m_control));
    EXPECT_FALSE(fs::exists(m_dir / "x.txt"));
}

// Counts the creates a run makes through its names' seam, delegating to the
// real one unless told to answer "taken" without touching the disk.
struct CountingCreate {
    // Shared with the functions seam() hands out, so the test can still read the count after a
    // RecoveredNames has taken its function.
    std::shared_ptr<std::int64_t> probes = std::make_shared<std::int64_t>(0);
    bool alwaysTaken = false;

    // The returned function copies the shared counter and the flag and doesn't refer back to this
    // object. Set alwaysTaken before calling seam(); a later change has no effect on a function
    // already made.
    RecoveredNames::CreateNew seam() const
    {
        return [probes = probes, taken = alwaysTaken](int folder, const std::string& name, int& error) {
            ++*probes;
            if (taken) {
                // EEXIST with an empty result is how a create says "this name is in use, try
                // another"; a different error such as EACCES ends in FileUncreatable, as a later
                // test shows.
                error = EEXIST;
                return std::optional<OutFile>{};
            }
            return OutFile::createNew(folder, name, error);
        };
    }
};

// A folder full of same-named deleted files (a card full of XA.TXT) costs
// one create each: the names remember the next free number per folder and
// name instead of probing from 2 again.
TEST_F(RecoveredFileWriterTest, SameNamedFilesCostOneCreateEach)
{
    // maxProbes allows one create per file plus one for each name taken beforehand. Starting over
    // from the plain name for each file would cost 1 + 2 + ... + 1000 = 500,500 creates in the
    // first row alone.
    struct Row {
        const char* name;
        int files;
        std::vector<std::string> takenBefore;  // names already in the folder
        std::int64_t maxProbes;
    } rows[] = {
        {"1,000 files", 1000, {}, 1000},
        {"8,000 files", 8000, {}, 8000},
        {"8,000 files past two taken names", 8000, {"XA (5).TXT", "XA (7000).TXT"}, 8002},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dest;
        fs::create_directories(dest / "DCIM");
        for (const auto& taken : row.takenBefore)
            test::writeFile(dest / "DCIM" / taken, "x");
        CountingCreate counting;
        // Must live outside the loop below: the next free number is remembered in this object.
        RecoveredNames names(counting.seam());
        // Resident bytes: no image read per file, only the names are at work.
        auto f = file("DCIM", "XA.TXT", 1, {});
        f.resident = std::vector<std::uint8_t>{'a'};
        for (int i = 0; i < row.files; ++i) {
            auto result = RecoveredFileWriter::recover(*m_image, f, dest.path(), m_control, names);
            ASSERT_TRUE(result.location) << "file " << i + 1;
        }
        EXPECT_LE(*counting.probes, row.maxProbes);
        // The lower bound guards the measurement itself, since a file that was made without
        // passing through the seam would go uncounted.
        EXPECT_GE(*counting.probes, row.files);
        EXPECT_TRUE(fs::exists(dest / "DCIM" / "XA.TXT"));
        EXPECT_TRUE(fs::exists(dest / "DCIM" / "XA (2).TXT"));
        // The first file keeps the plain name and the second gets 2, so 1000 files end at number
        // 1000. Each taken name pushes the end up by one: 8000 files and two taken names end at
        // 8002.
        const int last = row.files + static_cast<int>(row.takenBefore.size());
        EXPECT_TRUE(fs::exists(dest / "DCIM" / ("XA (" + std::to_string(last) + ").TXT")));
        EXPECT_FALSE(fs::exists(dest / "DCIM" / ("XA (" + std::to_string(last + 1) + ").TXT")));
        for (const auto& taken : row.takenBefore)
            EXPECT_EQ(test::readFile(dest / "DCIM" / taken), "x") << taken << " is never overwritten";
    }
}

// The safety limit stays: a folder where every numbered name is taken fails
// the file with its reason after the limit's worth of tries, and the next
// file of that name fails at once.
TEST_F(RecoveredFileWriterTest, AFolderWithEveryNumberTakenFailsWithItsReason)
{
    CountingCreate counting;
    // Set before seam() is called, because the flag is copied there.
    counting.alwaysTaken = true;
    RecoveredNames names(counting.seam());
    const auto f = file("docs", "XA.TXT", 1, {{0, 1, false}});
    auto first = RecoveredFileWriter::recover(*m_image, f, m_out, m_control, names);
    EXPECT_FALSE(first.location);
    EXPECT_EQ(first.failure.kind, RecoveryFailure::Kind::NoFreeName);
    // The report gives the plain name below the destination, not the last numbered name tried.
    EXPECT_EQ(first.failure.where, "docs/XA.TXT");
    EXPECT_EQ(*counting.probes, RecoveredNames::kMaxNumber);
    auto second = RecoveredFileWriter::recover(*m_image, f, m_out, m_control, names);
    EXPECT_EQ(second.failure.kind, RecoveryFailure::Kind::NoFreeName);
    // The unchanged count shows that the same RecoveredNames remembers a name that has run out of
    // numbers. Without that, each further file of the name would cost another kMaxNumber creates.
    EXPECT_EQ(*counting.probes, RecoveredNames::kMaxNumber) << "no more tries for the same name";
}

// "..", "." and an empty name all become "_": image entries that meet there
// get distinct places, a folder never merges with another image folder or
// stumbles over a file of the run, and every file of one image folder
// lands in the same place.
TEST_F(RecoveredFileWriterTest, NamesThatSanitiseAlikeGetDistinctPlaces)
{
    struct Entry {
        std::string path;
        std::string name;
        std::string expected;  // relative to the destination
    };
    // The entries of a row are recovered in order, and whichever comes first gets the plain place.
    // Places belong to the image folder, not to its cleaned name: in the third row ".." gets "_",
    // the real "_" gets "_ (2)", and a later file of ".." goes back to "_". Files and folders
    // share one series of numbers. In the nested row, "_" and "_ (2)" are already folders inside
    // "_", so the file named ".." becomes "_ (3)".
    struct Row {
        const char* name;
        std::vector<Entry> entries;
    } rows[] = {
        {"a file named .. before a folder named ..",
         {{"", "..", "_"}, {"..", "a.txt", "_ (2)/a.txt"}, {"..", "b.txt", "_ (2)/b.txt"}}},
        {"a folder named .. before a file named ..", {{"..", "a.txt", "_/a.txt"}, {"", "..", "_ (2)"}}},
        {"a folder named .. and a real folder _",
         {{"..", "a.txt", "_/a.txt"}, {"_", "b.txt", "_ (2)/b.txt"}, {"..", "c.txt", "_/c.txt"}}},
        {"a real folder _ and a folder named .",
         {{"_", "b.txt", "_/b.txt"}, {".", "a.txt", "_ (2)/a.txt"}, {"_", "c.txt", "_/c.txt"}}},
        {"empty, dot and dot-dot file names", {{"", "", "_"}, {"", ".", "_ (2)"}, {"", "..", "_ (3)"}}},
        {"nested folders named ..",
         {{"../..", "a.txt", "_/_/a.txt"}, {"../_", "b.txt", "_/_ (2)/b.txt"}, {"..", "..", "_/_ (3)"}}},
        {"a sanitised folder meets a real one deeper down",
         {{"x/a:b", "1.txt", "x/a_b/1.txt"}, {"x/a_b", "2.txt", "x/a_b (2)/2.txt"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dest;
        // One object per row, shared by its entries; with a new one for each entry the link
        // between image folder and chosen place would be lost.
        RecoveredNames names;
        for (const auto& entry : row.entries) {
            auto result = RecoveredFileWriter::recover(*m_image, file(entry.path, entry.name, 3, {{0, 3, false}}),
                                                       dest.path(), m_control, names);
            ASSERT_TRUE(result.location) << entry.path << " | " << entry.name << ": " << result.failure.where;
            EXPECT_FALSE(result.failure);
            EXPECT_EQ(fs::relative(*result.location, dest.path()).string(), entry.expected);
            EXPECT_EQ(test::readFile(*result.location), "abc") << entry.expected;
        }
    }
}

// A file that fails says why, and where below the destination.
TEST_F(RecoveredFileWriterTest, AFailingFileSaysWhy)
{
    fs::create_directories(m_out);
    fs::create_symlink(m_dir.path(), m_out / "linked");
    test::writeFile(m_dir / "plain", "x");
    // The reported place stops at the piece that got in the way: for "linked/deeper" it is
    // "linked". When the destination itself can't be used, it is empty, as nothing below it was
    // reached.
    struct Row {
        const char* name;
        fs::path destination;
        std::string path;
        RecoveryFailure::Kind kind;
        std::string where;
    } rows[] = {
        {"a link where a folder goes", m_out, "linked/deeper", RecoveryFailure::Kind::LinkInTheWay, "linked"},
        {"a destination that is a file", m_dir / "plain", "", RecoveryFailure::Kind::DestinationUnusable, ""},
    };
    for (const auto& row : rows) {
        RecoveredNames names;
        auto result = RecoveredFileWriter::recover(*m_image, file(row.path, "x.txt", 3, {{0, 3, false}}),
                                                   row.destination, m_control, names);
        EXPECT_FALSE(result.location) << row.name;
        EXPECT_EQ(result.failure.kind, row.kind) << row.name;
        EXPECT_EQ(result.failure.where, row.where) << row.name;
    }
    EXPECT_FALSE(fs::exists(m_dir / "deeper")) << "the link was never followed";

    // Refusing with EACCES instead of EEXIST must not look like a taken name. The result is
    // FileUncreatable rather than NoFreeName, and the error number is passed on to the caller.
    RecoveredNames names([](int, const std::string&, int& error) {
        error = EACCES;
        return std::optional<OutFile>{};
    });
    auto result =
        RecoveredFileWriter::recover(*m_image, file("docs", "x.txt", 3, {{0, 3, false}}), m_out, m_control, names);
    EXPECT_FALSE(result.location);
    EXPECT_EQ(result.failure.kind, RecoveryFailure::Kind::FileUncreatable);
    EXPECT_EQ(result.failure.where, "docs/x.txt");
    EXPECT_EQ(result.failure.error, EACCES);

    JobControl cancelled;
    cancelled.cancel();
    RecoveredNames more;
    auto stopped =
        RecoveredFileWriter::recover(*m_image, file("", "c.bin", 3, {{0, 3, false}}), m_out, cancelled, more);
    // A cancel leaves both the location and the failure empty. A caller that tests only one of
    // them would mistake it for one of the other two outcomes.
    EXPECT_FALSE(stopped.location);
    EXPECT_FALSE(stopped.failure) << "a cancel is no failure";
}

TEST_F(RecoveredFileWriterTest, NeverMoreThanTheSizeHolesAsZerosMissingBytesAsZeros)
{
    struct Row {
        const char* name;
        RecoverableFile f;
        std::string expected;
        bool complete;  // written to its full size
    };
    // Seven resident bytes with a size of 5: the size wins and the last two are dropped.
    RecoverableFile resident = file("", "r.bin", 5, {});
    resident.resident = std::vector<std::uint8_t>{'1', '2', '3', '4', '5', '6', '7'};
    // Here the data runs out first. The file ends after 3 bytes and isn't padded to 9.
    RecoverableFile shortResident = file("", "rs.bin", 9, {});
    shortResident.resident = std::vector<std::uint8_t>{'1', '2', '3'};

    // Output stops at the first byte the image can't supply. In the "e.bin" row 3 bytes remain
    // before the image end, and the later run {0, 2} isn't appended, because its data would land
    // at the wrong position. The "g.bin" run starts at INT64_MAX - 2 with length 6, so adding the
    // two would overflow; its range has to be checked without that sum. Size 0 counts as complete
    // although a run is present.
    std::vector<Row> rows = {
        {"resident longer than the size", resident, "12345", true},
        {"resident shorter than the size", shortResident, "123", false},
        {"runs longer than the size", file("", "c.bin", 4, {{0, 3, false}, {3, 10, false}}), "abcd", true},
        {"sparse run between data", file("", "s.bin", 7, {{0, 2, false}, {0, 3, true}, {2, 2, false}}),
         std::string("ab") + std::string(3, '\0') + "cd", true},
        {"a run past the image end ends the file there",
         file("", "e.bin", 8, {{64 * 1024 - 3, 8, false}, {0, 2, false}}), "nop", false},
        {"a run starting past the image end", file("", "f.bin", 8, {{0, 2, false}, {64 * 1024, 8, false}}), "ab",
         false},
        {"a run near the end of the 64-bit range", file("", "g.bin", 8, {{0, 1, false}, {INT64_MAX - 2, 6, false}}),
         "a", false},
        {"runs shorter than the size", file("", "short.bin", 100, {{0, 2, false}}), "ab", false},
        {"no runs at all", file("", "none.bin", 100, {}), "", false},
        {"size 0", file("", "zero.bin", 0, {{0, 2, false}}), "", true},
    };
    for (const auto& row : rows) {
        auto where = RecoveredFileWriter::recoverFile(*m_image, row.f, m_out, m_control);
        // A file that comes out short still has a location. Whether it is complete has to be
        // learned from writtenLength().
        ASSERT_TRUE(where) << row.name;
        EXPECT_EQ(test::readFile(*where), row.expected) << row.name;
        // Worked out from the file's record and the image size alone, so it must follow the same
        // cut-off rules as the writing. A change to one of them has to be made in the other too.
        std::int64_t length = RecoveredFileWriter::writtenLength(row.f, m_image->size());
        EXPECT_EQ(length, std::int64_t(fs::file_size(*where))) << row.name << ": the length it says it writes";
        EXPECT_EQ(length == row.f.size, row.complete) << row.name;
    }
    // The hole is 48 times as long as the image, yet comes out at full length: the image end
    // limits runs that are read, not holes.
    auto bigHole = file("", "hole.bin", 3 * 1024 * 1024, {{0, 3 * 1024 * 1024, true}});
    auto where = RecoveredFileWriter::recoverFile(*m_image, bigHole, m_out, m_control);
    ASSERT_TRUE(where);
    EXPECT_EQ(fs::file_size(*where), 3u * 1024 * 1024);
    EXPECT_EQ(RecoveredFileWriter::writtenLength(bigHole, m_image->size()), bigHole.size) << "a hole is written whole";
}

TEST_F(RecoveredFileWriterTest, HolesTakeNoRoomAndDamagedRunsNeverFillTheDestination)
{
    // A run of 16 TiB that starts 3 bytes before the image end, and holes
    // of 1 GiB and 16 TiB: at most a few blocks may land on the disk.
    constexpr std::int64_t k16TiB = std::int64_t{16} << 40;
    // For the first row the image end decides: 3 bytes are left there, so the file is 3 bytes long
    // in spite of its 16 TiB size. In the last row 1 + (16 TiB - 1) makes exactly 16 TiB, a length
    // that some file systems refuse.
    struct Row {
        const char* name;
        RecoverableFile f;
        std::int64_t length;  // -1: the destination may refuse the length
    } rows[] = {
        {"a 16 TiB run past the image end", file("", "past.bin", k16TiB, {{64 * 1024 - 3, k16TiB, false}}), 3},
        {"a hole of 1 GiB between data",
         file("", "hole.bin", (1LL << 30) + 2, {{0, 1, false}, {0, 1LL << 30, true}, {1, 1, false}}), (1LL << 30) + 2},
        {"a trailing hole of 16 TiB", file("", "sparse.bin", k16TiB, {{0, 1, false}, {0, k16TiB - 1, true}}), -1},
    };
    for (const auto& row : rows) {
        auto start = std::chrono::steady_clock::now();
        auto where = RecoveredFileWriter::recoverFile(*m_image, row.f, m_out, m_control);
        // Writing a gigabyte or more of zeros one by one could exceed this, as could reading on
        // past the image end.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << row.name;
        // Either outcome is accepted for the 16 TiB file, but a refusal must not leave an empty or
        // partial file behind.
        if (row.length < 0 && !where) {
            EXPECT_FALSE(fs::exists(m_out / row.f.name)) << row.name << ": a refused length leaves no file";
            continue;
        }
        ASSERT_TRUE(where) << row.name;
        struct stat st {};
        ASSERT_EQ(::stat(where->c_str(), &st), 0) << row.name;
        if (row.length >= 0)
            EXPECT_EQ(st.st_size, row.length) << row.name;
        // st_blocks counts units of 512 bytes, whatever the block size of the file system. The
        // limit is 1 MiB, or 2048 such units, far below the apparent length of the two sparse
        // files.
        EXPECT_LT(std::int64_t(st.st_blocks) * 512, 1 << 20) << row.name << ": bytes on disk";
    }
    std::ifstream hole(m_out / "hole.bin", std::ios::binary);
    // The starting values differ from the expected "a", zero and "b", so a read that fails can't
    // pass for a correct one.
    char first = 0, middle = 1, last = 0;
    hole.get(first);
    hole.seekg(1 << 29);
    hole.get(middle);
    // One data byte and 2^30 zeros come first, so the second data byte sits at 2^30 + 1.
    hole.seekg((1LL << 30) + 1);
    hole.get(last);
    // The length 3 is needed because the literal contains a zero byte, at which the string would
    // otherwise end.
    EXPECT_EQ(std::string({first, middle, last}), std::string("a\0b", 3));
}

TEST_F(RecoveredFileWriterTest, ACancelStopsEveryKindOfDataAndRemovesThePartialFile)
{
    JobControl cancelled;
    cancelled.cancel();
    RecoverableFile resident = file("", "r.bin", 3, {});
    resident.resident = std::vector<std::uint8_t>{1, 2, 3};
    // Image data, a hole and resident bytes are written from different sources, so the cancel is
    // checked for all three. The flag is set before the call, and no file may remain under the
    // plain name.
    for (const auto& f :
         {file("", "d.bin", 3, {{0, 3, false}}), file("", "z.bin", 1 << 30, {{0, 1 << 30, true}}), resident}) {
        EXPECT_FALSE(RecoveredFileWriter::recoverFile(*m_image, f, m_out, cancelled)) << f.name;
        EXPECT_FALSE(fs::exists(m_out / f.name)) << f.name;
    }
}

TEST_F(RecoveredFileWriterTest, APauseWaitsAndACancelDuringThePauseEndsIt)
{
    auto f = file("", "p.bin", 3, {{0, 3, false}});
    JobControl paused;
    paused.setPaused(true);
    std::thread resume([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        paused.setPaused(false);
    });
    // The clock starts after the other thread does, so part of its 250 ms may already be gone. The
    // check therefore asks for 200.
    auto start = std::chrono::steady_clock::now();
    auto where = RecoveredFileWriter::recoverFile(*m_image, f, m_out, paused);
    // Join before the ASSERT below: leaving the test with a joinable thread would end the whole
    // program.
    resume.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    ASSERT_TRUE(where);
    EXPECT_EQ(test::readFile(*where), "abc");

    JobControl stopping;
    // The pause is never lifted here, so the call can return only if the wait inside it also
    // notices the cancel. Otherwise the test would hang.
    stopping.setPaused(true);
    std::thread cancel([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        stopping.cancel();
    });
    EXPECT_FALSE(RecoveredFileWriter::recoverFile(*m_image, f, m_out, stopping));
    cancel.join();
    // "p.bin" exists from the first half, so the cancelled attempt would have ended up under
    // number 2.
    EXPECT_FALSE(fs::exists(m_out / "p (2).bin"));
}

}  // namespace
}  // namespace halvora::analysis
