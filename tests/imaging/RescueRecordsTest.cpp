/*
 * Checks how job and status records turn into JSON text and back. Two valid documents serve as
 * baselines: a table of small edits to them shows which input the decoders accept, and filled-in
 * structs are encoded, decoded and compared to show that nothing is lost on the way. Further tests
 * cover values the encoder has to refuse and the mapping between state names and states. Decoders
 * and encoders report refusal through an empty result, so the tests look at has_value() or the
 * truth of the result.
 */
#include "imaging/RescueJob.h"
#include "imaging/RescueStatus.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>

namespace halvora::imaging {
namespace {

using nlohmann::json;

json validJob()
{
    // ownerPID and readTimeoutSec are left out on purpose: the unedited row passes only if the
    // decoder treats both as optional. A new required key has to be added here, or every row
    // expected to pass will fail.
    return json::parse(R"({"sourcePath":"/dev/sdb","imagePath":"/t/a.img","mapPath":"/t/a.img.mapfile",
        "statusPath":"/w/status.json","controlPath":"/w/control","uid":1000,"gid":1000,"chunkBytes":2097152,
        "retries":2,"sparse":true,"resume":false,"german":true,"rangeStart":0,"rangeEnd":0,"reverse":false,
        "skipMiB":0})");
}

json validStatus()
{
    return json::parse(R"({"state":"running","phase":"copy","message":"","total":100,"finished":1,"bad":2,
        "nonTried":3,"nonTrimmed":4,"nonScraped":5,"currentPos":6,"rateMBps":1.5,"elapsed":2.25,"errorEvents":7,
        "cells":"90","log":[{"id":1,"text":"12:00:00  x","isError":false}],"updated":1700000000.5,
        "rangeStart":0,"rangeEnd":100,"rangeFinished":1,"rangeNonTried":3})");
}

// Each row changes one thing in a valid document, so a refusal can be traced to that change alone.
TEST(RescueRecords, DecodeRulesForMalformedAndEdgeRecords)
{
    // The edit receives the whole document by reference, which lets a row replace it altogether,
    // as the "not an object" row does with an array.
    struct Row {
        const char* name;
        bool isJob;
        std::function<void(json&)> edit;
        bool accepted;
    };
    const auto big = std::numeric_limits<std::uint64_t>::max();
    // Limits come in pairs: uid passes at 4294967295 and fails one higher, chunkBytes passes at
    // 67108864 (64 << 20) and fails at 67108865. The literal for 2^64 does not fit an unsigned
    // 64-bit integer, so the parser holds it as floating point and the range check has to cover
    // that form too. Paths with a NUL are built with an explicit length, because a std::string
    // made from a bare literal would end at the first NUL.
    const Row rows[] = {
        {"valid job", true, [](json&) {}, true},
        {"optionals absent", true, [](json& j) { j.erase("ownerPID"); }, true},
        {"optional null", true,
         [](json& j) {
             j["ownerPID"] = nullptr;
             j["readTimeoutSec"] = nullptr;
         },
         true},
        {"optional of wrong type", true, [](json& j) { j["ownerPID"] = "12"; }, false},
        {"unknown key ignored", true,
         [](json& j) {
             j["futureField"] = {1, 2};
         },
         true},
        {"missing required key", true, [](json& j) { j.erase("reverse"); }, false},
        {"required null", true, [](json& j) { j["sourcePath"] = nullptr; }, false},
        {"text of wrong type", true, [](json& j) { j["imagePath"] = 5; }, false},
        {"bool of wrong type", true, [](json& j) { j["sparse"] = 1; }, false},
        {"negative unsigned", true, [](json& j) { j["uid"] = -1; }, false},
        {"uid above 32 bits", true, [](json& j) { j["uid"] = 4294967296ULL; }, false},
        {"uid at 32-bit max", true, [](json& j) { j["uid"] = 4294967295ULL; }, true},
        {"rangeEnd at u64 max", true, [big](json& j) { j["rangeEnd"] = big; }, true},
        {"rangeEnd 2^64", true, [](json& j) { j["rangeEnd"] = json::parse("18446744073709551616"); }, false},
        {"whole-valued float accepted", true, [](json& j) { j["chunkBytes"] = 4096.0; }, true},
        {"fraction refused", true, [](json& j) { j["chunkBytes"] = 4096.5; }, false},
        {"ownerPID above i32", true, [](json& j) { j["ownerPID"] = 2147483648LL; }, false},
        {"negative i64", true, [](json& j) { j["skipMiB"] = std::numeric_limits<std::int64_t>::min(); }, true},
        {"chunkBytes at 64 MiB", true, [](json& j) { j["chunkBytes"] = 64 << 20; }, true},
        {"chunkBytes one above 64 MiB", true, [](json& j) { j["chunkBytes"] = (64 << 20) + 1; }, false},
        {"chunkBytes 3 GiB", true, [](json& j) { j["chunkBytes"] = 3LL << 30; }, false},
        {"NUL inside a path", true, [](json& j) { j["statusPath"] = std::string("/tmp/s\0.json", 13); }, false},
        {"NUL ending a path", true, [](json& j) { j["imagePath"] = std::string("/tmp/i\0", 7); }, false},
        {"NUL in the control path", true, [](json& j) { j["controlPath"] = std::string("\0", 1); }, false},
        {"not an object", true, [](json& j) { j = json::array(); }, false},
        {"valid status", false, [](json&) {}, true},
        {"status without activity and pid", false, [](json& j) { j.erase("activity"); }, true},
        {"state in other case", false, [](json& j) { j["state"] = "Running"; }, false},
        {"unknown state", false, [](json& j) { j["state"] = "paused_auto"; }, false},
        {"pausedAuto", false, [](json& j) { j["state"] = "pausedAuto"; }, true},
        {"log entry incomplete", false, [](json& j) { j["log"][0].erase("isError"); }, false},
        {"log not an array", false, [](json& j) { j["log"] = json::object(); }, false},
        {"double given as integer", false, [](json& j) { j["rateMBps"] = 3; }, true},
        {"double given as text", false, [](json& j) { j["elapsed"] = "1"; }, false},
    };
    for (const auto& row : rows) {
        // Built anew for each row, so no edit carries over into the next one.
        json j = row.isJob ? validJob() : validStatus();
        row.edit(j);
        // Going through text makes the decoder parse real bytes; 4096.0, for one, is dumped with
        // its decimal point and arrives as a float.
        const std::string bytes = j.dump();
        bool ok = row.isJob ? decodeRescueJob(bytes).has_value() : decodeRescueStatus(bytes).has_value();
        EXPECT_EQ(ok, row.accepted) << row.name;
    }
    // Broken text cannot be produced by editing a parsed document, so these two inputs bypass the
    // table.
    EXPECT_FALSE(decodeRescueJob("{\"sourcePath\":").has_value()) << "truncated JSON";
    EXPECT_FALSE(decodeRescueJob("").has_value()) << "empty file";
}

