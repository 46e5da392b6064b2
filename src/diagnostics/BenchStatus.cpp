/*
 * Turns a run's status into compact JSON and back. Encoding builds an ordered object key by key,
 * while decoding asks a checking reader for the same keys, so a key renamed on one side must be
 * renamed on the other. A JsonRecordError raised at any depth drops the whole record: the caller
 * gets a full status or none, never a half-filled one.
 */
#include "diagnostics/BenchStatus.h"

#include "helper/JsonCodec.h"

#include <algorithm>

namespace halvora::diagnostics {

using helper::JsonObjectReader;
using helper::JsonRecordError;

namespace {

nlohmann::ordered_json pointJson(const BenchPoint& p)
{
    nlohmann::ordered_json o;
    o["id"] = p.id;
    o["series"] = p.series;
    o["x"] = p.x;
    o["y"] = p.y;
    return o;
}

nlohmann::ordered_json resultJson(const BenchResult& r)
{
    nlohmann::ordered_json o;
    o["id"] = r.id;
    o["label"] = r.label;
    o["value"] = r.value;
    return o;
}

BenchPoint decodePoint(const nlohmann::json& j)
{
    JsonObjectReader r(j);
    return {r.integer<std::int64_t>("id"), r.text("series"), r.number("x"), r.number("y")};
}

BenchResult decodeResult(const nlohmann::json& j)
{
    JsonObjectReader r(j);
    return {r.text("id"), r.text("label"), r.text("value")};
}

// Metric names are free, so no fixed key can be asked for and each value is checked by hand. Whole
// numbers pass too and become doubles (3 gives 3.0); an empty object gives an empty map.
std::map<std::string, double> decodeMetrics(const nlohmann::json& j)
{
    if (!j.is_object())
        throw JsonRecordError("\"metrics\" is not an object");
    std::map<std::string, double> out;
    for (const auto& [key, value] : j.items()) {
        if (!value.is_number())
            throw JsonRecordError("metric \"" + key + "\" is not a number");
        out[key] = value.get<double>();
    }
    return out;
}

}  // namespace

// An absent key gives no value, which keeps "not measured" apart from a measured 0.
std::optional<double> BenchStatus::metric(const std::string& key) const
{
    auto it = metrics.find(key);
    if (it == metrics.end())
        return std::nullopt;
    return it->second;
}

// The pointer leads into `results`: it holds only while this status lives and its list is not
// changed.
const BenchResult* BenchStatus::result(const std::string& id) const
{
    auto it = std::find_if(results.begin(), results.end(), [&](const BenchResult& r) { return r.id == id; });
    return it == results.end() ? nullptr : &*it;
}

// Tested by exclusion, so an unknown or empty word also counts as the end of a run.
bool isFinalBenchState(std::string_view state)
{
    return state != bench_state::kRunning && state != bench_state::kStarting;
}

std::string encodeBenchStatus(const BenchStatus& s)
{
    nlohmann::ordered_json o;
    o["state"] = s.state;
    o["stage"] = s.stage;
    o["progress"] = s.progress;
    o["currentMBps"] = s.currentMBps;
    // ordered_json keeps its members in a vector, so adding a later key can move them: fill the
    // array through this reference before "results" is created. Setting the array first also
    // leaves [] in the text when there are no points.
    auto& points = o["points"] = nlohmann::ordered_json::array();
    for (const auto& p : s.points)
        points.push_back(pointJson(p));
    auto& results = o["results"] = nlohmann::ordered_json::array();
    for (const auto& r : s.results)
        results.push_back(resultJson(r));
    auto& metrics = o["metrics"] = nlohmann::ordered_json::object();
    for (const auto& [key, value] : s.metrics)
        metrics[key] = value;
    o["message"] = s.message;
    o["updated"] = s.updated;
    return helper::dumpCompact(o);
}

std::optional<BenchStatus> decodeBenchStatus(std::string_view bytes)
{
    try {
        nlohmann::json o = helper::parseObject(bytes);
        JsonObjectReader r(o);
        BenchStatus s;
        s.state = r.text("state");
        s.stage = r.text("stage");
        s.progress = r.number("progress");
        s.currentMBps = r.number("currentMBps");
        for (const auto& p : r.array("points"))
            s.points.push_back(decodePoint(p));
        for (const auto& res : r.array("results"))
            s.results.push_back(decodeResult(res));
        // The key must be there even for a run without metrics; the encoder writes {} then.
        auto it = o.find("metrics");
        if (it == o.end())
            throw JsonRecordError("\"metrics\" is missing");
        s.metrics = decodeMetrics(*it);
        s.message = r.text("message");
        s.updated = r.number("updated");
        return s;
    } catch (const JsonRecordError&) {
        return std::nullopt;
    }
}

}  // namespace halvora::diagnostics
