/*
 * Loads smartctl answers from fixture files and reduces reports to plain values that tests can
 * compare and print.
 */
#pragma once

#include "diagnostics/DriveReport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace halvora::diagnostics {

// A hand-written smartctl answer from tests/diagnostics/fixtures.
inline std::string fixtureText(const std::string& name)
{
    std::string text = test::readFile(std::string(HALVORA_SOURCE_DIR) + "/tests/diagnostics/fixtures/" + name);
    // This fails the test but doesn't stop it; with an empty text, fixture then throws from the
    // JSON parser.
    EXPECT_FALSE(text.empty()) << "fixture " << name;
    return text;
}

inline nlohmann::json fixture(const std::string& name)
{
    return nlohmann::json::parse(fixtureText(name));
}

// A row as the tests compare it: what the user sees.
struct ShownRow {
    std::string key;
    std::string value;
    Level level;
    bool operator==(const ShownRow&) const = default;
};

// GoogleTest finds this by the namespace of ShownRow and prints rows readably when a comparison
// fails.
inline std::ostream& operator<<(std::ostream& os, const ShownRow& r)
{
    return os << "{" << r.key << " | " << r.value << " | " << static_cast<int>(r.level) << "}";
}

// The id of a row is left out, so rows with equal text and level compare equal.
inline std::vector<ShownRow> shown(const std::vector<InfoRow>& rows)
{
    std::vector<ShownRow> out;
    for (const InfoRow& row : rows)
        out.push_back({row.key, row.value, row.level});
    return out;
}

inline std::vector<std::string> titles(const DriveReport& report)
{
    std::vector<std::string> out;
    for (const InfoSection& section : report.sections)
        out.push_back(section.title);
    return out;
}

// Gives the first match, or nullptr. The pointer leads into the report and lasts only while its
// sections stay unchanged.
inline const InfoSection* sectionTitled(const DriveReport& report, const std::string& title)
{
    for (const InfoSection& section : report.sections)
        if (section.title == title)
            return &section;
    return nullptr;
}

}  // namespace halvora::diagnostics
