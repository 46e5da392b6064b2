/*
 * Runs the life of a bench folder on the real file system: create it below TMPDIR, write the job
 * and the control word "run", then replace that word with "stop". A second test checks that both
 * writing steps report failure when the folder does not exist.
 */
#include "diagnostics/BenchWorkDir.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace halvora::test {
namespace {

using namespace diagnostics;

TEST(BenchWorkDir, APrivateFolderWithTheJobAndTheControlWord)
{
    TempDir tmp;
    const char* old = std::getenv("TMPDIR");
    // Copied at once, because the setenv below may invalidate the pointer from getenv.
    std::string saved = old ? old : "";
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    BenchWorkDir dir = createBenchWorkDir();
    BenchWorkDir second = createBenchWorkDir();
    // Restored before the first ASSERT, which would leave the test early and pass the changed
    // variable on to later tests.
    old ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");

    ASSERT_FALSE(dir.path.empty()) << dir.error;
    const std::filesystem::path path(dir.path);
    EXPECT_EQ(path.parent_path(), tmp.path());
    EXPECT_TRUE(std::regex_match(path.filename().string(),
                                 std::regex("hlvb-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << path;
    EXPECT_NE(second.path, dir.path);
    struct stat st {};
    ASSERT_EQ(::lstat(dir.path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask keeps the setuid, setgid and sticky bits, so those must be clear too.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // Both paths start empty; writeBenchJobFiles fills them in the caller's job.
    BenchJob job{"raw", "/dev/sdb", 256, 64, 5, true, "", "", true};
    ASSERT_TRUE(writeBenchJobFiles(dir, job));
    EXPECT_EQ(job.statusPath, dir.path + "/status.json");
    EXPECT_EQ(job.controlPath, dir.path + "/control");
    auto back = decodeBenchJob(readFile(dir.jobPath()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, job);
    EXPECT_EQ(readFile(dir.controlPath()), "run");
    ASSERT_TRUE(requestBenchStop(dir.controlPath()));
    EXPECT_EQ(readFile(dir.controlPath()), "stop");
    EXPECT_FALSE(std::filesystem::exists(dir.controlPath() + ".tmp"));
}

TEST(BenchWorkDir, WritingIntoAFolderThatIsGoneFails)
{
    BenchWorkDir gone{"/nonexistent/hlvb-X", ""};
    BenchJob job;
    EXPECT_FALSE(writeBenchJobFiles(gone, job));
    EXPECT_FALSE(requestBenchStop(gone.controlPath()));
}

}  // namespace
}  // namespace halvora::test
