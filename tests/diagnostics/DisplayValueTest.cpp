/*
 * Covers the way from raw JSON to report rows. displayValue turns one value into text or into
 * nothing, and flattenRows walks a nested dictionary, builds a label from each path and leaves out
 * values without text. Both are driven by tables whose expected results also fix order, language
 * and label spelling.
 */
#include "diagnostics/DisplayValue.h"

#include <gtest/gtest.h>

#include <optional>

namespace halvora::diagnostics {
namespace {

using nlohmann::json;

// Leaves out the row's id, which is new for every row and would make a comparison with fixed
// expectations impossible.
struct KeyValue {
    std::string key;
    std::string value;
    bool operator==(const KeyValue&) const = default;
};

// Besides reducing the rows, it checks that flattening never rates a value: each row must be
// Neutral.
std::vector<KeyValue> keyValues(const std::vector<InfoRow>& rows)
{
    std::vector<KeyValue> out;
    for (const InfoRow& row : rows) {
        EXPECT_EQ(row.level, Level::Neutral) << row.key;
        out.push_back({row.key, row.value});
    }
    return out;
}

// GoogleTest finds this operator through the namespace of KeyValue and uses it to print mismatches
// readably, so it must stay in the same namespace as the struct.
std::ostream& operator<<(std::ostream& os, const KeyValue& kv)
{
    return os << kv.key << " = " << kv.value;
}

TEST(DisplayValue, EveryKindOfValue)
{
    // An expected nullopt means there is nothing to show, which differs from an empty string.
    struct Row {
        const char* name;
        json value;
        bool german;
        std::optional<std::string> expected;
    };
    // Lists keep only elements with simple text, joined by a comma: in ["a", 2, {"x": 1}, [3]] the
    // dictionary and the inner list drop out, leaving "a, 2". A list with nothing left gives no
    // value at all. Raw bytes are shown as their count, not their content.
    const Row rows[] = {
        {"true", true, false, "Yes"},
        {"true in German", true, true, "Ja"},
        {"false", false, false, "No"},
        {"false in German", false, true, "Nein"},
        {"the number 1 is no boolean", 1, false, "1"},
        {"unsigned beyond signed 64 bits", 18446744073709551615u, false, "18446744073709551615"},
        {"negative", -40, false, "-40"},
        {"fraction", 0.5, false, "0.5"},
        {"whole float", 512.0, false, "512"},
        {"huge float", 1e30, false, "1e+30"},
        {"text", "Samsung", false, "Samsung"},
        {"empty text", "", false, std::nullopt},
        {"list of text, number, dictionary and list", json::parse(R"(["a", 2, {"x": 1}, [3]])"), false, "a, 2"},
        {"list with a boolean and an empty text", json::parse(R"([true, "", "b"])"), true, "Ja, b"},
        {"empty list", json::array(), false, std::nullopt},
        {"list of dictionaries", json::parse(R"([{"a": 1}, {"b": 2}])"), false, std::nullopt},
        {"raw bytes", json::binary(std::vector<std::uint8_t>(16, 7)), false, "16 Bytes"},
        {"raw bytes in German", json::binary(std::vector<std::uint8_t>(3, 7)), true, "3 Bytes"},
        {"dictionary", json::parse(R"({"a": 1})"), false, std::nullopt},
        {"null", nullptr, false, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(displayValue(row.value, row.german), row.expected) << row.name;
}

TEST(FlattenRows, LabelsOrderNestingAndSkips)
{
    struct Row {
        const char* name;
        const char* dictionary;
        std::string prefix;
        std::set<std::string> skip;
        std::vector<KeyValue> expected;
    };
    // Rows are sorted by raw key: "_zz" comes before "z" although its label "zz" would come after.
    // Prefixes go in the order spnvme_, sp_, spusb_, so "spnvme_sp_link" becomes "sp_link" and
    // then "link". Only after that is one leading underscore dropped and the rest turned into
    // blanks, which is why "_spnvme_name" keeps its prefix and "__x" keeps a blank.
    const Row rows[] = {
        {"empty dictionary", "{}", "", {}, {}},
        {"not a dictionary", "[1, 2]", "", {}, {}},
        {"upper case sorts before all lower case",
         R"({"b": 1, "a": 2, "Z": 3, "B": 4})",
         "",
         {},
         {{"B", "4"}, {"Z", "3"}, {"a", "2"}, {"b", "1"}}},
        {"raw keys by code point, not labels",
         R"({"é": 1, "z": 2, "_zz": 3, "Zed": 4})",
         "",
         {},
         {{"Zed", "4"}, {"zz", "3"}, {"z", "2"}, {"é", "1"}}},
        {"underscores become blanks",
         R"({"device_model": "X", "a_b_c": 1})",
         "",
         {},
         {{"a b c", "1"}, {"device model", "X"}}},
        {"the three prefixes in their order",
         R"({"spnvme_sp_link": 1, "sp_serial": 2, "spusb_speed": 3})",
         "",
         {},
         {{"serial", "2"}, {"link", "1"}, {"speed", "3"}}},
        {"spusb after sp is not removed again", R"({"sp_spusb_x": 1})", "", {}, {{"x", "1"}}},
        {"prefix behind a leading underscore stays",
         R"({"_spnvme_name": 1, "_name": 2})",
         "",
         {},
         {{"name", "2"}, {"spnvme name", "1"}}},
        {"two leading underscores keep one blank", R"({"__x": 1})", "", {}, {{" x", "1"}}},
        {"nested rows stand at their key's place",
         R"({"a": 1, "b": {"z": 2, "c": {"d": 3}}, "c": 4})",
         "",
         {},
         {{"a", "1"}, {"b \u203A c \u203A d", "3"}, {"b \u203A z", "2"}, {"c", "4"}}},
        {"prefix starts every label",
         R"({"x_y": 1, "n": {"m": 2}})",
         "top",
         {},
         {{"top \u203A n \u203A m", "2"}, {"top \u203A x y", "1"}}},
        {"values without text give no row", R"({"a": "", "b": null, "c": [], "d": [{"e": 1}], "f": {}})", "", {}, {}},
        {"skip at the top and inside, with what it holds",
         R"({"smartctl": {"version": 7}, "keep": {"smartctl": 1, "local_time": {"t": 2}, "ok": 3}, "local_time": 5})",
         "",
         {"smartctl", "local_time"},
         {{"keep \u203A ok", "3"}}},
        {"skip matches the raw key only",
         R"({"Local_time": 1, "local time": 2})",
         "",
         {"local_time"},
         {{"Local time", "1"}, {"local time", "2"}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(keyValues(flattenRows(json::parse(row.dictionary), row.prefix, row.skip, false)), row.expected)
            << row.name;
}

TEST(FlattenRows, GermanBooleansAndFreshIds)
{
    auto rows = flattenRows(json::parse(R"({"a": true, "b": true})"), "", {}, true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value, "Ja");
    EXPECT_FALSE(rows[0].id.empty());
    // Equal values must still get different ids, so that rows can be told apart.
    EXPECT_NE(rows[0].id, rows[1].id);
}

}  // namespace
}  // namespace halvora::diagnostics
