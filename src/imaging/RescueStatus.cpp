/*
 * Converts a RescueStatus to compact JSON and back, with the log as a nested array of objects. The
 * state travels as text through the table behind toText and rescueStateFromText. Encoding refuses
 * values JSON cannot carry, and decoding gives up at the first violation, so neither returns a
 * partial result. The keys are repeated in both directions and must stay in step.
 */
#include "imaging/RescueStatus.h"

#include "helper/JsonCodec.h"

#include <cmath>

namespace halvora::imaging {

namespace {

nlohmann::ordered_json logEntryJson(const RescueLogEntry& e)
{
    nlohmann::ordered_json o;
    o["id"] = e.id;
    o["text"] = e.text;
    o["isError"] = e.isError;
    return o;
}

// The braced list is evaluated from left to right, so `id` is checked first, then `text`, then
// `isError`; its order must also match the member order of RescueLogEntry.
RescueLogEntry logEntryFrom(const nlohmann::json& value)
{
    helper::JsonObjectReader r(value);
    return {r.integer<std::int64_t>("id"), r.text("text"), r.boolean("isError")};
}

}  // namespace

std::optional<std::string> encode(const RescueStatus& s)
{
    // JSON has no infinity or NaN, and the library would write them as null without an error, so
    // they are refused before anything is built.
    if (!std::isfinite(s.rateMBps) || !std::isfinite(s.elapsed) || !std::isfinite(s.updated))
        return std::nullopt;
    nlohmann::ordered_json o;
    o["state"] = std::string(toText(s.state));
    o["phase"] = s.phase;
    o["message"] = s.message;
    o["total"] = s.total;
    o["finished"] = s.finished;
    o["bad"] = s.bad;
    o["nonTried"] = s.nonTried;
    o["nonTrimmed"] = s.nonTrimmed;
    o["nonScraped"] = s.nonScraped;
    o["currentPos"] = s.currentPos;
    o["rateMBps"] = s.rateMBps;
    o["elapsed"] = s.elapsed;
    o["errorEvents"] = s.errorEvents;
    o["cells"] = s.cells;
    // Created before the loop so that an empty log is written as `[]`; with push_back alone the
    // key would be missing.
    o["log"] = nlohmann::ordered_json::array();
    for (const auto& e : s.log)
        o["log"].push_back(logEntryJson(e));
    o["updated"] = s.updated;
    o["rangeStart"] = s.rangeStart;
    o["rangeEnd"] = s.rangeEnd;
    o["rangeFinished"] = s.rangeFinished;
    o["rangeNonTried"] = s.rangeNonTried;
    // `activity` and `pid` appear only when set, so a reader can tell an absent value from an
    // empty text or 0.
    if (s.activity)
        o["activity"] = *s.activity;
    if (s.pid)
        o["pid"] = *s.pid;
    // One badly encoded text, even in a single log entry, makes the whole status unencodable.
    try {
        return helper::dumpCompact(o);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::optional<RescueStatus> decodeRescueStatus(std::string_view bytes, std::string* why)
{
    try {
        nlohmann::json doc = helper::parseObject(bytes);
        helper::JsonObjectReader r(doc);
        RescueStatus s;
        // The lookup reports an unknown text only as an empty optional. Turning that into a record
        // error gives it the same path to `why` as the other violations: "Paused", for example,
        // fails because the match is case-sensitive.
        auto state = rescueStateFromText(r.text("state"));
        if (!state)
            throw helper::JsonRecordError("\"state\" is not a known state");
        s.state = *state;
        s.phase = r.text("phase");
        s.message = r.text("message");
        s.total = r.integer<std::uint64_t>("total");
        s.finished = r.integer<std::uint64_t>("finished");
        s.bad = r.integer<std::uint64_t>("bad");
        s.nonTried = r.integer<std::uint64_t>("nonTried");
        s.nonTrimmed = r.integer<std::uint64_t>("nonTrimmed");
        s.nonScraped = r.integer<std::uint64_t>("nonScraped");
        s.currentPos = r.integer<std::uint64_t>("currentPos");
        s.rateMBps = r.number("rateMBps");
        s.elapsed = r.number("elapsed");
        s.errorEvents = r.integer<std::int64_t>("errorEvents");
        s.cells = r.text("cells");
        // A violation in one entry ends the whole decode, so a status with a shortened log is
        // never returned.
        for (const auto& e : r.array("log"))
            s.log.push_back(logEntryFrom(e));
        s.updated = r.number("updated");
        s.rangeStart = r.integer<std::uint64_t>("rangeStart");
        s.rangeEnd = r.integer<std::uint64_t>("rangeEnd");
        s.rangeFinished = r.integer<std::uint64_t>("rangeFinished");
        s.rangeNonTried = r.integer<std::uint64_t>("rangeNonTried");
        s.activity = r.optionalText("activity");
        s.pid = r.optionalInteger<std::int32_t>("pid");
        return s;
    } catch (const helper::JsonRecordError& e) {
        if (why)
            *why = e.what();
        return std::nullopt;
    }
}

}  // namespace halvora::imaging
