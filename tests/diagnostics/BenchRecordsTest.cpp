/*
 * Tables of small edits pin down what the JSON decoders for the bench job and the bench status
 * accept and refuse. Each row changes a copy of a valid record, turns it back into text and hands
 * it to the decoder, so the parser and the field checks are tested together. Separate tests then
 * encode filled structs, decode them again and compare, and look at the key order in the raw text.
 * The last test sorts state words into final and still active.
 */
#include "diagnostics/BenchJob.h"
#include "diagnostics/BenchStatus.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace halvora::diagnostics {
namespace {

using nlohmann::json;

// The base record has to decode as it stands. A refused row then proves that its one edit was the
// cause, not something else in the text.
json validJob()
{
    return json::parse(R"({"mode":"raw","path":"/dev/sdb","sizeMiB":256,"positions":64,"seconds":5,
        "randomTests":true,"statusPath":"/tmp/hlvb-X/status.json","controlPath":"/tmp/hlvb-X/control","german":false})");
}

// One point and one result are present so that the edits at index 0 change an existing element.
// The metrics hold both a fraction and the integer 0, so the unedited record also shows that
// either kind of number passes.
json validStatus()
{
    return json::parse(R"({"state":"running","stage":"Sequential read","progress":0.5,"currentMBps":120.5,
        "points":[{"id":1,"series":"read","x":0.0,"y":150.25}],
        "results":[{"id":"seq_avg","label":"Sequential read – average","value":"150.3 MB/s"}],
        "metrics":{"curve_avg":150.25,"curve_bad":0},"message":"","updated":1790000000.25})");
}

// The edit works in place on a copy of the base record. The name appears in the failure message,
// which is the quickest way to find the failing row.
struct Row {
    const char* name;
    std::function<void(json&)> edit;
    bool accepted;
};

// Taking the decoder as a yes/no function lets one loop serve both record types, whose decoders
// return different optionals.
void expectRows(const json& base, const std::vector<Row>& rows, const std::function<bool(const std::string&)>& decodes)
{
    for (const Row& row : rows) {
        // A fresh copy for each row keeps edits from piling up; without it, one erased key would
        // make the later rows fail too.
        json j = base;
        row.edit(j);
        EXPECT_EQ(decodes(j.dump()), row.accepted) << row.name;
    }
}

TEST(BenchRecords, JobNeedsEveryKeyWithItsType)
{
    // Number checks go by value for integers: 256.0 is written as a float but is whole and passes,
    // while 2.5 is refused. There is no conversion between kinds, so the text "64" and the number
    // 1 for a boolean are refused.
    std::vector<Row> rows = {
        {"valid", [](json&) {}, true},
        {"extra key ignored",
         [](json& j) {
             j["future"] = {1, 2};
         },
         true},
        {"int as whole float", [](json& j) { j["sizeMiB"] = 256.0; }, true},
        {"int as fraction", [](json& j) { j["sizeMiB"] = 2.5; }, false},
        {"int as text", [](json& j) { j["positions"] = "64"; }, false},
        {"bool as int", [](json& j) { j["randomTests"] = 1; }, false},
        {"text as number", [](json& j) { j["path"] = 5; }, false},
        {"null value", [](json& j) { j["mode"] = nullptr; }, false},
        {"not an object", [](json& j) { j = json::array({1}); }, false},
    };
    // Adds one row per required key, named after the key it erases. The lambda captures the
    // pointer by value because the loop variable changes, and the pointer stays valid because it
    // refers to a string literal.
    for (const char* key :
         {"mode", "path", "sizeMiB", "positions", "seconds", "randomTests", "statusPath", "controlPath", "german"})
        rows.push_back({key, [key](json& j) { j.erase(key); }, false});
    expectRows(validJob(), rows, [](const std::string& t) { return decodeBenchJob(t).has_value(); });
    // Cut-off and empty text cannot come from dumping a json value, so these cases bypass the
    // table and go straight to the decoder.
    EXPECT_FALSE(decodeBenchJob("{\"mode\":\"raw\""));
    EXPECT_FALSE(decodeBenchJob(""));
}

