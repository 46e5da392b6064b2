#pragma once

#include <atomic>
#include <cstdint>

namespace halvora::helper {

// The process-wide stop request: 0, or 1 once a stop was asked for. Signal
// handlers set it while other threads read it, hence a lock-free atomic.
extern std::atomic<std::int32_t> stopFlag;
static_assert(std::atomic<std::int32_t>::is_always_lock_free);

// Sets the flag; safe inside a signal handler.
void setStopFlag();
// Back to 0, before a new piece of stoppable work starts in this process.
void clearStopFlag();
// The handler installed for SIGINT and SIGTERM by the helpers.
void onHelperSignal(int signalNumber);

}  // namespace halvora::helper
