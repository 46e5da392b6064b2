#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvora::imaging {

// The imaging job ("job.json"), written by the window, read by the helper.
// The largest read size a job may ask for: 64 MiB.
inline constexpr std::int64_t kMaxChunkBytes = 64 * 1048576;

struct RescueJob {
    std::string sourcePath;
    std::string imagePath;
    std::string mapPath;
    std::string statusPath;
    std::string controlPath;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::int64_t chunkBytes = 0;
    std::int64_t retries = 0;
    bool sparse = false;
    bool resume = false;
    bool german = false;
    std::uint64_t rangeStart = 0;
    std::uint64_t rangeEnd = 0;
    bool reverse = false;
    std::int64_t skipMiB = 0;
    std::optional<std::int32_t> ownerPID;
    std::optional<std::int64_t> readTimeoutSec;

    bool operator==(const RescueJob&) const = default;
};

// Compact JSON, keys equal to the field names, absent optionals left out.
// None when a text is not UTF-8 (JSON cannot carry it).
std::optional<std::string> encode(const RescueJob& job);
// A complete job or none; `why` (if given) receives the first violation.
std::optional<RescueJob> decodeRescueJob(std::string_view bytes, std::string* why = nullptr);

}  // namespace halvora::imaging
