/*
 * One mutex guards the two lists and the flags shared by the caller and the writing thread. A
 * piece goes from the waiting list through the sink to the done list, where the caller collects
 * it. All waits share one condition variable, so wake-ups go to everyone and each waiter tests its
 * own condition.
 */
#include "imaging/ImageWriter.h"

#include <utility>

namespace halvora::imaging {

ImageWriter::ImageWriter(Sink sink, std::size_t depth)
    : m_sink(std::move(sink)),
      m_depth(depth < 1 ? 1 : depth),
      m_thread([this] { serve(); })
{}

ImageWriter::~ImageWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool ImageWriter::push(std::shared_ptr<AlignedBuffer> buffer, std::uint64_t length, std::uint64_t pos)
{
    std::unique_lock lock(m_mutex);
    // The error is part of the condition so that a caller blocked on a full queue wakes when
    // writing ends.
    m_changed.wait(lock, [&] { return m_waiting.size() < m_depth || m_error != 0; });
    if (m_error != 0)
        return false;
    m_waiting.push_back({pos, length, std::move(buffer), false});
    lock.unlock();
    m_changed.notify_all();
    return true;
}

std::vector<ImageWriter::Piece> ImageWriter::takeDone()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_done, {});
}

void ImageWriter::drain()
{
    std::unique_lock lock(m_mutex);
    // The piece being written is in neither list, so an empty queue alone does not mean the work
    // is done.
    m_changed.wait(lock, [&] { return m_waiting.empty() && !m_busy; });
}

int ImageWriter::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void ImageWriter::serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return !m_waiting.empty() || m_quit; });
        if (m_quit)
            break;
        Piece piece = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_busy = true;
        // Unlocked during the write, so pieces can be queued and collected meanwhile.
        lock.unlock();
        int err = m_sink(piece.buffer->data(), static_cast<std::size_t>(piece.length), piece.pos);
        lock.lock();
        m_busy = false;
        piece.written = err == 0;
        m_done.push_back(std::move(piece));
        // The lock stays held from here until the queue is emptied below, so no push can slip a
        // piece in after the thread has stopped taking them.
        if (err != 0) {
            m_error = err;
            break;
        }
        m_changed.notify_all();
    }
    // Given up: they come back unwritten, their buffers with them.
    while (!m_waiting.empty()) {
        m_done.push_back(std::move(m_waiting.front()));
        m_waiting.pop_front();
    }
    lock.unlock();
    m_changed.notify_all();
}

}  // namespace halvora::imaging
