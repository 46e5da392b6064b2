/*
 * Drives the carve, mount, unmount and partitions commands of halvora-analyze as child processes
 * and checks their JSON lines and exit codes. Carve and partitions work on images built byte by
 * byte here, so the expected offsets and sizes follow from those bytes. The mount test needs root,
 * loop devices and partitioning tools, and skips without them. It has to unmount by the device
 * name the mount printed, since the loop device outlives the command.
 */
#include "SleuthKitOracle.h"
#include "TestImage.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <sstream>

using namespace halvora::analysis;
using namespace halvora::analysis::test;
using halvora::test::TempDir;

namespace {

const std::string kTool = std::string(HALVORA_BINARY_DIR) + "/tools/halvora-analyze/halvora-analyze";

std::vector<nlohmann::json> lines(const std::string& out)
{
    std::vector<nlohmann::json> parsed;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        parsed.push_back(nlohmann::json::parse(line));
    return parsed;
}

TEST(AnalyzeTool, CarvePrintsOneLinePerFindThenDone)
{
    // Ten bytes in all: the start marker, an APP0 segment whose length of 4 counts its two length
    // bytes and two data bytes, and the end marker.
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0, 0, 0xFF, 0xD9};
    // The zeros put the JPEG at 1024, a position on the 1024 grid asked for below.
    Bytes image(1024, 0);
    image = image + jpeg;
    TestImage img(image, 8192);
    auto r = halvora::test::runProcess({kTool, "carve", img.path(), (img.dir() / "out").string(), "--min", "0",
                                        "--kinds", "png,jpg", "--grid", "1024"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto out = lines(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    EXPECT_EQ(out[0]["offset"], 1024);
    EXPECT_EQ(out[0]["size"], 10);
    EXPECT_EQ(out[0]["ext"], "jpg");
    EXPECT_EQ(out[0]["kind"], "JPEG");
    // The file name is the find's number in five digits and its offset in hex: 1024 is 0x400.
    EXPECT_EQ(out[0]["path"], (img.dir() / "out" / "jpg" / "00001_400.jpg").string());
    EXPECT_EQ(out[1], (nlohmann::json{{"done", true}}));

    auto cost = halvora::test::runProcess(
        {kTool, "carve", img.path(), (img.dir() / "out3").string(), "--min", "0", "--kinds", "jpg", "--cost"});
    auto costLines = lines(cost.out);
    ASSERT_EQ(costLines.size(), 2u) << cost.out;
    // The chunk scan reads the 8 KiB image once, the JPEG walk's window once more.
    EXPECT_GE(costLines[1]["bytesRead"].get<std::int64_t>(), 8192);
    EXPECT_LE(costLines[1]["bytesRead"].get<std::int64_t>(), 2 * 8192);
    EXPECT_GE(costLines[1]["bytesExamined"].get<std::int64_t>(), 8192);

    auto onlyPng = halvora::test::runProcess(
        {kTool, "carve", img.path(), (img.dir() / "out2").string(), "--min", "0", "--kinds", "png"});
    EXPECT_EQ(lines(onlyPng.out).size(), 1u) << "a kind not asked for is not carved";

    auto missing = halvora::test::runProcess({kTool, "carve", (img.dir() / "none").string(), "out"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(lines(missing.out).back()["error"], "The image could not be opened.");

    // Exit code 2 stands for a bad command line (no destination, an unknown kind, a grid that is
    // no number, an unknown command), 1 above for a run that failed.
    EXPECT_EQ(halvora::test::runProcess({kTool, "carve", img.path()}).exitCode, 2);
    EXPECT_EQ(halvora::test::runProcess({kTool, "carve", img.path(), "o", "--kinds", "exe"}).exitCode, 2);
    EXPECT_EQ(halvora::test::runProcess({kTool, "carve", img.path(), "o", "--grid", "x"}).exitCode, 2);
    EXPECT_EQ(halvora::test::runProcess({kTool, "nonsense"}).exitCode, 2);
}

TEST(AnalyzeTool, MountPrintsWhatWasLeftUnmounted)
{
    if (::geteuid() != 0 || !std::filesystem::exists("/dev/loop-control"))
        GTEST_SKIP() << "needs root and loop devices";
    for (const char* tool : {"losetup", "sgdisk", "mke2fs"})
        if (!halvora::test::haveProgram(tool))
            GTEST_SKIP() << tool << " is not installed";
    std::string image =
        halvora::test::fixtureImage("make-many-partitions.sh", {"20", "ext2", "no-pmbr"}, "ext2-20no-pmbr.img");
    ASSERT_FALSE(image.empty()) << halvora::test::fixtureError("ext2-20no-pmbr.img");
    auto r = halvora::test::runProcess({kTool, "mount", image});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    auto out = lines(r.out);
    ASSERT_EQ(out.size(), 1u) << r.out;
    // Of the 20 partitions asked for, 16 are mounted; one note covers the rest.
    EXPECT_EQ(out[0]["mountPoints"].size(), 16u) << r.out;
    ASSERT_EQ(out[0]["notes"].size(), 1u) << r.out;
    EXPECT_TRUE(out[0]["notes"][0].get<std::string>().starts_with("At most 16 file systems are mounted")) << r.out;
    auto detached = halvora::test::runProcess({kTool, "unmount", out[0]["device"].get<std::string>()});
    EXPECT_EQ(detached.exitCode, 0) << detached.out;
    // losetup prints nothing once no loop device is backed by the image.
    EXPECT_EQ(halvora::test::runProcess({"losetup", "--associated", image}).out, "");
}

TEST(AnalyzeTool, PartitionsPrintsFindsThenNotes)
{
    // The fields are little-endian: bytes 11 and 12 give 0x0200 = 512 bytes per sector, bytes 19
    // and 20 give 0x0800 = 2048 sectors. That makes 1 MiB in a 4 MiB image, so the size expected
    // below has to come from the boot sector and not from the image's length.
    Bytes boot(512, 0);
    boot[11] = 0x00;
    boot[12] = 0x02;
    boot[19] = 0x00;
    boot[20] = 0x08;  // 2048 sectors
    const std::string fat = "FAT16   ";
    std::copy(fat.begin(), fat.end(), boot.begin() + 54);
    boot[510] = 0x55;
    boot[511] = 0xAA;
    TestImage img(boot, 4 * 1024 * 1024);
    auto r = halvora::test::runProcess({kTool, "partitions", img.path(), "--search", "1048576", "--german"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto out = lines(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    EXPECT_EQ(out[0]["offset"], 0);
    EXPECT_EQ(out[0]["size"], 2048 * 512);
    EXPECT_EQ(out[0]["name"], "FAT16");
    EXPECT_EQ(out[0]["source"], "Suche");
    EXPECT_EQ(out[1]["note"], "Die Suche hat 1 Dateisystem(e) ohne Eintrag in einer Partitionstabelle gefunden.");

    // Without --search the same image yields just a note, as no partition table lists the file
    // system.
    auto plain = lines(halvora::test::runProcess({kTool, "partitions", img.path()}).out);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_TRUE(plain[0]["note"].get<std::string>().starts_with("No partition found."));
}

}  // namespace
