/*
 * Tests the benchmark that writes and reads back a test file in a folder: the file's name, rights,
 * length and removal, the note on direct access, and the set-up errors. Some tests create real
 * files through realFiles(), others use a file in memory from FakeBenchWorld; the status goes to
 * the world in both cases. Since the file exists only during a run, tests look at it from the
 * world's onWrite callback, which receives the statuses as the engine writes them, and check after
 * run() that it is gone.
 */
#include "FakeBenchIo.h"

#include "diagnostics/BenchEngine.h"
#include "diagnostics/BenchPlan.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <filesystem>
#include <regex>

namespace halvora::test {
namespace {

using namespace diagnostics;

// Real files in a real folder; only the status goes to memory.
BenchServices realFiles(FakeBenchWorld& world)
{
    BenchServices s = world.services();
    BenchServices real = BenchServices::system();
    // Only creating the file and asking for free space are taken from the system; the stop flag
    // and the status writes stay under the test's control.
    s.createTestFile = real.createTestFile;
    s.freeBytes = real.freeBytes;
    return s;
}

// A test file whose writes fail after the first two blocks, like a full disk.
class FillingUp final : public BenchIo {
public:
    explicit FillingUp(std::shared_ptr<BenchIo> inner) : m_inner(std::move(inner)) {}
    std::int64_t read(void* d, std::size_t n, std::uint64_t off, int& err) override
    {
        return m_inner->read(d, n, off, err);
    }
    std::int64_t write(const void* s, std::size_t n, std::uint64_t off, int& err) override
    {
        // Decided by offset and not by a count of calls: blocks 0 and 1 pass, block 2 starts at
        // the limit and fails, and so would a repeated attempt at the same place.
        if (off >= 2 * kSequentialBlock) {
            err = ENOSPC;
            return -1;
        }
        return m_inner->write(s, n, off, err);
    }
    bool flush() override { return m_inner->flush(); }
    bool direct() const override { return m_inner->direct(); }
    std::optional<platform::UncachedShape> shape() const override { return m_inner->shape(); }

private:
    // Shared, so the real file's object lives as long as the wrapper that replaced it in the
    // target.
    std::shared_ptr<BenchIo> m_inner;
};

TEST(BenchFile, TestFileIsHiddenPrivateAndGoneAfterSuccessStopAndFailure)
{
    struct Row {
        const char* name;
        bool stopInWritePhase;
        bool diskFills;
        const char* state;
        const char* message;
    };
    const Row rows[] = {
        {"finished", false, false, "finished", ""},
        {"stopped in the write phase", true, false, "stopped", ""},
        {"failed write", false, true, "failed", "Write failed: No space left on device"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        FakeBenchWorld world;
        BenchServices services = realFiles(world);
        if (row.diskFills) {
            // The original function is copied into the new one; calling it through services would
            // make the replacement call itself.
            auto create = services.createTestFile;
            services.createTestFile = [create](const std::string& path, std::uint64_t bytes) {
                BenchTarget t = create(path, bytes);
                if (t.io)
                    t.io = std::make_shared<FillingUp>(t.io);
                return t;
            };
        }
        std::vector<std::string> seenFiles;
        mode_t seenMode = 0;
        off_t seenSize = 0;
        world.onWrite = [&](const BenchStatus& s) {
            // Acts on the first write phase status that finds a file, so the values describe the
            // file at the start of the phase and later statuses do not overwrite them.
            if (s.stage != "Sequential write" || !seenFiles.empty())
                return;
            seenFiles = testFilesIn(dir.path());
            struct stat st {};
            if (seenFiles.size() == 1 && ::stat((dir / seenFiles[0]).c_str(), &st) == 0) {
                // The mask drops the file type and keeps the permission bits, including the
                // special ones.
                seenMode = st.st_mode & 07777;
                seenSize = st.st_size;
            }
            // Raising the flag from inside the callback makes the stop arrive when the write phase
            // has begun and the file already exists.
            if (row.stopInWritePhase)
                *world.stop = 1;
        };
        BenchEngine engine(fileJob(dir.path().string()), services);
        // A stopped run returns false like a finished one; only the row with the full disk expects
        // true.
        EXPECT_EQ(engine.run(), std::string(row.state) == "failed") << row.name;
        EXPECT_EQ(engine.status().state, row.state) << row.name;
        EXPECT_EQ(engine.status().message, row.message) << row.name;
        ASSERT_EQ(seenFiles.size(), 1u) << row.name;
        EXPECT_TRUE(std::regex_match(seenFiles[0], std::regex(R"(\.halvora-benchmark-[0-9A-F]{8}\.tmp)")))
            << seenFiles[0];
        EXPECT_EQ(seenMode, 0600u) << row.name;
        EXPECT_EQ(seenSize, static_cast<off_t>(64 * kMiB)) << row.name << ": its full length before the first write";
        // The engine still exists at this point, so the file has to be removed by the end of run()
        // and not by the destructor.
        EXPECT_TRUE(testFilesIn(dir.path()).empty()) << row.name;
    }
}

// The length of the test file when its write phase begins, on a real file
// system mounted from an image made with `mkfs`.
TEST(BenchFile, OnFatTheTestFileIsNotFilledWithZerosBeforeTheWrites)
{
    // Mounting needs root, so an ordinary test run skips this case.
    if (::geteuid() != 0 || !haveProgram("mkfs.vfat") || !haveProgram("mount"))
        GTEST_SKIP() << "needs root, mkfs.vfat (dosfstools) and mount";
    // The kernel's FAT driver: it fills a file grown by ftruncate with zeros
    // (fusefat does not grow it at all, so it could not tell).
    TempDir dir;
    const auto image = dir / "fat.img";
    ASSERT_EQ(runProcess({"truncate", "-s", "200M", image.string()}).exitCode, 0);
    ASSERT_EQ(runProcess({"mkfs.vfat", "-F", "32", image.string()}).exitCode, 0);
    const auto mnt = dir / "mnt";
    std::filesystem::create_directory(mnt);
    ChildResult mounted = runProcess({"mount", "-o", "loop", image.string(), mnt.string()}, std::chrono::seconds(30));
    if (mounted.exitCode != 0)
        GTEST_SKIP() << "the kernel cannot mount FAT here: " << mounted.err;
    FakeBenchWorld world;
    BenchServices services = realFiles(world);
    // The image has 200 MB, less than the free space a run asks for. Reporting the space as
    // unknown skips that check, and the 64 MiB file itself fits.
    services.freeBytes = [](const std::string&) { return std::nullopt; };
    // An optional, because a length of 0 is the expected value and has to differ from never having
    // seen the file.
    std::optional<off_t> lengthAtStart;
    world.onWrite = [&](const BenchStatus& s) {
        if (s.stage != "Sequential write" || lengthAtStart)
            return;
        auto files = testFilesIn(mnt);
        struct stat st {};
        if (files.size() == 1 && ::stat((mnt / files[0]).c_str(), &st) == 0)
            lengthAtStart = st.st_size;
    };
    BenchEngine engine(fileJob(mnt.string()), services);
    const bool failed = engine.run();
    // Looked up before unmounting, as the folder would be empty afterwards in any case. Up to the
    // unmount only EXPECT is used: a failing ASSERT would return from the test and leave the image
    // mounted.
    EXPECT_TRUE(testFilesIn(mnt).empty());
    runProcess({"umount", mnt.string()}, std::chrono::seconds(30));
    EXPECT_FALSE(failed) << engine.status().message;
    ASSERT_TRUE(lengthAtStart);
    EXPECT_EQ(*lengthAtStart, 0) << "FAT would write the whole length as zeros first";
    EXPECT_TRUE(engine.status().metric("w_avg"));
}

TEST(BenchFile, ARealRunMeasuresBothPhasesUncachedOnADiskFileSystem)
{
    TempDir dir;
    FakeBenchWorld world;
    BenchJob job = fileJob(dir.path().string());
    job.sizeMiB = 100;
    BenchEngine engine(job, realFiles(world));
    EXPECT_FALSE(engine.run()) << engine.status().message;
    const BenchStatus& s = engine.status();
    // A metric that was not reported counts as 0 here and fails the comparison, as a speed of zero
    // does.
    EXPECT_GT(s.metric("w_avg").value_or(0), 0.0);
    EXPECT_GT(s.metric("r_avg").value_or(0), 0.0);
    EXPECT_EQ(s.progress, 1.0);
    struct statfs fs {};
    ASSERT_EQ(::statfs(dir.path().c_str(), &fs), 0);
    // The temporary folder may lie on a file system that refuses direct access, where the note is
    // correct, so its absence is demanded on ext4 only.
    if (fs.f_type == 0xEF53) {
        EXPECT_FALSE(s.result("uncached")) << "ext4 takes direct access";
    }
}

TEST(BenchFile, WhereDirectAccessIsRefusedTheResultsSaySo)
{
    for (bool german : {false, true}) {
        TempDir dir;
        FakeBenchWorld world;
        world.testFile = std::make_shared<FakeBenchIo>(64 * kMiB, 0, true);
        // The file works as usual but reports that direct access is off; the run must still finish
        // and give speeds.
        world.testFile->m_direct = false;
        BenchJob job = fileJob(dir.path().string());
        job.german = german;
        BenchEngine engine(job, world.services());
        EXPECT_FALSE(engine.run()) << engine.status().message;
        const BenchResult* note = engine.status().result("uncached");
        ASSERT_TRUE(note);
        EXPECT_EQ(note->label, german ? "Cache-Umgehung" : "Cache bypass");
        EXPECT_EQ(
            note->value,
            german ? "Das Dateisystem lehnt direkten Zugriff ab; stattdessen wird der Cache um jeden Zugriff geleert."
                   : "The file system refused direct access; the cache is emptied around every transfer instead.");
        // The note stands before the speeds, so a reader meets the condition first.
        EXPECT_EQ(engine.status().results.front().id, "uncached");
        EXPECT_TRUE(engine.status().metric("r_avg"));
    }
    // The same note is expected when a drive is read instead of a file.
    FakeBenchWorld world;
    world.raw = std::make_shared<FakeBenchIo>(64 * kMiB);
    world.raw->m_direct = false;
    BenchEngine raw(rawJob(), world.services());
    EXPECT_FALSE(raw.run());
    EXPECT_TRUE(raw.status().result("uncached"));
}

TEST(BenchFile, SetUpFailuresWithTheirTexts)
{
    struct Row {
        const char* name;
        bool german;
        bool folderMissing;
        std::optional<std::uint64_t> freeBytes;
        bool canCreate;
        const char* message;  // empty: runs
    };
    // The file itself plus a reserve of 512 MiB: 67108864 + 536870912 = 603979776 bytes. Exactly
    // that much is enough, one byte less is refused, and an unknown amount does not stop the run.
    const std::uint64_t need = 64 * kMiB + 512 * kMiB;
    const Row rows[] = {
        {"no folder", false, true, std::nullopt, true, "Folder not found: "},
        {"no folder, German", true, true, std::nullopt, true, "Ordner nicht gefunden: "},
        {"one byte short", false, false, need - 1, true, "Not enough free space for the test file."},
        {"one byte short, German", true, false, need - 1, true, "Zu wenig freier Platz für die Testdatei."},
        {"exactly enough", false, false, need, true, ""},
        {"free space unknown", false, false, std::nullopt, true, ""},
        {"cannot create", false, false, std::nullopt, false, "Cannot create the test file: Permission denied"},
        {"cannot create, German", true, false, std::nullopt, false,
         "Testdatei lässt sich nicht anlegen: Permission denied"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        FakeBenchWorld world;
        world.freeBytes = row.freeBytes;
        if (row.canCreate)
            world.testFile = std::make_shared<FakeBenchIo>(64 * kMiB, 0, true);
        // A folder that was never created inside the temporary one. Those rows could create a
        // file, so the folder check is what ends them.
        BenchJob job = fileJob(row.folderMissing ? (dir / "gone").string() : dir.path().string());
        job.german = row.german;
        BenchEngine engine(job, world.services());
        engine.run();
        // The table holds only the fixed part of the folder message, since the path differs on
        // every run. An empty text stands for a run that finishes.
        std::string expected = row.message;
        if (row.folderMissing)
            expected += job.path;
        EXPECT_EQ(engine.status().message, expected) << row.name;
        EXPECT_EQ(engine.status().state, expected.empty() ? "finished" : "failed") << row.name;
    }
}

TEST(BenchFile, AWritePhaseUnderASecondHasAnAverageButNoMaximumOrMinimum)
{
    TempDir dir;
    FakeBenchWorld world;
    // Transfers to memory end well within a second, too short for a highest and lowest speed,
    // while the average needs only total size and time.
    world.testFile = std::make_shared<FakeBenchIo>(64 * kMiB, 0, true);
    BenchEngine engine(fileJob(dir.path().string()), world.services());
    EXPECT_FALSE(engine.run());
    const BenchStatus& s = engine.status();
    EXPECT_TRUE(s.metric("w_avg"));
    EXPECT_TRUE(s.metric("r_avg"));
    // Absent values have to be missing from the metrics and the results alike, not shown as zero.
    for (const char* key : {"w_max", "w_min", "r_max", "r_min"}) {
        EXPECT_FALSE(s.metric(key)) << key;
        EXPECT_FALSE(s.result(key)) << key;
    }
    EXPECT_TRUE(s.points.empty());
}

}  // namespace
}  // namespace halvora::test
