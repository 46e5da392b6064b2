#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

namespace halvora::ui {

// Runs work off the main thread for one owner (a view model) and brings each
// result back to the main thread. The owner holds one BackgroundTasks; when
// it ends, its token expires: results still on their way are dropped, and
// nothing waits for the work itself. So closing a window while an unmount or
// a listing hangs on a dying drive never hangs the window.
//
// The work runs on a thread of its own and must capture copies of what it
// needs, never the owner (`this`): the owner may be gone before the work
// ends. `done` runs on the main thread, and only while the owner still
// lives, so it may use `this`. Work left running when the process exits is
// cut off with it.
//
// Main thread only (run() and the destructor).
class BackgroundTasks {
public:
    BackgroundTasks() = default;
    ~BackgroundTasks() = default;
    BackgroundTasks(const BackgroundTasks&) = delete;
    BackgroundTasks& operator=(const BackgroundTasks&) = delete;

    // Starts `work()` on a new thread; its result is handed to `done(result)`
    // (or `done()` when the work returns nothing) on the main thread.
    template <typename Work, typename Done> void run(Work work, Done done);

    // A copyable handle that work may call from its thread any number of
    // times to bring a step (progress, a batch of finds) to the main thread.
    // Steps run in the order they were posted, before the `done` of work
    // started after the handle was taken, and only while the owner lives.
    class Post {
    public:
        void operator()(std::function<void()> step) const;

    private:
        friend class BackgroundTasks;
        explicit Post(std::weak_ptr<const int> token) : m_token(std::move(token)) {}
        std::weak_ptr<const int> m_token;
    };
    Post poster() const;

    // Work started and not yet answered (delivered or dropped), over every
    // owner of the process: for tests that wait until stray work has ended.
    static std::size_t unfinished() { return counter().load(); }

private:
    static std::atomic<std::size_t>& counter();
    // Queues `answer` on the application object. Once the application has
    // ended, the answer is dropped: work may outlive it.
    static void postToMainThread(std::function<void()> answer);
    // The same for a step that is not the answer of the work (not counted).
    static void postStepToMainThread(std::function<void()> step);
    // Notes the application object answers go to (main thread).
    static void openPostOffice();

    // Expires with this object; the queued answers check it on the main
    // thread, where it is also destroyed, so the check cannot race the end.
    std::shared_ptr<const int> m_token = std::make_shared<const int>(0);
};

template <typename Work, typename Done> void BackgroundTasks::run(Work work, Done done)
{
    openPostOffice();
    std::weak_ptr<const int> token = m_token;
    ++counter();
    std::thread([token, work = std::move(work), done = std::move(done)]() mutable {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            postToMainThread([token, done = std::move(done)]() mutable {
                if (!token.expired())
                    done();
            });
        } else {
            auto result = work();
            postToMainThread([token, done = std::move(done), result = std::move(result)]() mutable {
                if (!token.expired())
                    done(std::move(result));
            });
        }
    }).detach();
}

}  // namespace halvora::ui
