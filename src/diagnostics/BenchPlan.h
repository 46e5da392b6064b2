#pragma once

#include <cstdint>
#include <optional>

namespace halvora::diagnostics {

inline constexpr std::uint64_t kMiB = 1024 * 1024;
// The smallest drive (or stand-in file) the raw test accepts.
inline constexpr std::uint64_t kSmallestTarget = 64 * kMiB;
// Transfers of the read curve and of the test-file run.
inline constexpr std::size_t kSequentialBlock = 4 * kMiB;

// Where the raw read curve measures: `points` stretches of `sampleBytes`
// each, the first at 0 and the last `sampleBytes` before the end.
struct CurvePlan {
    std::int64_t points = 2;
    std::uint64_t sampleBytes = 0;
    std::uint64_t size = 0;
    std::uint64_t alignment = 4096;

    // Start of point k (0 ≤ k < points), a multiple of the alignment.
    std::uint64_t offset(std::int64_t k) const;
};

// The job asks for `positions` points (at least 2) of `sizeMiB` MiB (at
// least 16), never more than size / points. The number of points is capped
// so that each point reads at least one aligned unit. `size` must be at least
// `alignment`.
CurvePlan planCurve(std::uint64_t size, std::uint64_t alignment, std::int64_t positions, std::int64_t sizeMiB);

// Size of the test file for a job's `sizeMiB`: 64 MiB below 65, else the
// value rounded down to a multiple of 4 MiB.
std::uint64_t testFileBytes(std::int64_t sizeMiB);

// The free-space rule: the test file and 512 MiB to spare. Unknown free
// space is not checked.
bool enoughFreeSpace(std::optional<std::uint64_t> freeBytes, std::uint64_t testBytes);

// Index of the 99th percentile in `count` ascending values (count > 0).
std::size_t p99Index(std::size_t count);

}  // namespace halvora::diagnostics
