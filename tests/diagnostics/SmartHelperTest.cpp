// The administrator reading: `halvora --smart <disk>` and the reader the
// window uses to start it.
#include "diagnostics/FakeSmartctl.h"
#include "diagnostics/ReportFixtures.h"
#include "diagnostics/SmartHelper.h"
#include "platform/LoopDevice.h"
#include "support/FakeSysfs.h"
#include "support/RunProcess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace halvora::diagnostics {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A whole disk of this machine that smartctl may be asked about.
std::optional<std::string> someRealDisk()
{
    // With an error code, a missing /sys/block ends as an empty list and so as no disk, instead of
    // an exception.
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("/sys/block", ec))
        names.push_back(entry.path().filename().string());
    // The order of a directory is unspecified; sorting makes repeated runs pick the same disk,
    // such as loop0 before sda.
    std::sort(names.begin(), names.end());
    if (names.empty())
        return std::nullopt;
    return names.front();
}

// One fake tool serves all the names, so its log shows at the end whether any refused name got as
// far as starting it.
TEST(SmartHelper, RefusesEverythingButAWholeDiskOfSysfs)
{
    test::FakeSysfs sys;
    const std::string disk = sys.usbDisk();
    FakeSmartctl tool({{"none", fixtureText("nvme.json")}});
    // The list mixes paths, dot entries, an empty name, a path that leads back to the disk itself
    // and a word smartctl would take as an option.
    const std::string refused[] = {
        "sdzy1", "/dev/sdzy", "../block/sdzy", "block/sdzy", ".", "..", "", "sdzz", "sdzy/../sdzy", "-d",
    };
    for (const std::string& name : refused)
        EXPECT_FALSE(smartHelperAnswer(name, sys.root(), {tool.path()})) << name;
    EXPECT_TRUE(tool.calls().empty()) << "smartctl never started for a refused name";

    // The fake answers the first call, made without -d, and the log must hold that call alone: no
    // further device types are tried after an answer.
    EXPECT_EQ(smartHelperAnswer(disk, sys.root(), {tool.path()}), fixtureText("nvme.json"));
    EXPECT_EQ(tool.calls(), (std::vector<std::string>{"-a -j /dev/sdzy"}));
}

TEST(SmartHelper, RunsTheSixTriesForARealDisk)
{
    auto disk = someRealDisk();
    if (!disk)
        GTEST_SKIP() << "no disk in /sys/block";
    // The text given without -d is not taken as the answer, so the tries go on. Types in between
    // print nothing, and the sixth call, with -d sat, gives the text that is returned.
    FakeSmartctl answersAsSat({{"none", fixtureText("usb-no-type.json")}, {"sat", fixtureText("usb-sat.json")}});
    EXPECT_EQ(smartHelperAnswer(*disk, "/sys", {answersAsSat.path()}), fixtureText("usb-sat.json"));
    ASSERT_EQ(answersAsSat.calls().size(), 6u);
    EXPECT_EQ(answersAsSat.calls().back(), "-a -j -d sat /dev/" + *disk);

    // Here no try gives a usable answer: the one text there is doesn't count, so all six calls are
    // used up before the result is empty.
    FakeSmartctl neverAnswers({{"none", fixtureText("cannot-open.json")}});
    EXPECT_FALSE(smartHelperAnswer(*disk, "/sys", {neverAnswers.path()}));
    EXPECT_EQ(neverAnswers.calls().size(), 6u);
    // Without smartctl there is nothing to run.
    EXPECT_FALSE(smartHelperAnswer(*disk, "/sys", {}));
}

