/*
 * Checks how JSON about a drive becomes titled rows of key, value and level. diskutilSections
 * reads one flat object and words its rows in English or German; profilerSection follows a tree
 * down to the dictionary whose bsd_name matches and shows rows from each dictionary on that path.
 * The search for the path and the choice of what can be a row are also tested by themselves.
 */
#include "diagnostics/ReportFixtures.h"
#include "diagnostics/SystemSections.h"

#include <gtest/gtest.h>

namespace halvora::diagnostics {
namespace {

using nlohmann::json;

TEST(DriveSection, RowsInTheirOrderWithTheirFormatters)
{
    // The JSON library sorts object keys, so the expected order below cannot come from the input:
    // DeviceNode is written first here and shown last.
    const json info = json::parse(R"({
        "DeviceNode": "/dev/sdb", "MediaName": "PCIe SSD", "BusProtocol": "USB", "SolidState": true,
        "Internal": false, "Ejectable": true, "WritableMedia": false, "TotalSize": 500107862016,
        "DeviceBlockSize": 512, "Content": "gpt", "IORegistryEntryName": "sd",
        "DeviceTreePath": "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host4/target4:0:0/4:0:0:0/block/sdb",
        "Unknown": "left out"})");
    // The flag picks the language: false gives English, true German.
    auto sections = diskutilSections(info, false);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, "Drive (Linux)");
    // Capacity uses decimal units: 500107862016 / 10^9 = 500.107..., shown as 500.11 GB with the
    // exact count behind it.
    const std::vector<ShownRow> expected = {
        {"Model", "PCIe SSD", Level::Neutral},
        {"Connection / protocol", "USB", Level::Neutral},
        {"Type", "SSD", Level::Neutral},
        {"Installation", "external", Level::Neutral},
        {"Ejectable", "Yes", Level::Neutral},
        {"Writable", "No", Level::Neutral},
        {"Capacity", "500.11 GB (500107862016 Bytes)", Level::Neutral},
        {"Block size", "512 Bytes", Level::Neutral},
        {"Partition scheme", "gpt", Level::Neutral},
        {"Driver", "sd", Level::Neutral},
        {"Device path", "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host4/target4:0:0/4:0:0:0/block/sdb",
         Level::Neutral},
        {"Device node", "/dev/sdb", Level::Neutral},
    };
    EXPECT_EQ(shown(sections[0].rows), expected);

    auto german = diskutilSections(info, true);
    ASSERT_EQ(german.size(), 1u);
    EXPECT_EQ(german[0].title, "Laufwerk (Linux)");
    std::vector<std::string> keys;
    for (const InfoRow& row : german[0].rows)
        keys.push_back(row.key);
    // Same rows in the same order as in English, so index 3 below is the installation and index 6
    // the capacity.
    EXPECT_EQ(keys, (std::vector<std::string>{"Modell", "Anschluss / Protokoll", "Typ", "Einbau", "Auswerfbar",
                                              "Beschreibbar", "Kapazität", "Blockgröße", "Partitionsschema", "Treiber",
                                              "Gerätepfad", "Gerätedatei"}));
    EXPECT_EQ(german[0].rows[3].value, "extern");
    // German takes a decimal comma, but the byte count stays without grouping.
    EXPECT_EQ(german[0].rows[6].value, "500,11 GB (500107862016 Bytes)");
}

TEST(DriveSection, ValuesOfAnotherKindAndMissingTrees)
{
    struct Row {
        const char* name;
        const char* info;
        std::vector<ShownRow> expected;
    };
    // A text where a boolean or number is expected passes through unchanged. An empty text, null
    // or an object drops the row but not the section. For 2^64 - 1 bytes the rounded size stops at
    // 9.22 EB, which is 2^63 - 1, while the count in parentheses stays exact.
    const Row rows[] = {
        {"no known key still gives the section", R"({"Other": 1})", {}},
        {"texts where the formatters want booleans and numbers",
         R"({"SolidState": "Flash", "Internal": "yes", "TotalSize": "2 TB", "DeviceBlockSize": "4K"})",
         {{"Type", "Flash", Level::Neutral},
          {"Installation", "yes", Level::Neutral},
          {"Capacity", "2 TB", Level::Neutral},
          {"Block size", "4K", Level::Neutral}}},
        {"HDD inside",
         R"({"SolidState": false, "Internal": true})",
         {{"Type", "HDD", Level::Neutral}, {"Installation", "internal", Level::Neutral}}},
        {"values without text give no row", R"({"MediaName": "", "Content": null, "BusProtocol": {}})", {}},
        {"capacity beyond the formatter's range",
         R"({"TotalSize": 18446744073709551615})",
         {{"Capacity", "9.22 EB (18446744073709551615 Bytes)", Level::Neutral}}},
    };
    for (const Row& row : rows) {
        auto sections = diskutilSections(json::parse(row.info), false);
        ASSERT_EQ(sections.size(), 1u) << row.name;
        EXPECT_EQ(shown(sections[0].rows), row.expected) << row.name;
    }
    // Input that is no object gives no section at all, unlike an object without known keys, which
    // gives an empty one.
    EXPECT_TRUE(diskutilSections(json(), false).empty());
    EXPECT_TRUE(diskutilSections(json::array(), false).empty());
}

