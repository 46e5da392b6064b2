/*
 * Turns a BenchJob into compact JSON and back. Both functions list the keys by hand, so a new
 * field must be added to each, or it is lost or makes decoding fail.
 */
#include "diagnostics/BenchJob.h"

#include "helper/JsonCodec.h"

namespace halvora::diagnostics {

using helper::JsonObjectReader;

std::string encodeBenchJob(const BenchJob& job)
{
    // The ordered variant keeps insertion order; plain nlohmann::json would sort the keys.
    nlohmann::ordered_json o;
    o["mode"] = job.mode;
    o["path"] = job.path;
    o["sizeMiB"] = job.sizeMiB;
    o["positions"] = job.positions;
    o["seconds"] = job.seconds;
    o["randomTests"] = job.randomTests;
    o["statusPath"] = job.statusPath;
    o["controlPath"] = job.controlPath;
    o["german"] = job.german;
    return helper::dumpCompact(o);
}

std::optional<BenchJob> decodeBenchJob(std::string_view bytes)
{
    try {
        nlohmann::json o = helper::parseObject(bytes);
        JsonObjectReader r(o);
        BenchJob job;
        job.mode = r.text("mode");
        job.path = r.text("path");
        job.sizeMiB = r.integer<std::int64_t>("sizeMiB");
        job.positions = r.integer<std::int64_t>("positions");
        job.seconds = r.integer<std::int64_t>("seconds");
        job.randomTests = r.boolean("randomTests");
        job.statusPath = r.text("statusPath");
        job.controlPath = r.text("controlPath");
        job.german = r.boolean("german");
        // Numbers are returned without a range check; code such as planCurve and runSubTest limits
        // them where they are used.
        return job;
    } catch (const helper::JsonRecordError&) {
        return std::nullopt;
    }
}

}  // namespace halvora::diagnostics
