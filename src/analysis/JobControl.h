#pragma once

#include <mutex>

namespace halvora::analysis {

// The pause/cancel token of one stoppable analysis job, shared between the
// screen (which sets the flags) and one worker (which reads them). Every
// access takes the lock for that access alone, never across a sleep, a read
// or a callback. Cancelling is final for the token; make a new one per job.
class JobControl {
public:
    void cancel();
    void setPaused(bool paused);
    bool isCancelled() const;
    bool isPaused() const;

    // The pause point of carving, the partition search and the recovered-file
    // writer: while paused (and not cancelled) sleeps in 100 ms steps, then
    // answers true when the worker must stop here.
    [[nodiscard]] bool pausePoint() const;
    // The listers' check: true when the worker must stop; pausing is ignored.
    [[nodiscard]] bool cancelCheck() const { return isCancelled(); }

private:
    mutable std::mutex m_lock;
    bool m_cancelled = false;
    bool m_paused = false;
};

}  // namespace halvora::analysis