// Fields are set to the ends of their ranges or to values that a detour through another number
// type would alter.
TEST(RescueRecords, RoundTripKeepsFullRangeValues)
{
    RescueJob job;
    job.sourcePath = "/dev/nvme0n1";
    // Non-ASCII text, quotes and a backslash: the last two must be escaped in JSON and restored on
    // decoding.
    job.imagePath = "/media/ü/\"quoted\"\\.img";
    job.mapPath = job.imagePath + ".mapfile";
    job.statusPath = "/tmp/hlvr-x/status.json";
    job.controlPath = "/tmp/hlvr-x/control";
    job.uid = std::numeric_limits<std::uint32_t>::max();
    job.gid = 0;
    job.chunkBytes = kMaxChunkBytes;
    job.retries = -3;
    job.sparse = true;
    job.german = true;
    // 2^53 + 1 is the first whole number a double cannot hold. Passed through one,
    // 9007199254740993 would come back as 9007199254740992 and the comparison below would fail.
    job.rangeStart = (std::uint64_t{1} << 53) + 1;
    job.rangeEnd = std::numeric_limits<std::uint64_t>::max();
    job.skipMiB = std::numeric_limits<std::int64_t>::min();
    job.ownerPID = -1;
    job.readTimeoutSec = 360;
    auto text = encode(job);
    ASSERT_TRUE(text);
    // Searches the entire text, string values included, so the paths above must stay free of
    // spaces for this check to work.
    EXPECT_EQ(text->find_first_of(" \n"), std::string::npos) << "compact output";
    EXPECT_EQ(decodeRescueJob(*text), job);

    RescueStatus status;
    status.state = RescueState::PausedAuto;
    status.total = std::numeric_limits<std::uint64_t>::max();
    status.currentPos = (std::uint64_t{1} << 53) + 3;
    // 0.1 has no exact binary form, so the encoder must write enough digits for the same double to
    // be read back.
    status.rateMBps = 0.1;
    status.elapsed = 1e-9;
    status.updated = 1766332800.123456;
    status.errorEvents = std::numeric_limits<std::int64_t>::min();
    status.cells = std::string(2048, '9');
    status.pid = 4242;
    auto statusText = encode(status);
    ASSERT_TRUE(statusText);
    // Parsed separately from the record decoder to see the shape of the text itself: which keys
    // are present, and that an empty log is still an array.
    auto parsed = json::parse(*statusText);
    EXPECT_FALSE(parsed.contains("activity")) << "absent optional is left out, not null";
    EXPECT_TRUE(parsed["log"].is_array());
    EXPECT_EQ(decodeRescueStatus(*statusText), status);
}

// JSON has no notation for NaN or the infinities and its text has to be Unicode, so the encoder
// returns nothing for such records.
TEST(RescueRecords, EncodingRefusesWhatJsonCannotCarry)
{
    for (double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        // One bad field per record; with all three in a single record, a check on one field would
        // hide a missing check on another.
        RescueStatus a, b, c;
        a.rateMBps = bad;
        b.elapsed = bad;
        c.updated = bad;
        EXPECT_FALSE(encode(a));
        EXPECT_FALSE(encode(b));
        EXPECT_FALSE(encode(c));
    }
    RescueJob job;
    job.sourcePath = "/dev/\xff\xfe";  // a Linux path need not be UTF-8
    EXPECT_FALSE(encode(job));
}

// Also pins the spelling of each state name, since every name is converted to a state and back.
TEST(RescueRecords, OnlyFinishedStoppedAndFailedAreFinal)
{
    const std::pair<const char*, bool> rows[] = {{"starting", false},   {"running", false}, {"paused", false},
                                                 {"pausedAuto", false}, {"finished", true}, {"stopped", true},
                                                 {"failed", true}};
    for (auto [text, final] : rows) {
        auto state = rescueStateFromText(text);
        // Has to be an ASSERT: the lines after it dereference the optional.
        ASSERT_TRUE(state) << text;
        EXPECT_EQ(isFinal(*state), final) << text;
        EXPECT_EQ(toText(*state), text);
    }
}

}  // namespace
}  // namespace halvora::imaging
