// tools/halvora-diagnose: the report of a real disk as text and as JSON.
#include "support/RunProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace halvora::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The tests start the built program from the build tree, so it has to be built before they run.
const std::string kTool = std::string(HALVORA_BINARY_DIR) + "/tools/halvora-diagnose/halvora-diagnose";

// Directory order is unspecified, so sorting makes repeated runs pick the same disk. No name is
// filtered out: with "loop0" and "sda" present, "loop0" is chosen. The error code turns an
// unreadable /sys/block into an empty list, and so into nullopt, instead of an exception.
std::optional<std::string> firstDisk()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/sys/block", ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    if (names.empty())
        return std::nullopt;
    return names.front();
}

// Expects the English report, since it looks for English titles and keys. Text that did not parse
// arrives as a discarded value and stops at the first ASSERT, which ends this helper but not the
// calling test.
void expectReportShape(const json& report, const std::string& disk)
{
    ASSERT_TRUE(report.is_object());
    for (const char* key : {"summary", "sections", "notes"})
        EXPECT_TRUE(report[key].is_array()) << key;
    EXPECT_TRUE(report["smartValuesRead"].is_boolean());
    EXPECT_TRUE(report["smartctlPath"].is_null() || report["smartctlPath"].is_string());
    bool driveSection = false;
    for (const json& section : report["sections"]) {
        ASSERT_TRUE(section["title"].is_string());
        for (const json& row : section["rows"]) {
            EXPECT_TRUE(row["key"].is_string());
            EXPECT_TRUE(row["value"].is_string());
            EXPECT_TRUE(row["level"].is_number_integer() && row["level"] >= 0 && row["level"] <= 3);
            // The flag stays false unless the drive section has a "Device node" row, and it takes
            // the result of comparing that row with the disk asked for.
            if (section["title"] == "Drive (Linux)" && row["key"] == "Device node")
                driveSection = row["value"] == "/dev/" + disk;
        }
    }
    EXPECT_TRUE(driveSection) << report.dump(2);
}

TEST(DiagnoseTool, ReportOfThisMachinesDiskAsTextAndJson)
{
    auto disk = firstDisk();
    if (!disk)
        GTEST_SKIP() << "no disk in /sys/block";
    auto text = runProcess({kTool, "report", *disk});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("Drive (Linux)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  Device node: /dev/" + *disk + "\n"), std::string::npos) << text.out;

    auto german = runProcess({kTool, "report", *disk, "--german", "--json"});
    ASSERT_EQ(german.exitCode, 0) << german.err;
    // The false argument makes a parse error yield a discarded value instead of throwing, so the
    // next line can fail with the tool's output in its message.
    json report = json::parse(german.out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << german.out;
    bool germanTitle = false;
    for (const json& section : report["sections"])
        germanTitle = germanTitle || section["title"] == "Laufwerk (Linux)";
    EXPECT_TRUE(germanTitle) << german.out;

    auto plain = runProcess({kTool, "report", *disk, "--json"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    expectReportShape(json::parse(plain.out, nullptr, false), *disk);
}

TEST(DiagnoseTool, AdministratorReadingAnswersOrSaysWhy)
{
    // Root only: for other users the tool would stop at a password prompt.
    if (::geteuid() != 0)
        GTEST_SKIP() << "as a user the administrator reading asks for a password";
    auto disk = firstDisk();
    if (!disk)
        GTEST_SKIP() << "no disk in /sys/block";
    auto r = runProcess({kTool, "report", *disk, "--admin", "--json"}, std::chrono::seconds(300));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    json report = json::parse(r.out, nullptr, false);
    expectReportShape(report, *disk);
    // Whether SMART values can be read depends on the machine, so both outcomes pass. If smartctl
    // exists but gave nothing, the administrator note must be the sole entry, without the hint
    // meant for ordinary users.
    if (report["smartctlPath"].is_string() && !report["smartValuesRead"].get<bool>()) {
        EXPECT_EQ(report["notes"], json::array({"Even with administrator rights smartctl could not read any SMART "
                                                "values."}));
    }
}

TEST(DiagnoseTool, WrongUseSaysHow)
{
    // The four cases are no command, no device, an unknown command and an unknown option. Each
    // must end with exit code 2 and print the usage on the error stream, keeping it apart from
    // report output.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{kTool}, {kTool, "report"}, {kTool, "list", "sda"}, {kTool, "report", "sda", "-x"}}) {
        auto r = runProcess(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("usage: halvora-diagnose report DEVICE"), std::string::npos);
    }
}

}  // namespace
}  // namespace halvora::test
