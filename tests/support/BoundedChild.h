#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace halvora::test {

// What a bounded child gave back.
struct BoundedResult {
    bool finished = false;     // the body returned within the limits
    std::string text;          // the body's own text, or why the child ended
    std::int64_t peakRss = 0;  // the child's largest resident size, bytes
};

// Runs `body` in a forked child whose address space is capped at
// `addressSpace` bytes, so a runaway allocation fails there instead of
// taking the machine's memory, and kills it after `limit`. Under the
// sanitizers no cap is set: their shadow memory reserves terabytes of
// address space (the caller's other bounds still hold). The body's text
// comes back through a pipe; gtest assertions inside it do not count.
BoundedResult runBounded(const std::function<std::string()>& body, std::int64_t addressSpace,
                         std::chrono::milliseconds limit);

// True in a build with a sanitizer that reserves shadow memory (address,
// thread, memory or hardware-assisted address).
bool sanitizedBuild();

}  // namespace halvora::test
