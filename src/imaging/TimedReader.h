#pragma once

#include "imaging/AlignedBuffer.h"
#include "platform/BlockDevice.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace halvora::imaging {

// The result of one read: `n` as the read returned it, `err` its error
// number when `n` is below 0, else 0.
struct PreadBox {
    std::int64_t n = 0;
    int err = 0;
};

// Runs each read of the source on a thread of its own, so the engine can
// keep writing its status and obeying stop while a drive hangs, and can give
// up a read that never returns. One read at a time per reader; the engine
// keeps a few readers to have reads ahead under way while it writes. The
// hand-over sleeps on a condition variable and never spins, so a machine
// without a free core loses nothing to it.
class TimedReader {
public:
    TimedReader() = default;
    // An idle thread is ended and joined; a thread still blocked in a read is
    // left to finish on its own.
    ~TimedReader();
    TimedReader(const TimedReader&) = delete;
    TimedReader& operator=(const TimedReader&) = delete;

    // Starts reading `length` bytes at `offset` into `buffer` from
    // `bufferOffset` on. The thread shares ownership of source and buffer
    // until its read returns.
    void start(std::shared_ptr<platform::SourceHandle> source, std::shared_ptr<AlignedBuffer> buffer,
               std::size_t bufferOffset, std::size_t length, std::uint64_t offset);
    // Waits at most `slice` for the read started last; none while it runs.
    std::optional<PreadBox> wait(std::chrono::milliseconds slice);
    // Gives up the read under way: its thread keeps running until the read
    // returns, then ends; the next start uses a fresh thread. True when a
    // read was still under way.
    bool abandon();

private:
    struct Channel;
    static void serve(const std::shared_ptr<Channel>& ch);
    void ensureThread();

    std::shared_ptr<Channel> m_channel;
};

}  // namespace halvora::imaging
