/*
 * Checks how a smartctl program is found, how its JSON answers are judged, and how device types
 * are tried in turn until one answer holds SMART values. The run tests script a FakeSmartctl with
 * one answer per device type, hand its path to runSmartctl, then compare the result with the calls
 * the fake recorded. An answer with values ends the tries and leaves no notes; without one, the
 * messages gathered on the way become the notes.
 */
#include "diagnostics/FakeSmartctl.h"
#include "diagnostics/ReportFixtures.h"
#include "diagnostics/Smartctl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace halvora::diagnostics {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

TEST(FindSmartctl, FirstExecutableFileInOrder)
{
    EXPECT_EQ(defaultSmartctlPlaces(),
              (std::vector<std::string>{"/usr/local/sbin/smartctl", "/usr/local/bin/smartctl", "/usr/sbin/smartctl",
                                        "/usr/bin/smartctl", "/sbin/smartctl"}));
    // What lies at a candidate path. A folder normally carries execute bits too, so a test of
    // permissions alone would accept it.
    enum class Kind { Missing, Executable, Plain, Folder };
    struct Row {
        const char* name;
        Kind first, second;
        int expected;  // index of the place found, -1 for none
    };
    const Row rows[] = {
        {"both executable: the first", Kind::Executable, Kind::Executable, 0},
        {"not executable is passed over", Kind::Plain, Kind::Executable, 1},
        {"a folder is passed over", Kind::Folder, Kind::Executable, 1},
        {"missing is passed over", Kind::Missing, Kind::Executable, 1},
        {"none", Kind::Plain, Kind::Missing, -1},
    };
    for (const Row& row : rows) {
        test::TempDir dir;
        std::vector<std::string> places;
        const std::pair<const char*, Kind> tries[] = {{"first", row.first}, {"second", row.second}};
        for (const auto& [folder, kind] : tries) {
            fs::path at = dir / folder / "smartctl";
            // The parent is created even for Missing, so only the last path component is absent
            // there.
            fs::create_directories(at.parent_path());
            if (kind == Kind::Folder)
                fs::create_directory(at);
            if (kind == Kind::Executable || kind == Kind::Plain) {
                test::writeFile(at, "#!/bin/sh\n");
                ::chmod(at.c_str(), kind == Kind::Executable ? 0755 : 0644);
            }
            places.push_back(at.string());
        }
        auto found = findSmartctl(places);
        // Handled apart because -1 cast to size_t would index far outside places.
        if (row.expected < 0)
            EXPECT_FALSE(found) << row.name;
        else
            EXPECT_EQ(found, places[static_cast<std::size_t>(row.expected)]) << row.name;
    }
}

TEST(HasSmartValues, AnyOfTheThreeKeys)
{
    struct Row {
        const char* answer;
        bool expected;
    };
    // Only the presence of a key at the top level counts: null and 1 are enough as values, while a
    // nested key or one inside a list is not.
    const Row rows[] = {
        {R"({"nvme_smart_health_information_log": {}})", true},
        {R"({"ata_smart_attributes": null})", true},
        {R"({"smart_status": 1})", true},
        {R"({"smartctl": {"messages": []}})", false},
        {R"({"device": {"smart_status": {}}})", false},
        {R"([{"smart_status": {}}])", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(hasSmartValues(json::parse(row.answer)), row.expected) << row.answer;
}

// Builds an answer that carries messages but no SMART values, so a run notes the texts and goes on
// to the next type.
std::string messagesAnswer(const std::vector<std::string>& messages)
{
    json list = json::array();
    for (const auto& m : messages)
        list.push_back({{"string", m}, {"severity", "error"}});
    return json{{"smartctl", {{"messages", list}}}}.dump();
}

TEST(RunSmartctl, StopsAtTheFirstAnswerWithSmartValues)
{
    // "none" answers the call without -d, as the first recorded call shows. The sat answer would
    // also do, but must never be asked for.
    FakeSmartctl tool({
        {"none", messagesAnswer({"A", "B"})},
        {"nvme", messagesAnswer({"A"})},
        {"sntjmicron", "not json at all"},
        {"sntasmedia", fixtureText("nvme.json")},
        {"sat", fixtureText("usb-sat.json")},
    });
    SmartctlRun run = runSmartctl(tool.path(), "sdzy");
    ASSERT_TRUE(run.answer);
    EXPECT_EQ((*run.answer)["model_name"], "Example NVMe SSD 1TB");
    // The text is kept exactly as the tool printed it, next to the parsed form.
    EXPECT_EQ(run.answerText, fixtureText("nvme.json"));
    EXPECT_TRUE(run.notes.empty()) << "notes of earlier tries are dropped";
    EXPECT_EQ(tool.calls(),
              (std::vector<std::string>{"-a -j /dev/sdzy", "-a -j -d nvme /dev/sdzy", "-a -j -d sntjmicron /dev/sdzy",
                                        "-a -j -d sntasmedia /dev/sdzy"}));
}

TEST(RunSmartctl, UsbBridgeThatAnswersOnlyAsSat)
{
    FakeSmartctl tool({
        {"none", fixtureText("usb-no-type.json")},
        {"nvme", fixtureText("usb-nvme-refused.json")},
        {"sat", fixtureText("usb-sat.json")},
    });
    SmartctlRun run = runSmartctl(tool.path(), "sdb");
    ASSERT_TRUE(run.answer);
    EXPECT_EQ((*run.answer)["model_name"], "Example SATA SSD 500GB");
    EXPECT_TRUE(run.notes.empty());
    // One call without a type and five with one; sat comes last, so every earlier try has to fail
    // first.
    EXPECT_EQ(tool.calls().size(), 6u);
    EXPECT_EQ(tool.calls().back(), "-a -j -d sat /dev/sdb");
}

TEST(RunSmartctl, NoAnswerGivesEachMessageOnce)
{
    // The sntrealtek messages are malformed in three ways: a number as text, no text, and no
    // object. None of them may add a note or stop the run.
    FakeSmartctl tool({
        {"none", fixtureText("usb-no-type.json")},
        {"nvme", fixtureText("usb-nvme-refused.json")},
        {"sntrealtek", R"({"smartctl": {"messages": [{"string": 5}, {"severity": "error"}, "loose"]}})"},
        {"sat", fixtureText("cannot-open.json")},
    });
    SmartctlRun run = runSmartctl(tool.path(), "sdb");
    EXPECT_FALSE(run.answer);
    // Notes stand in the order in which they first turned up, across all tries.
    EXPECT_EQ(run.notes, (std::vector<std::string>{
                             "/dev/sdb: Unknown USB bridge [0x152d:0x0583 (0x20a)]",
                             "Please specify device type with the -d option.",
                             "Read NVMe Identify Controller failed: scsi error unsupported field in scsi command",
                             "Smartctl open device: /dev/vda [SAT] failed: Operation not permitted",
                         }));
    EXPECT_EQ(tool.calls().size(), 6u);
}

TEST(RunSmartctl, SpentBudgetStartsNoFurtherTry)
{
    FakeSmartctl tool({{"none", messagesAnswer({"A"})}});
    // With 0 ms the budget is used up before the first try, so even the call without a type is not
    // made.
    SmartctlRun run = runSmartctl(tool.path(), "sdb", std::chrono::milliseconds(0));
    EXPECT_FALSE(run.answer);
    EXPECT_TRUE(tool.calls().empty());
}

}  // namespace
}  // namespace halvora::diagnostics