TEST(BenchRecords, StatusNeedsEveryKeyAndEveryPointAndResultKey)
{
    // Container types count even when nothing is inside: an empty array is fine for the points but
    // not for the metrics, and an empty object the other way round. One bad point, result or
    // metric refuses the whole status.
    std::vector<Row> rows = {
        {"valid", [](json&) {}, true},
        {"extra keys ignored",
         [](json& j) {
             j["pid"] = 5;
             j["points"][0]["extra"] = true;
         },
         true},
        {"empty lists and map",
         [](json& j) {
             j["points"] = json::array();
             j["results"] = json::array();
             j["metrics"] = json::object();
         },
         true},
        {"metric not a number", [](json& j) { j["metrics"]["curve_avg"] = "1"; }, false},
        {"metrics an array", [](json& j) { j["metrics"] = json::array(); }, false},
        {"points an object", [](json& j) { j["points"] = json::object(); }, false},
        {"point without y", [](json& j) { j["points"][0].erase("y"); }, false},
        {"point id fraction", [](json& j) { j["points"][0]["id"] = 1.5; }, false},
        {"point series number", [](json& j) { j["points"][0]["series"] = 1; }, false},
        {"result without value", [](json& j) { j["results"][0].erase("value"); }, false},
        {"result label number", [](json& j) { j["results"][0]["label"] = 2; }, false},
        {"progress as text", [](json& j) { j["progress"] = "0.5"; }, false},
        {"updated null", [](json& j) { j["updated"] = nullptr; }, false},
    };
    for (const char* key :
         {"state", "stage", "progress", "currentMBps", "points", "results", "metrics", "message", "updated"})
        rows.push_back({key, [key](json& j) { j.erase(key); }, false});
    expectRows(validStatus(), rows, [](const std::string& t) { return decodeBenchStatus(t).has_value(); });
}

TEST(BenchRecords, RoundTripKeepsEveryFieldAndTheKeyOrder)
{
    // The blank in the path and the two booleans set to true differ from plain defaults, so a
    // field lost on the way would show up in the comparison.
    BenchJob job{"file", "/home/anna/Test ordner", 70, 3, 4, true, "/tmp/h/status.json", "/tmp/h/control", true};
    auto jobBack = decodeBenchJob(encodeBenchJob(job));
    ASSERT_TRUE(jobBack);
    EXPECT_EQ(*jobBack, job);
    // rfind with start position 0 is a starts-with test. A plain nlohmann::json object sorts its
    // keys and would begin with "controlPath", so this fails if the encoder stops keeping its own
    // order.
    EXPECT_EQ(encodeBenchJob(job).rfind("{\"mode\":\"file\",\"path\":", 0), 0u);

    BenchStatus s;
    s.state = "finished";
    s.stage = "RND 4 KiB · Q1 Lesen";
    // Whole values next to fractions check that a number written without a fractional part still
    // reads back. The fractions used here, such as 85.25 and .125, are exact in binary, so
    // comparing with == is sound.
    s.progress = 1;
    s.currentMBps = 0;
    s.points = {{1, "write", 1.0, 99.5}, {2, "read", 2.5, 0}};
    s.results = {{"rnd4k_q1_lat_r", "RND 4 KiB · Q1 Lesen – Latenz (Mittel / 99 %)", "85 / 140 µs"}};
    s.metrics = {{"rnd4k_q1_lat_avg_r", 85.25}, {"w_avg", 1234.5}};
    s.message = "";
    s.updated = 1790000000.125;
    const std::string text = encodeBenchStatus(s);
    auto back = decodeBenchStatus(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
    // Position 1 is directly behind the opening brace, so "state" must be the first key.
    EXPECT_EQ(text.find("\"state\""), 1u);
    // Sorted keys would put "message" before "metrics"; this comparison tells the encoder's own
    // order from an alphabetical one.
    EXPECT_LT(text.find("\"metrics\""), text.find("\"message\""));
    EXPECT_LT(text.find("\"message\""), text.find("\"updated\""));
}

TEST(BenchRecords, FinalStatesAreEveryWordButRunningAndStarting)
{
    // Being final is what remains once the two active words are excluded. Even "paused" and the
    // empty string count as final, so a new word for an active state must be added to
    // isFinalBenchState.
    for (const char* word : {"finished", "stopped", "failed", "paused", ""})
        EXPECT_TRUE(isFinalBenchState(word)) << word;
    EXPECT_FALSE(isFinalBenchState("running"));
    EXPECT_FALSE(isFinalBenchState("starting"));
}

}  // namespace
}  // namespace halvora::diagnostics
