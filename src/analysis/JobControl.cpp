/*
 * Keeps a cancel and a pause flag behind one mutex for a worker to poll between pieces of work.
 */
#include "analysis/JobControl.h"

#include <chrono>
#include <thread>

namespace halvora::analysis {

void JobControl::cancel()
{
    std::lock_guard guard(m_lock);
    m_cancelled = true;
}

void JobControl::setPaused(bool paused)
{
    std::lock_guard guard(m_lock);
    m_paused = paused;
}

bool JobControl::isCancelled() const
{
    std::lock_guard guard(m_lock);
    return m_cancelled;
}

bool JobControl::isPaused() const
{
    std::lock_guard guard(m_lock);
    return m_paused;
}

bool JobControl::pausePoint() const
{
    if (isPaused()) {
        // Cancelling is tested before each sleep, so a paused job can be stopped without resuming
        // it.
        while (!isCancelled()) {
            std::this_thread::sleep_for(std::chrono::microseconds(100000));
            if (!isPaused())
                break;
        }
    }
    // Asked afresh, since a cancel may arrive during the last sleep.
    return isCancelled();
}

}  // namespace halvora::analysis
