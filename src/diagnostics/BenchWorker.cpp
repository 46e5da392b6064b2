/*
 * Keeps a target under load until a deadline and counts the transfers that complete. The
 * coordinator fills in a BenchSubTest before its workers start, since they read the settings
 * without a lock. Each worker then bumps only its own atomic counter, and hands over latencies and
 * its place in `active` once, under the lock, when it ends. That wakes waitAll, while transfers
 * can be summed at any moment.
 */
#include "diagnostics/BenchWorker.h"

#include "imaging/AlignedBuffer.h"
#include "platform/RandomBytes.h"

#include <cstring>
#include <limits>
#include <random>

namespace halvora::diagnostics {

namespace {

constexpr std::size_t kStampUnit = 4096;
// Room taken up front, so that a growing list seldom has to be copied between transfers; more
// samples than this still fit.
constexpr std::size_t kLatencyReserve = 200000;

}  // namespace

void fillRandomBytes(unsigned char* data, std::size_t length)
{
    // The kernel's source does not fail on Linux; should it, a seeded
    // generator still keeps the bytes from compressing.
    if (!platform::randomBytes(data, length)) {
        std::mt19937_64 gen(std::random_device{}());
        for (std::size_t i = 0; i < length; ++i)
            data[i] = static_cast<unsigned char>(gen());
    }
}

namespace {

// Each call draws a fresh seed, so that parallel workers do not walk the same sequence of blocks.
std::mt19937_64 seededGenerator()
{
    std::uint64_t seed = 0;
    if (!platform::randomBytes(&seed, sizeof seed))
        seed = std::random_device{}();
    return std::mt19937_64(seed);
}

// Latencies move in before `active` drops, under the same lock, so whoever sees 0 also sees them.
// Call it once per worker: `active` is unsigned and would wrap below 0.
void markDone(BenchSubTest& sub, std::vector<std::uint32_t>* latencies)
{
    std::lock_guard<std::mutex> hold(sub.lock);
    if (latencies)
        sub.latencies = std::move(*latencies);
    --sub.active;
    sub.left.notify_all();
}

// Clamps instead of wrapping: 32 bits hold about 71 minutes, and a longer transfer is recorded as
// the largest value.
std::uint32_t microseconds(std::chrono::steady_clock::duration d)
{
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    if (us < 0)
        return 0;
    return static_cast<std::uint64_t>(us) > std::numeric_limits<std::uint32_t>::max()
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(us);
}

}  // namespace

// A 1 MiB block gets 256 stamps, at 0, 4096, 8192 and so on, all with the same counter; a tail
// shorter than the counter gets none.
void stampBlock(unsigned char* block, std::size_t length, std::uint64_t counter)
{
    for (std::size_t at = 0; at + sizeof counter <= length; at += kStampUnit)
        std::memcpy(block + at, &counter, sizeof counter);
}

bool BenchSubTest::stopping() const
{
    return stop.load(std::memory_order_relaxed) || (stopFlag && stopFlag->load(std::memory_order_relaxed) != 0);
}

// False only means that the slice ran out. The predicate covers workers that ended before the call
// as well as spurious wake-ups.
bool BenchSubTest::waitAll(std::chrono::milliseconds slice)
{
    std::unique_lock<std::mutex> hold(lock);
    return left.wait_for(hold, slice, [&] { return active == 0; });
}

std::uint64_t BenchSubTest::transfers() const
{
    std::uint64_t sum = 0;
    for (const auto& c : counters)
        sum += c.load(std::memory_order_relaxed);
    return sum;
}

void benchWorker(BenchSubTest& sub, std::size_t index)
{
    auto buffer = imaging::AlignedBuffer::make(sub.blockSize);
    if (!buffer) {
        // Without a buffer the worker still signs off, or waitAll would never see 0; its counter
        // stays at 0.
        markDone(sub, nullptr);
        return;
    }
    unsigned char* data = buffer->data();
    if (sub.write)
        fillRandomBytes(data, sub.blockSize);
    std::vector<std::uint32_t> latencies;
    if (sub.record)
        latencies.reserve(kLatencyReserve);
    std::mt19937_64 gen = seededGenerator();
    // Both bounds are inclusive, hence the - 1; `blockCount` must be at least 1, or the upper
    // bound wraps.
    std::uniform_int_distribution<std::uint64_t> pick(0, sub.blockCount - 1);
    const std::uint64_t regionStart = index * sub.regionSize;
    std::uint64_t position = regionStart;
    std::uint64_t written = 0;
    auto& counter = sub.counters[index];
    while (std::chrono::steady_clock::now() < sub.deadline && !sub.stopping()) {
        std::uint64_t offset;
        if (sub.random) {
            offset = pick(gen) * sub.blockSize;
        } else {
            // Worker 2 with 8 MiB regions and 1 MiB blocks reads from 16 to 23 MiB; at 24 the
            // block would cross the region's end, so it returns to 16. A region must hold at least
            // one block.
            if (position + sub.blockSize > regionStart + sub.regionSize)
                position = regionStart;
            offset = position;
            position += sub.blockSize;
        }
        // The worker's index sits above bit 48 and its own count below, so two workers never share
        // a stamp: worker 3 begins at 3 << 48.
        if (sub.write)
            stampBlock(data, sub.blockSize, (static_cast<std::uint64_t>(index) << 48) | written++);
        auto t0 = std::chrono::steady_clock::now();
        int err = 0;
        std::int64_t n = sub.write ? sub.io->write(data, sub.blockSize, offset, err)
                                   : sub.io->read(data, sub.blockSize, offset, err);
        // Only full blocks count. A short transfer is left out but the loop goes on; a negative
        // result ends this worker alone.
        if (n == static_cast<std::int64_t>(sub.blockSize)) {
            counter.fetch_add(1, std::memory_order_relaxed);
            if (sub.record)
                latencies.push_back(microseconds(std::chrono::steady_clock::now() - t0));
        } else if (n < 0) {
            break;
        }
    }
    markDone(sub, sub.record ? &latencies : nullptr);
}

}  // namespace halvora::diagnostics
