/*
 * Converts a RescueJob to compact JSON and back. Both directions spell the same key strings by
 * hand, so a new field has to be added to each of them. Encoding catches the JSON library's
 * exceptions and decoding catches record errors; either way the caller gets an empty optional
 * instead of a partial result.
 */
#include "imaging/RescueJob.h"

#include "helper/JsonCodec.h"

namespace halvora::imaging {

std::optional<std::string> encode(const RescueJob& job)
{
    // The ordered type keeps insertion order, so the keys are written in the order of these lines.
    nlohmann::ordered_json o;
    o["sourcePath"] = job.sourcePath;
    o["imagePath"] = job.imagePath;
    o["mapPath"] = job.mapPath;
    o["statusPath"] = job.statusPath;
    o["controlPath"] = job.controlPath;
    o["uid"] = job.uid;
    o["gid"] = job.gid;
    o["chunkBytes"] = job.chunkBytes;
    o["retries"] = job.retries;
    o["sparse"] = job.sparse;
    o["resume"] = job.resume;
    o["german"] = job.german;
    o["rangeStart"] = job.rangeStart;
    o["rangeEnd"] = job.rangeEnd;
    o["reverse"] = job.reverse;
    o["skipMiB"] = job.skipMiB;
    // An unset optional leaves its key out instead of writing null.
    if (job.ownerPID)
        o["ownerPID"] = *job.ownerPID;
    if (job.readTimeoutSec)
        o["readTimeoutSec"] = *job.readTimeoutSec;
    // Text that is not UTF-8 is accepted by the assignments above and fails only here, when it is
    // dumped.
    try {
        return helper::dumpCompact(o);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::optional<RescueJob> decodeRescueJob(std::string_view bytes, std::string* why)
{
    try {
        nlohmann::json doc = helper::parseObject(bytes);
        helper::JsonObjectReader r(doc);
        RescueJob job;
        job.sourcePath = r.text("sourcePath");
        job.imagePath = r.text("imagePath");
        job.mapPath = r.text("mapPath");
        job.statusPath = r.text("statusPath");
        job.controlPath = r.text("controlPath");
        job.uid = r.integer<std::uint32_t>("uid");
        job.gid = r.integer<std::uint32_t>("gid");
        // The limit itself is allowed: 67108864 passes, 67108865 is rejected. The throw lands in
        // the catch below and so fills `why` like a reader's error.
        job.chunkBytes = r.integer<std::int64_t>("chunkBytes");
        // Every chunk is held in memory several times over (reads ahead).
        if (job.chunkBytes > kMaxChunkBytes)
            throw helper::JsonRecordError("\"chunkBytes\" is not a whole number in range");
        job.retries = r.integer<std::int64_t>("retries");
        job.sparse = r.boolean("sparse");
        job.resume = r.boolean("resume");
        job.german = r.boolean("german");
        job.rangeStart = r.integer<std::uint64_t>("rangeStart");
        job.rangeEnd = r.integer<std::uint64_t>("rangeEnd");
        job.reverse = r.boolean("reverse");
        job.skipMiB = r.integer<std::int64_t>("skipMiB");
        job.ownerPID = r.optionalInteger<std::int32_t>("ownerPID");
        job.readTimeoutSec = r.optionalInteger<std::int64_t>("readTimeoutSec");
        return job;
    } catch (const helper::JsonRecordError& e) {
        // `why` is written only on failure; after a success it keeps its old content.
        if (why)
            *why = e.what();
        return std::nullopt;
    }
}

}  // namespace halvora::imaging