TEST(ProfilerSection, RowsOfEachDictionaryOnTheWayDown)
{
    // Drive inside a list inside a controller inside a list under the root.
    const json tree = json::parse(R"({
        "root_text": "shown",
        "controllers": [
          {"_name": "other", "_items": [{"bsd_name": "nvme1n1", "spnvme_size": 1}]},
          {"_name": "nvme0", "sp_model": "Ctrl", "links": ["x4", "Gen3"], "nested": {"hidden": 1},
           "empty_list": [], "_items": [{"bsd_name": "nvme0n1", "size": 512, "partitions": [{"bsd_name": "p"}]}]}
        ]})");
    // The walk goes root, nvme0, nvme0n1. The controller "other" lies off that path, so nothing of
    // it may show.
    auto section = profilerSection(tree, "NVMe controller (Linux)", "nvme0n1", false);
    ASSERT_TRUE(section);
    EXPECT_EQ(section->title, "NVMe controller (Linux)");
    // Rows run from the root inwards, and within a dictionary by raw key: "_name" sorts before
    // "links", and "sp_model" after it although its label is "model". The nested object, the empty
    // list and the list of partitions give no row.
    const std::vector<ShownRow> expected = {
        {"root text", "shown", Level::Neutral},  {"name", "nvme0", Level::Neutral},
        {"links", "x4, Gen3", Level::Neutral},   {"model", "Ctrl", Level::Neutral},
        {"bsd name", "nvme0n1", Level::Neutral}, {"size", "512", Level::Neutral},
    };
    EXPECT_EQ(shown(section->rows), expected);
}

TEST(ProfilerSection, NothingFoundOrNothingToShow)
{
    struct Row {
        const char* name;
        const char* tree;
    };
    const Row rows[] = {
        {"no such disk", R"({"items": [{"bsd_name": "sda"}]})"},
        {"bsd_name as a number never matches", R"({"items": [{"bsd_name": 7, "x": 1}]})"},
        {"not a tree", "null"},
    };
    // The disk asked for is the text "7", so the row with the number 7 shows that types are not
    // converted when names are compared.
    for (const Row& row : rows)
        EXPECT_FALSE(profilerSection(json::parse(row.tree), "T", "7", false)) << row.name;
    // The drive's own dictionary has only "bsd_name", so that one row shows.
    EXPECT_EQ(profilerSection(json::parse(R"({"l": [{"bsd_name": "7"}]})"), "T", "7", false)->rows.size(), 1u);
}

TEST(FindBSDNamePath, DepthFirstWithTheOwnNameFirst)
{
    // The name sda stands twice, in a dictionary and in its own child, to show which one the
    // search reports.
    const json tree = json::parse(R"({
        "a": [{"bsd_name": "sda", "_items": [{"bsd_name": "sda"}]}],
        "b": {"bsd_name": "sdb"}})");
    auto chain = findBSDNamePath(tree, "sda");
    ASSERT_EQ(chain.size(), 2u);
    // The chain holds pointers into the tree, not copies, and starts with the root. The tree must
    // outlive it.
    EXPECT_EQ(chain[0], &tree);
    EXPECT_EQ(chain[1], &tree["a"][0]);  // the outer match wins over its child
    auto b = findBSDNamePath(tree, "sdb");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[1], &tree["b"]);
    // No match gives an empty chain, not the root alone.
    EXPECT_TRUE(findBSDNamePath(tree, "sdc").empty());
    EXPECT_TRUE(findBSDNamePath(json::parse(R"([[{"bsd_name": "x"}]])"), "x").size() == 1u) << "lists add no link";
}

TEST(IsScalarEntry, WhatBecomesARow)
{
    struct Row {
        const char* value;
        bool expected;
    };
    // Lists go by their first element in these rows: [1, {}] counts although an object follows,
    // [{"a": 1}, 2] does not. An empty list and null count as well, but an empty object does not.
    const Row rows[] = {
        {R"("text")", true}, {"5", true},       {"true", true},         {"[]", true},
        {R"(["a"])", true},  {"[1, {}]", true}, {R"({"a": 1})", false}, {R"([{"a": 1}, 2])", false},
        {"{}", false},       {"null", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(isScalarEntry(json::parse(row.value)), row.expected) << row.value;
}

}  // namespace
}  // namespace halvora::diagnostics
