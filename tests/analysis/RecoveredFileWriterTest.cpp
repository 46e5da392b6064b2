#include "analysis/JobControl.h"
#include "analysis/RawFile.h"
#include "analysis/RecoveredFileWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace halvora::analysis {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

class RecoveredFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string bytes(64 * 1024, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char('a' + i % 26);
        test::writeFile(m_dir / "image.img", bytes);
        m_image = RawFile::open((m_dir / "image.img").string());
        ASSERT_TRUE(m_image);
        m_out = m_dir / "out";
    }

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
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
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
        std::string second = RecoveredFileWriter::candidateName(name, 2);
        EXPECT_LE(second.size(), 255u) << row.name;
        EXPECT_NE(second.find(" (2)"), std::string::npos) << row.name;
    }
    EXPECT_EQ(RecoveredFileWriter::candidateName("report.txt", 2), "report (2).txt");
    EXPECT_EQ(RecoveredFileWriter::candidateName("archive.tar.gz", 2), "archive.tar (2).gz");
    EXPECT_EQ(RecoveredFileWriter::candidateName(".profile", 2), ".profile (2)");
    EXPECT_EQ(RecoveredFileWriter::candidateName("README", 3), "README (3)");

    auto where = RecoveredFileWriter::recoverFile(
        *m_image, file("", std::string(400, 'z') + ".bin", 3, {{0, 3, false}}), m_out, m_control);
    ASSERT_TRUE(where);
    EXPECT_TRUE(fs::exists(*where));
}

TEST_F(RecoveredFileWriterTest, TakenNamesGetTheNextNumberAndLinksAreNeverFollowed)
{
    fs::create_directories(m_out / "docs");
    fs::create_directory(m_out / "report.txt");                      // a folder of the same name
    fs::create_symlink(m_dir / "victim", m_out / "report (2).txt");  // a planted link
    fs::create_symlink(m_dir.path(), m_out / "linked");              // a folder link
    auto f = file("", "report.txt", 3, {{0, 3, false}});
    auto first = RecoveredFileWriter::recoverFile(*m_image, f, m_out, m_control);
    auto second = RecoveredFileWriter::recoverFile(*m_image, f, m_out, m_control);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename(), "report (3).txt");
    EXPECT_EQ(second->filename(), "report (4).txt");
    EXPECT_FALSE(fs::exists(m_dir / "victim"));
    EXPECT_FALSE(
        RecoveredFileWriter::recoverFile(*m_image, file("linked", "x.txt", 3, {{0, 3, false}}), m_out, m_control));
    EXPECT_FALSE(fs::exists(m_dir / "x.txt"));
}

TEST_F(RecoveredFileWriterTest, NeverMoreThanTheSizeHolesAsZerosMissingBytesAsZeros)
{
    struct Row {
        const char* name;
        RecoverableFile f;
        std::string expected;
        bool complete;  // written to its full size
    };
    RecoverableFile resident = file("", "r.bin", 5, {});
    resident.resident = std::vector<std::uint8_t>{'1', '2', '3', '4', '5', '6', '7'};
    RecoverableFile shortResident = file("", "rs.bin", 9, {});
    shortResident.resident = std::vector<std::uint8_t>{'1', '2', '3'};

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
        ASSERT_TRUE(where) << row.name;
        EXPECT_EQ(test::readFile(*where), row.expected) << row.name;
        std::int64_t length = RecoveredFileWriter::writtenLength(row.f, m_image->size());
        EXPECT_EQ(length, std::int64_t(fs::file_size(*where))) << row.name << ": the length it says it writes";
        EXPECT_EQ(length == row.f.size, row.complete) << row.name;
    }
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
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << row.name;
        if (row.length < 0 && !where) {
            EXPECT_FALSE(fs::exists(m_out / row.f.name)) << row.name << ": a refused length leaves no file";
            continue;
        }
        ASSERT_TRUE(where) << row.name;
        struct stat st {};
        ASSERT_EQ(::stat(where->c_str(), &st), 0) << row.name;
        if (row.length >= 0)
            EXPECT_EQ(st.st_size, row.length) << row.name;
        EXPECT_LT(std::int64_t(st.st_blocks) * 512, 1 << 20) << row.name << ": bytes on disk";
    }
    std::ifstream hole(m_out / "hole.bin", std::ios::binary);
    char first = 0, middle = 1, last = 0;
    hole.get(first);
    hole.seekg(1 << 29);
    hole.get(middle);
    hole.seekg((1LL << 30) + 1);
    hole.get(last);
    EXPECT_EQ(std::string({first, middle, last}), std::string("a\0b", 3));
}

TEST_F(RecoveredFileWriterTest, ACancelStopsEveryKindOfDataAndRemovesThePartialFile)
{
    JobControl cancelled;
    cancelled.cancel();
    RecoverableFile resident = file("", "r.bin", 3, {});
    resident.resident = std::vector<std::uint8_t>{1, 2, 3};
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
    auto start = std::chrono::steady_clock::now();
    auto where = RecoveredFileWriter::recoverFile(*m_image, f, m_out, paused);
    resume.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    ASSERT_TRUE(where);
    EXPECT_EQ(test::readFile(*where), "abc");

    JobControl stopping;
    stopping.setPaused(true);
    std::thread cancel([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        stopping.cancel();
    });
    EXPECT_FALSE(RecoveredFileWriter::recoverFile(*m_image, f, m_out, stopping));
    cancel.join();
    EXPECT_FALSE(fs::exists(m_out / "p (2).bin"));
}

}  // namespace
}  // namespace halvora::analysis
