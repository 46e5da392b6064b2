#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::diagnostics {

// One point of the speed curve. Raw test: x is the start on the drive in GB;
// file test: seconds since the start of its write or read phase.
struct BenchPoint {
    std::int64_t id = 0;  // from 1; write and read points share one sequence
    std::string series;   // "read" or "write"
    double x = 0;
    double y = 0;  // MB/s; 0 for a raw point whose read failed

    bool operator==(const BenchPoint&) const = default;
};

// One labelled result, copied to the clipboard as "label: value".
struct BenchResult {
    std::string id;
    std::string label;  // in the job's language
    std::string value;

    bool operator==(const BenchResult&) const = default;
};

// The state words of a run.
namespace bench_state {
inline constexpr std::string_view kStarting = "starting";
inline constexpr std::string_view kRunning = "running";
inline constexpr std::string_view kFinished = "finished";
inline constexpr std::string_view kStopped = "stopped";
inline constexpr std::string_view kFailed = "failed";
}  // namespace bench_state

// The state of a run, replaced in "status.json" many times a run.
struct BenchStatus {
    std::string state{bench_state::kStarting};
    std::string stage;       // empty before the first stage
    double progress = 0;     // 0 to 1 over the whole run
    double currentMBps = 0;  // the sequential stage running now
    std::vector<BenchPoint> points;
    std::vector<BenchResult> results;  // each id at most once
    std::map<std::string, double> metrics;
    std::string message;  // the failure text in state "failed"
    double updated = 0;   // seconds since 1970 (UTC) of this write

    // The value of a metric key, if present.
    std::optional<double> metric(const std::string& key) const;
    const BenchResult* result(const std::string& id) const;
    bool operator==(const BenchStatus&) const = default;
};

// Every word other than "running" and "starting" ends a run.
bool isFinalBenchState(std::string_view state);

// Compact JSON with the keys in their table order. Throws
// nlohmann::json::exception when a text is not UTF-8.
std::string encodeBenchStatus(const BenchStatus& status);
// None when a key of the status or of any point or result is missing or
// of the wrong type, or a metric is not a number.
std::optional<BenchStatus> decodeBenchStatus(std::string_view bytes);

}  // namespace halvora::diagnostics
