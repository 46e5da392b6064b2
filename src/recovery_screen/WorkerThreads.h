#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace halvora::recovery_screen {

// Runs each piece of work on a thread of its own that nobody joins, so
// neither the end of the owner nor the end of the window ever waits for a
// carve or a listing on a dying drive. The work gets a Post that queues a
// step for the main thread; a queued step runs only while the owner lives,
// checked on the main thread, where the owner also ends.
class WorkerThreads {
public:
    class Post {
    public:
        void operator()(std::function<void()> step) const
        {
            auto* app = QCoreApplication::instance();
            if (!app)
                return;
            QMetaObject::invokeMethod(
                app,
                [alive = m_alive, step = std::move(step)] {
                    if (alive.lock())
                        step();
                },
                Qt::QueuedConnection);
        }

    private:
        friend class WorkerThreads;
        explicit Post(std::weak_ptr<int> alive) : m_alive(std::move(alive)) {}
        std::weak_ptr<int> m_alive;
    };

    WorkerThreads() = default;
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    Post poster() const { return Post(m_alive); }

    // `work` owns everything it uses; it must never reach into the owner.
    template <typename Work> void run(Work work)
    {
        auto live = m_live;
        live->fetch_add(1);
        std::thread([live, work = std::move(work)]() mutable {
            work();
            live->fetch_sub(1);
        }).detach();
    }

    // The number of threads of this owner still running; it stays readable
    // after the owner has ended, so a test can see its threads finish.
    std::shared_ptr<const std::atomic<int>> liveThreads() const { return m_live; }

private:
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::shared_ptr<std::atomic<int>> m_live = std::make_shared<std::atomic<int>>(0);
};

// Lets a worker's progress through at most every 50 ms (and always its last
// value), so a search that examines millions of positions does not flood the
// main thread with millions of steps.
class ProgressGate {
public:
    bool due(bool last = false)
    {
        auto now = std::chrono::steady_clock::now();
        if (!last && m_any && now - m_last < std::chrono::milliseconds(50))
            return false;
        m_any = true;
        m_last = now;
        return true;
    }

private:
    bool m_any = false;
    std::chrono::steady_clock::time_point m_last;
};

}  // namespace halvora::recovery_screen
