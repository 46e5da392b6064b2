/*
 * Does the arithmetic for measuring points, test-file size, free space and percentile from the
 * arguments alone, with no I/O. It brings job values into a usable range, so callers can pass them
 * on as decoded.
 */
#include "diagnostics/BenchPlan.h"

#include <algorithm>

namespace halvora::diagnostics {

namespace {

std::uint64_t roundDown(std::uint64_t value, std::uint64_t unit)
{
    return value / unit * unit;
}

// A job value of MiB can be anything; beyond this every drive is smaller.
constexpr std::int64_t kMiBLimit = std::int64_t{1} << 40;

}  // namespace

CurvePlan planCurve(std::uint64_t size, std::uint64_t alignment, std::int64_t positions, std::int64_t sizeMiB)
{
    CurvePlan plan;
    plan.size = size;
    plan.alignment = alignment;
    const auto units = static_cast<std::int64_t>(std::max<std::uint64_t>(size / alignment, 1));
    // At least two points, and otherwise no more than there are aligned units.
    plan.points = std::clamp<std::int64_t>(positions, 2, std::max<std::int64_t>(units, 2));
    const std::uint64_t wanted = static_cast<std::uint64_t>(std::clamp<std::int64_t>(sizeMiB, 16, kMiBLimit)) * kMiB;
    // Limits a sample to its part of the drive so that neighbours do not overlap: 1 GiB with 100
    // points allows about 10 MiB each, even if 64 were wanted.
    const std::uint64_t share = size / static_cast<std::uint64_t>(plan.points);
    plan.sampleBytes = roundDown(std::min(share, wanted), alignment);
    return plan;
}

std::uint64_t CurvePlan::offset(std::int64_t k) const
{
    if (sampleBytes >= size || points < 2)
        return 0;
    // 128 bits, because a 20 TB span times a k of a million exceeds 64 bits. The last k yields the
    // whole span, so the final sample ends at the drive's end, less rounding.
    const unsigned __int128 span = size - sampleBytes;
    const auto at =
        static_cast<std::uint64_t>(span * static_cast<std::uint64_t>(k) / static_cast<std::uint64_t>(points - 1));
    return roundDown(at, alignment);
}

std::uint64_t testFileBytes(std::int64_t sizeMiB)
{
    if (sizeMiB < 65)
        return 64 * kMiB;
    // Whole multiples of 4 MiB: 1001 becomes 1000.
    return static_cast<std::uint64_t>(std::min(sizeMiB, kMiBLimit) / 4 * 4) * kMiB;
}

bool enoughFreeSpace(std::optional<std::uint64_t> freeBytes, std::uint64_t testBytes)
{
    // An unknown amount of free space passes; a known one must leave 512 MiB over.
    return !freeBytes || *freeBytes >= testBytes + 512 * kMiB;
}

std::size_t p99Index(std::size_t count)
{
    // Needs a count of at least 1, since count - 1 wraps around at 0; storeSubTest checks for
    // empty first.
    return std::min(count - 1, static_cast<std::size_t>(static_cast<double>(count) * 0.99));
}

}  // namespace halvora::diagnostics
