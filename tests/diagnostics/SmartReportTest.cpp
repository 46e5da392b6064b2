/*
 * Tests how a smartctl JSON answer becomes the summary and sections of a DriveReport. The first
 * tests cover the parts one by one: number texts, the levels at their limits, and the reading of
 * counts from JSON. The later ones run applySmartctl on whole fixtures and on small odd answers,
 * and compare titles and rows in their exact order. Each call gets a new report, so no rows carry
 * over from one answer to the next.
 */
#include "diagnostics/ReportFixtures.h"
#include "diagnostics/SmartReport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace halvora::diagnostics {
namespace {

using nlohmann::json;

// Makes a count as it looks when the number fits into 64 bits: the text is its plain decimal form
// and the saturated mark is off.
ReportCount count(std::uint64_t n)
{
    return ReportCount{n, std::to_string(n), false};
}

TEST(SmartFormatters, HoursDataUnitsAndSuffixes)
{
    // A count too large for 64 bits: value is held at the maximum, text keeps the digits of 2^70,
    // and the mark says that value is not exact.
    const ReportCount beyond{std::numeric_limits<std::uint64_t>::max(), "1180591620717411303424", true};
    struct Row {
        const char* name;
        std::string actual;
        std::string expected;
    };
    // Days are whole days: 47 / 24 gives 1 and 23 / 24 gives 0. A data unit is 512000 bytes, so
    // 31337420 units are 16044759040000 bytes, shown as 16.04 TB. For 2^60 units the product no
    // longer fits into 64 bits, so the size stops at 9.22 EB, in line with 2^63 - 1 bytes, while
    // the brackets still show the full count.
    const Row rows[] = {
        {"47 hours", hoursText(count(47), false), "47 h (1 days)"},
        {"23 hours", hoursText(count(23), false), "23 h (0 days)"},
        {"47 hours German", hoursText(count(47), true), "47 h (1 Tage)"},
        {"hours beyond 64 bits give no day count", hoursText(beyond, false), "1180591620717411303424 h"},
        {"one data unit", dataUnitsText(count(1), false), "512 KB (1 units)"},
        {"one data unit German", dataUnitsText(count(1), true), "512 KB (1 Einheiten)"},
        {"data written of the NVMe fixture", dataUnitsText(count(31337420), false), "16.04 TB (31337420 units)"},
        {"2^60 units saturate", dataUnitsText(count(1ull << 60), false), "9.22 EB (1152921504606846976 units)"},
        {"largest 64-bit count saturates", dataUnitsText(count(std::numeric_limits<std::uint64_t>::max()), false),
         "9.22 EB (18446744073709551615 units)"},
        {"beyond 64 bits shows smartctl's own digits", dataUnitsText(beyond, false),
         "9.22 EB (1180591620717411303424 units)"},
        {"suffix", numberWithSuffix(count(41), " °C"), "41 °C"},
    };
    // The actual texts were already made while the table was built; this loop only compares them.
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.name;
}

TEST(SmartLevels, EveryRuleAtItsThresholds)
{
    using Rule = std::function<Level(const ReportCount&)>;
    struct Row {
        const char* rule;
        Rule apply;
        std::uint64_t n;
        Level expected;
    };
    // Storing the rules as one std::function type lets a single table hold all six of them.
    const Rule temperature = temperatureLevel, spare = spareLevel, wear = wearLevel, red = redUnlessZero,
               orange = orangeUnlessZero, above100 = orangeAbove100;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // The values sit on both sides of each limit. Temperature turns at 70 and 80 and wear at 80
    // and 100, with the limit itself already in the worse level. Spare runs the other way: 10 is
    // still Critical and 30 still Attention. orangeAbove100 differs from the other rules in that a
    // low count is Neutral, not Good.
    const Row rows[] = {
        {"temperature", temperature, 0, Level::Good},
        {"temperature", temperature, 69, Level::Good},
        {"temperature", temperature, 70, Level::Attention},
        {"temperature", temperature, 79, Level::Attention},
        {"temperature", temperature, 80, Level::Critical},
        {"temperature", temperature, kMax, Level::Critical},
        {"spare", spare, 0, Level::Critical},
        {"spare", spare, 10, Level::Critical},
        {"spare", spare, 11, Level::Attention},
        {"spare", spare, 30, Level::Attention},
        {"spare", spare, 31, Level::Good},
        {"spare", spare, 100, Level::Good},
        {"wear", wear, 0, Level::Good},
        {"wear", wear, 79, Level::Good},
        {"wear", wear, 80, Level::Attention},
        {"wear", wear, 99, Level::Attention},
        {"wear", wear, 100, Level::Critical},
        {"wear", wear, 120, Level::Critical},
        {"redUnlessZero", red, 0, Level::Good},
        {"redUnlessZero", red, 1, Level::Critical},
        {"redUnlessZero", red, kMax, Level::Critical},
        {"orangeUnlessZero", orange, 0, Level::Good},
        {"orangeUnlessZero", orange, 5, Level::Attention},
        {"orangeAbove100", above100, 0, Level::Neutral},
        {"orangeAbove100", above100, 100, Level::Neutral},
        {"orangeAbove100", above100, 101, Level::Attention},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.apply(count(row.n)), row.expected) << row.rule << " " << row.n;

    struct AtaRow {
        std::uint64_t value, threshold;
        Level expected;
    };
    // A threshold of 0 can't be reached, so {0, 0} stays Neutral. With any other threshold a value
    // at or below it is Critical: {5, 5} is, {6, 5} is not. There is no Good here, since a value
    // above its threshold is only Neutral.
    const AtaRow ataRows[] = {
        {0, 0, Level::Neutral}, {5, 0, Level::Neutral},    {5, 5, Level::Critical},   {4, 5, Level::Critical},
        {6, 5, Level::Neutral}, {0, 140, Level::Critical}, {200, 51, Level::Neutral}, {kMax, kMax, Level::Critical},
    };
    for (const AtaRow& row : ataRows)
        EXPECT_EQ(ataAttributeLevel(row.value, row.threshold), row.expected) << row.value << " vs " << row.threshold;

    struct VerdictRow {
        const char* answer;
        std::vector<ShownRow> summary;
    };
    // Only a JSON boolean counts as a verdict. The number 0 must not be read as false, as that
    // would report a failing drive from a malformed answer.
    const VerdictRow verdicts[] = {
        {R"({"smart_status": {"passed": true}})", {{"Overall SMART health", "OK (PASSED)", Level::Good}}},
        {R"({"smart_status": {"passed": false}})", {{"Overall SMART health", "FAILING (FAILED)", Level::Critical}}},
        {R"({"smart_status": {"passed": 0}})", {}},
        {R"({"smart_status": {}})", {}},
    };
    for (const VerdictRow& row : verdicts) {
        DriveReport report;
        applySmartctl(json::parse(row.answer), report, false);
        EXPECT_EQ(shown(report.summary), row.summary) << row.answer;
    }
}

// Covers how readCount turns a JSON member into a count: negative numbers and other kinds give
// nothing, and numbers that are too large stop at the maximum instead of wrapping to a small one.
TEST(SmartCounts, HostileNumbersNeverWrap)
{
    struct Row {
        const char* name;
        const char* parent;
        std::optional<std::uint64_t> value;
        std::string text;
        bool saturated;
    };
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // The sign is checked before the fraction is cut off; otherwise -0.5 would become a believable
    // 0. 2^64 is one more than fits, so it saturates, while 2^64 - 1 is still exact. The digits in
    // n_s are preferred for a large number, but only if they are all digits: "12x" is passed over
    // and the number's own form, 1e+30, is shown.
    const Row rows[] = {
        {"plain", R"({"n": 41})", 41, "41", false},
        {"largest unsigned", R"({"n": 18446744073709551615})", kMax, "18446744073709551615", false},
        {"boolean counts 1", R"({"n": true})", 1, "1", false},
        {"fraction loses its fractional part", R"({"n": 36.6})", 36, "36", false},
        {"negative is left out", R"({"n": -5})", std::nullopt, "", false},
        {"negative fraction is left out", R"({"n": -0.5})", std::nullopt, "", false},
        {"2^64 saturates", R"({"n": 18446744073709551616})", kMax, "18446744073709551616", true},
        {"beyond 64 bits with smartctl's exact digits",
         R"({"n": 1180591620717411303424, "n_s": "1180591620717411303424"})", kMax, "1180591620717411303424", true},
        {"exact digits that are not digits are not shown", R"({"n": 1e30, "n_s": "12x"})", kMax, "1e+30", true},
        {"text is no number", R"({"n": "41"})", std::nullopt, "", false},
        {"absent", R"({"m": 1})", std::nullopt, "", false},
        {"null", R"({"n": null})", std::nullopt, "", false},
    };
    for (const Row& row : rows) {
        auto c = readCount(json::parse(row.parent), "n");
        // An ASSERT, because the lines below read both optionals. It ends the whole test, so rows
        // after a failing one are not checked.
        ASSERT_EQ(c.has_value(), row.value.has_value()) << row.name;
        // Both sides are empty here, as the check above has shown, so there is nothing left to
        // compare.
        if (!c)
            continue;
        EXPECT_EQ(c->value, *row.value) << row.name;
        EXPECT_EQ(c->text, row.text) << row.name;
        EXPECT_EQ(c->saturated, row.saturated) << row.name;
    }
}

// Follows one complete NVMe answer through all the parts of the report, with order and levels
// included.
TEST(ApplySmartctl, NvmeDrive)
{
    DriveReport report;
    applySmartctl(fixture("nvme.json"), report, false);
    EXPECT_TRUE(report.smartValuesRead);
    EXPECT_EQ(titles(report), (std::vector<std::string>{"Device (smartctl)", "Health and wear", "NVMe error log"}));
    // The summary mixes values from the top level of the answer with rows taken from the health
    // section. The hours are 5301 / 24 = 220 whole days. Comparing whole vectors also catches a
    // row that is extra, doubled or out of place.
    const std::vector<ShownRow> summary = {
        {"Model", "Example NVMe SSD 1TB", Level::Neutral},
        {"Overall SMART health", "OK (PASSED)", Level::Good},
        {"Firmware", "1B2QEXM7", Level::Neutral},
        {"Capacity", "1 TB", Level::Neutral},
        {"Temperature", "41 °C", Level::Good},
        {"Power-on hours", "5301 h (220 days)", Level::Neutral},
        {"Wear (life used)", "3 %", Level::Good},
        {"Available spare", "100 %", Level::Good},
        {"Data written", "16.04 TB (31337420 units)", Level::Neutral},
        {"Unsafe shutdowns", "123", Level::Attention},
        {"Media and data integrity errors", "0", Level::Good},
    };
    EXPECT_EQ(shown(report.summary), summary);
    // The spare threshold is Neutral although 10 would be Critical as a spare value: it is a limit
    // reported by the drive, not a state. Data read is 22741823 * 512000 bytes, or 11.64 TB. The
    // two sensors share one row.
    const std::vector<ShownRow> health = {
        {"Critical warning (bit field)", "0", Level::Good},
        {"Temperature", "41 °C", Level::Good},
        {"Available spare", "100 %", Level::Good},
        {"Available spare threshold", "10 %", Level::Neutral},
        {"Wear (life used)", "3 %", Level::Good},
        {"Data read", "11.64 TB (22741823 units)", Level::Neutral},
        {"Data written", "16.04 TB (31337420 units)", Level::Neutral},
        {"Host read commands", "289468219", Level::Neutral},
        {"Host write commands", "414290563", Level::Neutral},
        {"Controller busy time", "1408 min", Level::Neutral},
        {"Power cycles", "1234", Level::Neutral},
        {"Power-on hours", "5301 h (220 days)", Level::Neutral},
        {"Unsafe shutdowns", "123", Level::Attention},
        {"Media and data integrity errors", "0", Level::Good},
        {"Error log entries", "2", Level::Attention},
        {"Time above warning temperature", "0 min", Level::Good},
        {"Time above critical temperature", "0 min", Level::Good},
        {"Temperature sensors", "41 / 38 °C", Level::Neutral},
    };
    EXPECT_EQ(shown(sectionTitled(report, "Health and wear")->rows), health);
    // The table of the error log isn't listed entry by entry; its length becomes the last row, and
    // a length above 0 calls for attention.
    const std::vector<ShownRow> errorLog = {
        {"read", "16", Level::Neutral},
        {"size", "64", Level::Neutral},
        {"unread", "0", Level::Neutral},
        {"Entries in the table", "2", Level::Attention},
    };
    EXPECT_EQ(shown(sectionTitled(report, "NVMe error log")->rows), errorLog);
    // The copies in the summary are the health rows themselves.
    EXPECT_EQ(report.summary[6].id, sectionTitled(report, "Health and wear")->rows[4].id);
}

// The device section is a general listing of the answer, so this test checks both that keys shown
// elsewhere stay out and that the remaining ones are present.
TEST(ApplySmartctl, DeviceSectionLeavesOutWhatOthersShow)
{
    DriveReport report;
    applySmartctl(fixture("nvme.json"), report, false);
    const auto rows = shown(report.sections.front().rows);
    std::vector<std::string> keys;
    for (const ShownRow& row : rows)
        keys.push_back(row.key);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << "one level: sorted labels";
    // Comparing only the start of a label also covers nested keys, whose labels begin with the
    // name of their parent.
    for (const ShownRow& row : rows)
        for (const char* left : {"smartctl", "json format", "local time", "nvme smart health", "temperature",
                                 "power cycle count", "power on time", "nvme error information", "nvme namespaces"})
            EXPECT_FALSE(row.key.starts_with(left)) << row.key;
    const ShownRow expected[] = {
        {"device \u203A info name", "/dev/nvme0n1", Level::Neutral},
        {"model name", "Example NVMe SSD 1TB", Level::Neutral},
        {"smart status \u203A passed", "Yes", Level::Neutral},
        {"user capacity \u203A bytes", "1000204886016", Level::Neutral},
    };
    // Searches for the whole row, so a right label with a wrong value or level also fails.
    for (const ShownRow& row : expected)
        EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row;
}

// Uses an answer of the other drive kind, where an attribute table takes the place of the NVMe
// logs.
TEST(ApplySmartctl, SataDriveWithOneFailingAttribute)
{
    DriveReport report;
    applySmartctl(fixture("sata-failing.json"), report, false);
    EXPECT_EQ(titles(report),
              (std::vector<std::string>{"Device (smartctl)", "Health and wear", "SMART attributes (SATA)"}));
    // The hours come with days here, 28051 / 24 = 1168, while the health section below shows the
    // same count without them.
    const std::vector<ShownRow> summary = {
        {"Model", "EXAMPLE HD2000", Level::Neutral}, {"Overall SMART health", "FAILING (FAILED)", Level::Critical},
        {"Firmware", "CC43", Level::Neutral},        {"Capacity", "2 TB", Level::Neutral},
        {"Temperature", "37 °C", Level::Good},       {"Power-on hours", "28051 h (1168 days)", Level::Neutral},
    };
    EXPECT_EQ(shown(report.summary), summary);
    const std::vector<ShownRow> health = {
        {"Power cycles", "1620", Level::Neutral},
        {"Power-on hours", "28051 h", Level::Neutral},
    };
    EXPECT_EQ(shown(sectionTitled(report, "Health and wear")->rows), health);
    // Only value and threshold decide the level. Attribute 5 is Critical because 5 is below 140.
    // Attribute 197 stays Neutral in spite of its raw count of 12, because its threshold is 0.
    const std::vector<ShownRow> attributes = {
        {"1 Raw Read Error Rate", "value 200 · worst 200 · threshold 51 · raw 0", Level::Neutral},
        {"5 Reallocated Sector Ct", "value 5 · worst 5 · threshold 140 · raw 3016", Level::Critical},
        {"9 Power On Hours", "value 62 · worst 62 · threshold 0 · raw 28051", Level::Neutral},
        {"194 Temperature Celsius", "value 113 · worst 98 · threshold 0 · raw 37", Level::Neutral},
        {"197 Current Pending Sector", "value 200 · worst 200 · threshold 0 · raw 12", Level::Neutral},
    };
    EXPECT_EQ(shown(sectionTitled(report, "SMART attributes (SATA)")->rows), attributes);
    // The attributes have a section of their own, so their raw keys must not appear again in the
    // device section.
    for (const InfoRow& row : report.sections.front().rows)
        EXPECT_FALSE(row.key.starts_with("ata smart") || row.key.starts_with("ata sct")) << row.key;
}

// The German flag has to reach titles, labels and values alike. The fixtures are the same as in
// the English tests, so the rows keep their places and can be picked by index.
TEST(ApplySmartctl, GermanLabels)
{
    DriveReport report;
    applySmartctl(fixture("nvme.json"), report, true);
    EXPECT_EQ(titles(report),
              (std::vector<std::string>{"Gerät (smartctl)", "Gesundheit und Verschleiß", "NVMe-Fehlerprotokoll"}));
    std::vector<std::string> keys;
    for (const InfoRow& row : report.summary)
        keys.push_back(row.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Modell", "SMART-Gesamtzustand", "Firmware", "Kapazität", "Temperatur",
                                              "Betriebsstunden", "Verschleiß (verbrauchte Lebensdauer)",
                                              "Ersatzspeicher verfügbar", "Geschriebene Datenmenge",
                                              "Unsichere Abschaltungen", "Medien- und Datenintegritätsfehler"}));
    EXPECT_EQ(report.summary[1].value, "In Ordnung (PASSED)");
    EXPECT_EQ(report.summary[5].value, "5301 h (220 Tage)");
    // German also changes the number itself: the decimal sign is a comma. The count of units in
    // brackets has no grouping in either language.
    EXPECT_EQ(report.summary[8].value, "16,04 TB (31337420 Einheiten)");
    EXPECT_EQ(sectionTitled(report, "NVMe-Fehlerprotokoll")->rows.back().key, "Einträge in der Tabelle");

    DriveReport sata;
    applySmartctl(fixture("sata-failing.json"), sata, true);
    EXPECT_EQ(sata.summary[1].value, "FEHLERHAFT (FAILED)");
    // Index 1 is attribute 5, the failing one; the four words around its numbers are translated,
    // the numbers are not.
    EXPECT_EQ(sectionTitled(sata, "SMART-Attribute (SATA)")->rows[1].value,
              "Wert 5 · schlechtester 5 · Schwelle 140 · Rohwert 3016");
}

