/*
 * Covers the two decisions made when looking for helpers that already run: which lines of a
 * process listing name one, and whether the job such a helper works on keeps to the program's own
 * folder layout. Both functions work on text and structs alone, so the tests need no live process
 * and no files.
 */
#include "imaging_screen/HelperScan.h"

#include <gtest/gtest.h>

namespace halvora::imaging_screen {
namespace {

TEST(HelperScan, OnlyTheHelpersThemselvesAreCandidates)
{
    const std::string ps =
        "    1 /sbin/init\n"
        "  812 /opt/halvora/halvora --helper /tmp/hlvr-A/job.json\n"
        "  813 sudo /opt/halvora/halvora --helper /tmp/hlvr-B/job.json\n"
        "  814 pkexec --disable-internal-agent /opt/halvora/halvora --helper /tmp/hlvr-C/job.json\n"
        "  815 /bin/sh -c '/opt/halvora/halvora' --helper '/tmp/hlvr-D/job.json'\n"
        "  816 /opt/halvora/halvora --helper '/tmp/my dir/hlvr-E/job.json'  \n"
        "  817 /opt/halvora/halvora --bench /tmp/hlvb-F/job.json\n"
        "  818 /opt/halvora/halvora --helper /tmp/hlvr-G/other.json\n"
        "  819 /opt/halvora/halvora --helper\n"
        "  4242 /opt/halvora/halvora --helper /tmp/hlvr-own/job.json\n"
        "x820 /opt/halvora/halvora --helper /tmp/hlvr-H/job.json\n"
        "99999999999 /opt/halvora/halvora --helper /tmp/hlvr-I/job.json\n"
        "\n"
        "\t821 /usr/bin/halvora --helper \"/tmp/hlvr-J/job.json\"\n";
    // The three that remain show what the parser must cope with: a plain path, a quoted path with
    // a space in it and blanks after it, and a tab before the ID with double quotes.
    std::vector<HelperCandidate> expected{
        {812, "/tmp/hlvr-A/job.json"},
        {816, "/tmp/my dir/hlvr-E/job.json"},
        {821, "/tmp/hlvr-J/job.json"},
    };
    EXPECT_EQ(helperCandidates(ps, 4242), expected);
    EXPECT_TRUE(helperCandidates("", 1).empty());
}

TEST(HelperScan, OnlyJobsInOurOwnWorkFolderLayoutAreTrusted)
{
    struct Row {
        const char* name;
        const char* jobPath;
        const char* controlPath;
        bool trusted;
    } rows[] = {
        {"our layout", "/tmp/hlvr-1/job.json", "/tmp/hlvr-1/control", true},
        {"control elsewhere", "/tmp/hlvr-1/job.json", "/home/anna/.bashrc", false},
        {"control in another work folder", "/tmp/hlvr-1/job.json", "/tmp/hlvr-2/control", false},
        {"not a work folder", "/tmp/stuff/job.json", "/tmp/stuff/control", false},
        {"benchmark folder", "/tmp/hlvb-1/job.json", "/tmp/hlvb-1/control", false},
        {"relative path", "hlvr-1/job.json", "hlvr-1/control", false},
        {"other file name", "/tmp/hlvr-1/myjob.json", "/tmp/hlvr-1/control", false},
    };
    for (const auto& row : rows) {
        // The rest of the job keeps its defaults, so the two paths alone decide.
        imaging::RescueJob job;
        job.controlPath = row.controlPath;
        EXPECT_EQ(isOwnJobLayout(row.jobPath, job), row.trusted) << row.name;
    }
}

}  // namespace
}  // namespace halvora::imaging_screen
