/*
 * Runs the halvora-analyze program as a child process on small disk images and checks its exit
 * code and printed JSON, one object per line. A run that gets through its image ends with a
 * summary object; the lines before it stand for one listed entry or written file each. The
 * jsonLines helper parses the output into a vector, which both tests read by position.
 */
#include "ShortChainImage.h"
#include "SleuthKitOracle.h"

#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

namespace halvora::analysis {
namespace {

const std::string kTool = std::string(HALVORA_BINARY_DIR) + "/tools/halvora-analyze/halvora-analyze";

// Empty output gives an empty vector, so the tests assert the size before they use back() or an
// index. A line that is not JSON throws and fails the test.
std::vector<nlohmann::json> jsonLines(const std::string& out)
{
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}

TEST(AnalyzeListCommandTest, ListsRecoversAndSaysWhenNothingIsThere)
{
    std::string image = test::fixtureImage("make-fat.sh", {"16"}, "fat16.img");
    ASSERT_FALSE(image.empty()) << test::fixtureError("fat16.img");

    auto list = test::runProcess({kTool, "list", image});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    auto lines = jsonLines(list.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["fileSystem"], "FAT16");
    std::size_t entries = lines.back()["entries"];
    ASSERT_GT(entries, 0u);
    for (std::size_t i = 0; i < entries; ++i) {
        // The id is the entry's line index; the recover check below uses it to look up the deleted
        // flag.
        EXPECT_EQ(lines[i]["id"], i);
        for (const char* key : {"name", "path", "size", "deleted", "modified", "note", "runs"})
            EXPECT_TRUE(lines[i].contains(key)) << key;
    }

    test::TempDir dest;
    auto recover = test::runProcess({kTool, "recover", image, dest.path().string(), "--offset", "0", "--deleted"});
    ASSERT_EQ(recover.exitCode, 0) << recover.err;
    auto written = jsonLines(recover.out);
    // One file and the summary at least: with the summary alone the loop below would check
    // nothing.
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written.back()["failed"], 0);
    EXPECT_EQ(written.back()["incomplete"], 0);
    for (std::size_t i = 0; i + 1 < written.size(); ++i) {
        std::filesystem::path to = written[i]["to"].get<std::string>();
        EXPECT_TRUE(std::filesystem::is_regular_file(to)) << to;
        auto rel = std::filesystem::relative(to, dest.path()).string();
        EXPECT_EQ(rel.rfind("Wiederhergestellt-", 0), 0u) << rel;
        EXPECT_TRUE(lines[written[i]["id"].get<std::size_t>()]["deleted"].get<bool>());
    }

    // All zeros give no file system to list, so a single error object takes the place of entries
    // and summary.
    test::writeFile(dest / "blank.img", std::string(8192, '\0'));
    auto none = test::runProcess({kTool, "list", (dest / "blank.img").string()});
    EXPECT_EQ(none.exitCode, 1);
    auto noneLines = jsonLines(none.out);
    ASSERT_EQ(noneLines.size(), 1u);
    EXPECT_TRUE(noneLines[0].contains("error"));
}

TEST(AnalyzeListCommandTest, AFileWrittenShortIsMarkedCountedAndFailsTheRun)
{
    test::TempDir work, dest;
    std::string image = test::shortChainImage(work.path());
    auto recover = test::runProcess({kTool, "recover", image, dest.path().string(), "--all"});
    EXPECT_EQ(recover.exitCode, 1) << "a file written short is no success";
    auto written = jsonLines(recover.out);
    ASSERT_EQ(written.size(), 3u) << recover.out;
    // SHORT.BIN (id 0) has one cluster of its four; DIR/WHOLE.BIN is whole.
    EXPECT_EQ(written[0]["incomplete"], true);
    EXPECT_EQ(std::filesystem::file_size(written[0]["to"].get<std::string>()), 512u);
    EXPECT_FALSE(written[1].contains("incomplete"));
    // The short file counts as incomplete and not as failed, yet the exit code is 1.
    EXPECT_EQ(written.back(), (nlohmann::json{{"failed", 0}, {"incomplete", 1}}));
}

}  // namespace
}  // namespace halvora::analysis