// Hours can stand in two places of an NVMe answer. The test first makes sure they aren't shown
// twice, then removes the preferred source and expects the other to step in.
TEST(ApplySmartctl, PowerOnHoursOfTheHealthLogOnlyWhenTheTopLevelHasNone)
{
    json answer = fixture("nvme.json");
    DriveReport with;
    applySmartctl(answer, with, false);
    int count = 0;
    // Adds the result of the comparison, 1 for a match and 0 otherwise, so a doubled row would
    // give 2.
    for (const InfoRow& row : with.summary)
        count += row.key == "Power-on hours";
    EXPECT_EQ(count, 1);

    // Removes the top-level hours only; the health log in the same answer keeps its own.
    answer.erase("power_on_time");
    DriveReport without;
    applySmartctl(answer, without, false);
    // The replacement is the last summary row instead of the sixth, and has no day count, as it is
    // a copy of the health row.
    EXPECT_EQ(shown({without.summary.back()}), (std::vector<ShownRow>{{"Power-on hours", "5301 h", Level::Neutral}}));
    // Equal sizes show that one row took the place of the other and that nothing else was lost.
    EXPECT_EQ(without.summary.size(), with.summary.size());
}

// Feeds small answers with missing, mistyped or oversized members. What can't be read should lead
// to fewer rows, not to an exception or a made-up value.
TEST(ApplySmartctl, OddAnswers)
{
    struct Row {
        const char* name;
        const char* answer;
        std::vector<std::string> titles;
        std::vector<ShownRow> summary;
        std::string section;  // rows of this section are compared
        std::vector<ShownRow> rows;
    };
    // Mistyped members give no summary rows, yet the device section still appears, since it lists
    // the answer as it is. One element that is no dictionary drops the whole attribute table, even
    // the good entry beside it. A lone dictionary is kept instead: missing numbers count as 0, a
    // missing id and name become question marks, and the raw text stays empty. Of the hostile
    // counters, -1 is left out, 36.6 is cut to 36, and the two large ones keep their full digits.
    // The temperature of the health log alone doesn't reach the summary.
    const Row rows[] = {
        {"no evaluated key still gives the device section",
         R"({"vendor": "X"})",
         {"Device (smartctl)"},
         {},
         "Device (smartctl)",
         {{"vendor", "X", Level::Neutral}}},
        {"nothing to show gives no section at all", R"({"smartctl": {"exit_status": 2}})", {}, {}, "", {}},
        {"wrong kinds give no rows",
         R"({"model_name": 5, "smart_status": {"passed": 1}, "temperature": {"current": "hot"},
             "user_capacity": 7, "nvme_smart_health_information_log": [1]})",
         {"Device (smartctl)"},
         {},
         "",
         {}},
        {"attribute without id, name, raw and numbers",
         R"({"ata_smart_attributes": {"table": [{"flags": 1}]}})",
         {"SMART attributes (SATA)"},
         {},
         "SMART attributes (SATA)",
         {{"? ?", "value 0 · worst 0 · threshold 0 · raw ", Level::Neutral}}},
        {"attribute table with an element that is no dictionary",
         R"({"ata_smart_attributes": {"table": [{"id": 1}, 2]}})",
         {},
         {},
         "",
         {}},
        {"value at its threshold",
         R"({"ata_smart_attributes": {"table": [{"id": 3, "name": "Spin_Up_Time", "value": 5, "thresh": 5}]}})",
         {"SMART attributes (SATA)"},
         {},
         "SMART attributes (SATA)",
         {{"3 Spin Up Time", "value 5 · worst 0 · threshold 5 · raw ", Level::Critical}}},
        {"empty error table gives no entries row",
         R"({"nvme_error_information_log": {"size": 64, "table": []}})",
         {"NVMe error log"},
         {},
         "NVMe error log",
         {{"size", "64", Level::Neutral}}},
        {"error log of only a table gives no section",
         R"({"nvme_error_information_log": {"table": []}})",
         {},
         {},
         "",
         {}},
        {"hostile counters",
         R"({"nvme_smart_health_information_log": {"temperature": 36.6, "media_errors": -1,
             "data_units_written": 1180591620717411303424, "data_units_written_s": "1180591620717411303424",
             "unsafe_shutdowns": 18446744073709551616}})",
         {"Health and wear"},
         {{"Data written", "9.22 EB (1180591620717411303424 units)", Level::Neutral},
          {"Unsafe shutdowns", "18446744073709551616", Level::Attention}},
         "Health and wear",
         {{"Temperature", "36 °C", Level::Good},
          {"Data written", "9.22 EB (1180591620717411303424 units)", Level::Neutral},
          {"Unsafe shutdowns", "18446744073709551616", Level::Attention}}},
        {"temperature above 80 in the summary",
         R"({"temperature": {"current": 80}})",
         {},
         {{"Temperature", "80 °C", Level::Critical}},
         "",
         {}},
        {"temperature sensors without numbers give no row",
         R"({"nvme_smart_health_information_log": {"temperature_sensors": [{"a": 1}, []]}})",
         {},
         {},
         "",
         {}},
    };
    for (const Row& row : rows) {
        DriveReport report;
        applySmartctl(json::parse(row.answer), report, false);
        // Holds for every row, even where nothing is shown: the mark says that an answer was
        // applied, not that it held any usable values.
        EXPECT_TRUE(report.smartValuesRead) << row.name;
        EXPECT_EQ(titles(report), row.titles) << row.name;
        EXPECT_EQ(shown(report.summary), row.summary) << row.name;
        // An empty section name means that the rows aren't compared. That is needed where no
        // section is expected, and it lets the row of wrong kinds check the title alone.
        if (!row.section.empty()) {
            const InfoSection* section = sectionTitled(report, row.section);
            // Stops before the pointer is used. As an ASSERT it also ends the test, so later rows
            // don't run after a missing section.
            ASSERT_NE(section, nullptr) << row.name;
            EXPECT_EQ(shown(section->rows), row.rows) << row.name;
        }
    }
}

}  // namespace
}  // namespace halvora::diagnostics
