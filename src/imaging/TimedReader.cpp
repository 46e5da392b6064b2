/*
 * Passes reads to a worker thread through a shared Channel whose mutex guards the request, the
 * flags and the result. `start` fills in the request, `serve` takes it and reads with the lock
 * released, and `wait` collects the result. The thread is created by the first `start` and reused
 * until `abandon` drops the channel, after which a late result reaches nobody.
 */
#include "imaging/TimedReader.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace halvora::imaging {

// `hasWork` runs from the request until the worker takes it, `busy` covers the read itself, and
// `done` lasts from the result until `wait` collects it or a new `start` clears it.
struct TimedReader::Channel {
    std::mutex mutex;
    std::condition_variable cv;
    bool hasWork = false;
    bool busy = false;
    bool done = false;
    bool quit = false;
    std::shared_ptr<platform::SourceHandle> source;
    std::shared_ptr<AlignedBuffer> buffer;
    std::size_t bufferOffset = 0;
    std::size_t length = 0;
    std::uint64_t offset = 0;
    PreadBox box;
    std::thread thread;
};

TimedReader::~TimedReader()
{
    abandon();
}

void TimedReader::ensureThread()
{
    if (m_channel)
        return;
    m_channel = std::make_shared<Channel>();
    // The thread holds its own reference, so the channel outlives the reader if the thread is
    // detached.
    std::shared_ptr<Channel> ch = m_channel;
    m_channel->thread = std::thread([ch] { serve(ch); });
}

void TimedReader::start(std::shared_ptr<platform::SourceHandle> source, std::shared_ptr<AlignedBuffer> buffer,
                        std::size_t bufferOffset, std::size_t length, std::uint64_t offset)
{
    ensureThread();
    std::lock_guard lock(m_channel->mutex);
    m_channel->source = std::move(source);
    m_channel->buffer = std::move(buffer);
    m_channel->bufferOffset = bufferOffset;
    m_channel->length = length;
    m_channel->offset = offset;
    m_channel->done = false;
    m_channel->hasWork = true;
    m_channel->cv.notify_all();
}

std::optional<PreadBox> TimedReader::wait(std::chrono::milliseconds slice)
{
    if (!m_channel)
        return std::nullopt;
    std::unique_lock lock(m_channel->mutex);
    // The predicate ignores spurious wake-ups and returns at once if the result is already there.
    if (!m_channel->cv.wait_for(lock, slice, [&] { return m_channel->done; }))
        return std::nullopt;
    // Each result is handed out once.
    m_channel->done = false;
    return m_channel->box;
}

bool TimedReader::abandon()
{
    if (!m_channel)
        return false;
    std::thread thread;
    bool idle = false;
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->quit = true;
        // A request not yet picked up counts as under way too.
        idle = !m_channel->busy && !m_channel->hasWork;
        thread = std::move(m_channel->thread);
        m_channel->cv.notify_all();
    }
    // Joined after the lock is released, because the worker needs the mutex to wake and see
    // `quit`.
    if (idle)
        thread.join();
    else
        thread.detach();  // blocked in a read; it ends once the read returns
    m_channel.reset();
    return !idle;
}

void TimedReader::serve(const std::shared_ptr<Channel>& ch)
{
    std::unique_lock lock(ch->mutex);
    for (;;) {
        ch->cv.wait(lock, [&] { return ch->hasWork || ch->quit; });
        // Work is tested before `quit`, so a request already queued is still read before the
        // thread ends.
        if (!ch->hasWork)
            return;
        ch->hasWork = false;
        ch->busy = true;
        // These local copies keep source and buffer alive during the unlocked read.
        auto source = ch->source;
        auto buffer = ch->buffer;
        std::size_t at = ch->bufferOffset;
        std::size_t length = ch->length;
        std::uint64_t offset = ch->offset;
        lock.unlock();
        int err = 0;
        std::int64_t n = source->read(buffer->data() + at, length, offset, err);
        lock.lock();
        ch->box = {n, n < 0 ? err : 0};
        ch->busy = false;
        ch->done = true;
        // The local copies also go before the lock is next released, so once `wait` returns the
        // result the worker no longer shares the buffer.
        ch->source.reset();
        ch->buffer.reset();
        ch->cv.notify_all();
        if (ch->quit)
            return;
    }
}

}  // namespace halvora::imaging
