#pragma once

#include "imaging/AlignedBuffer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace halvora::imaging {

// Writes the image's pieces on a thread of its own, one after another in the
// order they were handed over, so a pass reads on while the pieces before go
// to the target. At most `depth` pieces wait; handing over one more waits for
// room. After the first failed write nothing more is written: the pieces
// still waiting come back unwritten, so whoever marks the map by what comes
// back never claims bytes that are not in the image.
class ImageWriter {
public:
    // Writes all `length` bytes of `data` at `pos`: 0, or the error number.
    using Sink = std::function<int(const unsigned char* data, std::size_t length, std::uint64_t pos)>;

    struct Piece {
        std::uint64_t pos = 0;
        std::uint64_t length = 0;
        std::shared_ptr<AlignedBuffer> buffer;  // handed back for reuse
        bool written = false;
    };

    ImageWriter(Sink sink, std::size_t depth);
    // Lets the write under way end, gives up the pieces still waiting and
    // joins the thread.
    ~ImageWriter();
    ImageWriter(const ImageWriter&) = delete;
    ImageWriter& operator=(const ImageWriter&) = delete;

    // Queues the first `length` bytes of `buffer` for `pos`. False, with
    // nothing queued, once a write has failed.
    bool push(std::shared_ptr<AlignedBuffer> buffer, std::uint64_t length, std::uint64_t pos);
    // The pieces done (written or given up) since the last call, in order.
    std::vector<Piece> takeDone();
    // Waits until no piece is waiting or being written.
    void drain();
    // The error number of the first failed write; 0 while none failed.
    int error() const;

private:
    void serve();

    const Sink m_sink;
    const std::size_t m_depth;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Piece> m_waiting;
    std::vector<Piece> m_done;
    bool m_busy = false;
    bool m_quit = false;
    int m_error = 0;
    std::thread m_thread;  // last: it starts once everything above exists
};

}  // namespace halvora::imaging