TEST(SmartHelper, ModeOfTheApplicationPrintsOnlyAnAnswer)
{
    std::vector<std::string> refused = {"nosuchdisk", "/dev/sda", "../block/loop0", ".", ".."};
    // As root, a real partition: a loop device with one MBR partition.
    test::TempDir dir;
    // Declared after dir, so it is destroyed before the folder with its image, and outside the if,
    // so it lives through the runs below.
    std::optional<platform::LoopDevice> loop;
    if (::geteuid() == 0 && test::haveProgram("sfdisk") && test::haveProgram("losetup")) {
        // The image has 4 MiB. The partition starts at sector 2048, which is 1 MiB in with sectors
        // of 512 bytes, and so has room behind it.
        test::writeFile(dir / "disk.img", std::string(4 << 20, '\0'));
        auto made = test::runProcess(
            {"sh", "-c", "printf 'start=2048, type=83\\n' | sfdisk -q " + (dir / "disk.img").string()});
        std::string error;
        platform::LoopOptions options;
        options.partScan = true;
        if (made.exitCode == 0)
            loop = platform::LoopDevice::attach((dir / "disk.img").string(), options, error);
        // Some kernels here make no partition nodes for loop devices.
        if (loop)
            for (const std::string& node : loop->partitionNodes())
                refused.push_back(node.substr(node.rfind('/') + 1));
    }
    auto disk = someRealDisk();
    if (disk) {
        refused.push_back(*disk + "1");
        refused.push_back("/dev/" + *disk);
    }
    // Runs the built program as a process of its own, because the exit code and standard output
    // are what its caller gets to see. A refusal must show in both: code 1 and no output at all.
    for (const std::string& name : refused) {
        auto r = test::runProcess({HALVORA_EXE, "--smart", name}, std::chrono::seconds(60));
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_EQ(r.out, "") << name;
    }
    if (!disk)
        return;
    // This machine's own answer decides which of the two it is; either way
    // nothing but a SMART answer reaches standard output.
    auto r = test::runProcess({HALVORA_EXE, "--smart", *disk}, std::chrono::seconds(300));
    if (r.exitCode == 0) {
        // With exceptions turned off, text that is no JSON gives a discarded value; is_object is
        // then false, and the check fails with the output shown.
        json answer = json::parse(r.out, nullptr, false);
        EXPECT_TRUE(answer.is_object() && (answer.contains("smart_status") || answer.contains("ata_smart_attributes") ||
                                           answer.contains("nvme_smart_health_information_log")))
            << r.out;
    } else {
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
    }
}

// Each row swaps the program for a script, so the reader's handling of output and exit code is
// tested without a drive.
TEST(SmartHelper, ReaderTakesTheAnswerOnlyFromASuccessfulEnd)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "as a user the reader goes through the password prompt";
    struct Row {
        const char* name;
        const char* script;
        std::optional<std::string> expected;
    };
    // The first two scripts print the same text and differ only in the exit code, so the second
    // shows that output alone isn't enough. The third shows the reverse: success with nothing
    // printed is no answer either.
    const Row rows[] = {
        {"answer and success", "printf '{\"smart_status\": {}}'; exit 0", "{\"smart_status\": {}}"},
        {"answer but failure", "printf '{\"smart_status\": {}}'; exit 1", std::nullopt},
        {"success without answer", "exit 0", std::nullopt},
        {"dismissed prompt", "exit 126", std::nullopt},
    };
    for (const Row& row : rows) {
        test::TempDir dir;
        const fs::path exe = dir / "halvora";
        // The first script line ends with 3 unless the arguments are --smart sdzy, so the first
        // row also proves the command line the reader builds.
        test::writeFile(
            exe, std::string("#!/bin/sh\n[ \"$1\" = --smart ] && [ \"$2\" = sdzy ] || exit 3\n") + row.script + "\n");
        ::chmod(exe.c_str(), 0755);
        EXPECT_EQ(smartHelperReader(exe.string())("sdzy"), row.expected) << row.name;
    }
    // Runs the real program once through the reader; its refusal of an unknown disk has to arrive
    // as an empty result.
    EXPECT_FALSE(smartHelperReader(HALVORA_EXE)("nosuchdisk"));
}

}  // namespace
}  // namespace halvora::diagnostics
