/*
 * Runs real programs through runTool and checks the text it returns and the time it takes. Only
 * standard output comes back, including what was written before a time limit struck; a program
 * that cannot be started gives an empty text.
 */
#include "diagnostics/ToolRunner.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

namespace halvora::diagnostics {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(RunTool, OutputOfAProgramThatEnds)
{
    // Nothing is trimmed or added: printf writes no newline, so none comes back.
    EXPECT_EQ(runTool("/bin/sh", {"-c", "printf 'a b'; echo err >&2"}, 10), "a b");
    // Standard input is /dev/null: a reader sees its end at once.
    EXPECT_EQ(runTool("/bin/sh", {"-c", "cat; echo done"}, 10), "done\n");
}

TEST(RunTool, MissingProgramReturnsAtOnce)
{
    test::TempDir dir;
    const auto start = Clock::now();
    EXPECT_EQ(runTool((dir / "no-such-program").string(), {"-a"}, 30), "");
    EXPECT_EQ(runTool("", {}, 30), "");
    // Far below the 30 s limit, so a failed start is not waited out.
    EXPECT_LT(secondsSince(start), 1.0);
}

TEST(RunTool, TimeLimitEndsAProgramWithWhatItWrote)
{
    auto start = Clock::now();
    EXPECT_EQ(runTool("/bin/sleep", {"100"}, 1), "");
    EXPECT_GE(secondsSince(start), 0.9);
    EXPECT_LT(secondsSince(start), 2.5);

    start = Clock::now();
    // exec puts sleep in the shell's place, so no child is left holding the output open.
    EXPECT_EQ(runTool("/bin/sh", {"-c", "echo early; exec sleep 100"}, 1), "early\n");
    const double took = secondsSince(start);
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 2.5);
}

TEST(RunTool, ProgramIgnoringSigtermIsKilled)
{
    // The shell ignores SIGTERM and so does the sleep it becomes.
    const auto start = Clock::now();
    EXPECT_EQ(runTool("/bin/sh", {"-c", "trap '' TERM; echo up; exec sleep 100"}, 1), "up\n");
    const double took = secondsSince(start);
    // 1 s limit plus 2 s grace is 3 s, less 0.1 s of slack.
    EXPECT_GE(took, 2.9) << "SIGKILL comes 2 s after SIGTERM";
    EXPECT_LT(took, 5.0);
}

TEST(RunTool, ProgramThatClosesItsOutputAndRunsOnStillEndsAtTheLimit)
{
    const auto start = Clock::now();
    // The output ends early here, yet the limit must still apply to the process.
    EXPECT_EQ(runTool("/bin/sh", {"-c", "echo gone; exec >/dev/null 2>&1; exec sleep 100"}, 1), "gone\n");
    EXPECT_LT(secondsSince(start), 2.5);
}

TEST(RunTool, FourMegabytesOnStandardErrorDoNotStall)
{
    const auto start = Clock::now();
    // Far more than a pipe holds, so an undrained one would block head before the echo.
    EXPECT_EQ(runTool("/bin/sh", {"-c", "head -c 4000000 /dev/zero >&2; echo finished"}, 30), "finished\n");
    EXPECT_LT(secondsSince(start), 10.0);
}

// Assumes the working directory holds no file named sh.
TEST(RunTool, BareNameIsAFileNotAPathLookup)
{
    // "sh" without a folder must not find /bin/sh through PATH.
    EXPECT_EQ(runTool("sh", {"-c", "echo found"}, 5), "");
}

}  // namespace
}  // namespace halvora::diagnostics
