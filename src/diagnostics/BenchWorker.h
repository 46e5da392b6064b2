#pragma once

#include "diagnostics/BenchIo.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace halvora::diagnostics {

// One entry of the four-profile test.
struct BenchProfile {
    std::string_view id;
    std::string_view label;  // the same in both languages
    bool random;
    std::size_t threads;  // the queue depth: one thread per slot
    std::size_t blockSize;
};

inline constexpr BenchProfile kBenchProfiles[] = {
    {"seq1m_q8", "SEQ 1 MiB · Q8", false, 8, 1024 * 1024},
    {"seq1m_q1", "SEQ 1 MiB · Q1", false, 1, 1024 * 1024},
    {"rnd4k_q32", "RND 4 KiB · Q32", true, 32, 4096},
    {"rnd4k_q1", "RND 4 KiB · Q1", true, 1, 4096},
};

// What the workers of one profile sub-test share with its coordinator. Held
// by shared reference: a worker stuck in a hung read keeps it alive after
// the coordinator gave up on it.
struct BenchSubTest {
    BenchSubTest(std::shared_ptr<BenchIo> target, std::size_t threads) : io(std::move(target)), counters(threads)
    {
        active = threads;
    }

    std::shared_ptr<BenchIo> io;
    std::size_t blockSize = 0;
    bool write = false;
    bool random = false;
    bool record = false;  // latencies: only a random profile with one thread
    std::uint64_t regionSize = 0;
    std::uint64_t blockCount = 1;
    std::chrono::steady_clock::time_point deadline;
    // The process-wide (or the run's own) stop flag; held here as well, so
    // that a worker waking from a hung transfer after the run still reads
    // a live flag.
    std::shared_ptr<const std::atomic<std::int32_t>> stopFlag;

    // Set by the coordinator when the control file says "stop".
    std::atomic<bool> stop{false};
    // Completed transfers per worker, counted as they complete, so that a
    // worker that hangs still leaves what it did.
    std::vector<std::atomic<std::uint64_t>> counters;

    std::mutex lock;  // guards latencies, active and the wake-up
    std::condition_variable left;
    std::vector<std::uint32_t> latencies;  // µs, from the recording worker
    std::size_t active = 0;                // workers not yet done

    bool stopping() const;
    // Waits at most `slice` for every worker to be done; true when they are.
    bool waitAll(std::chrono::milliseconds slice);
    std::uint64_t transfers() const;
};

// The body of worker `index`: blocking positioned transfers of the block
// size until the deadline, a stop or the first error. Sequential workers go
// round their own region; random ones draw uniform 64-bit block numbers
// over the whole range. Each worker has its own aligned buffer. Marks
// itself done in `sub` in every case, also when its buffer could not be had.
void benchWorker(BenchSubTest& sub, std::size_t index);

// Fills a buffer with bytes from the kernel's random source.
void fillRandomBytes(unsigned char* data, std::size_t length);

// Stamps `counter` into the first bytes of every 4 KiB unit of `block`, so
// that no written unit repeats an earlier one and neither compression nor
// deduplication on the medium can make writing look faster.
void stampBlock(unsigned char* block, std::size_t length, std::uint64_t counter);

}  // namespace halvora::diagnostics
