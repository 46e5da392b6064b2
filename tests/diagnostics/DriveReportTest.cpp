/*
 * Checks the exact text reportText makes of a DriveReport, in English and German, with one table
 * of reports and expected strings.
 */
#include "diagnostics/DriveReport.h"

#include <gtest/gtest.h>

namespace halvora::diagnostics {
namespace {

TEST(ReportText, LayoutOfSummaryAndSections)
{
    const InfoRow model = InfoRow::make("Model", "EXAMPLE", Level::Good);
    const InfoRow health = InfoRow::make("Overall SMART health", "FAILING (FAILED)", Level::Critical);
    struct Row {
        const char* name;
        DriveReport report;
        bool german;
        std::string expected;
    };
    // The expected strings count every line break: one empty line parts two blocks, and a text
    // that isn't empty ends with a single break. The second report has a tool path, a set flag and
    // a note but no summary or sections, so its text must be empty.
    const Row rows[] = {
        {"nothing at all", {}, false, ""},
        {"notes and smartctl facts are not written", {{}, {}, "/usr/sbin/smartctl", true, {"a note"}}, false, ""},
        {"summary only",
         {{model, health}, {}, {}, false, {}},
         false,
         "Key values\n  Model: EXAMPLE\n  Overall SMART health: FAILING (FAILED)\n"},
        {"German heading", {{model}, {}, {}, false, {}}, true, "Wichtigste Werte\n  Model: EXAMPLE\n"},
        {"no summary starts with the first section",
         {{}, {InfoSection::make("Drive (Linux)", {model})}, {}, false, {}},
         false,
         "Drive (Linux)\n  Model: EXAMPLE\n"},
        {"a section without rows keeps its title and empty line",
         {{model}, {InfoSection::make("Empty"), InfoSection::make("Last", {health})}, {}, false, {}},
         false,
         "Key values\n  Model: EXAMPLE\n\nEmpty\n\nLast\n  Overall SMART health: FAILING (FAILED)\n"},
        {"last section without rows ends with its empty line",
         {{}, {InfoSection::make("Empty")}, {}, false, {}},
         false,
         "Empty\n"},
    };
    // EXPECT_EQ goes on after a mismatch, so row.name is what tells which of the layouts differs.
    for (const Row& row : rows)
        EXPECT_EQ(reportText(row.report, row.german), row.expected) << row.name;
}

}  // namespace
}  // namespace halvora::diagnostics
