#include "ui/BackgroundTasks.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>

namespace halvora::ui {

namespace {

// Where answers go. Never destroyed: a worker may still post while the
// process winds down, after static objects are gone.
struct PostOffice {
    std::mutex mutex;
    QCoreApplication* app = nullptr;
};

PostOffice& postOffice()
{
    static auto* office = new PostOffice;
    return *office;
}

// Runs while the application object is being destroyed: after it, posting
// would reach a dead object.
void closePostOffice()
{
    std::lock_guard lock(postOffice().mutex);
    postOffice().app = nullptr;
}

}  // namespace

std::atomic<std::size_t>& BackgroundTasks::counter()
{
    static auto* count = new std::atomic<std::size_t>(0);
    return *count;
}

void BackgroundTasks::openPostOffice()
{
    auto* app = QCoreApplication::instance();
    std::lock_guard lock(postOffice().mutex);
    if (postOffice().app == app || !app)
        return;
    postOffice().app = app;
    qAddPostRoutine(closePostOffice);
}

void BackgroundTasks::postToMainThread(std::function<void()> answer)
{
    std::lock_guard lock(postOffice().mutex);
    if (!postOffice().app) {
        --counter();
        return;
    }
    QMetaObject::invokeMethod(
        postOffice().app,
        [answer = std::move(answer)] {
            --counter();
            answer();
        },
        Qt::QueuedConnection);
}

void BackgroundTasks::postStepToMainThread(std::function<void()> step)
{
    std::lock_guard lock(postOffice().mutex);
    if (!postOffice().app)
        return;
    QMetaObject::invokeMethod(postOffice().app, std::move(step), Qt::QueuedConnection);
}

BackgroundTasks::Post BackgroundTasks::poster() const
{
    openPostOffice();
    return Post(m_token);
}

void BackgroundTasks::Post::operator()(std::function<void()> step) const
{
    postStepToMainThread([token = m_token, step = std::move(step)] {
        if (!token.expired())
            step();
    });
}

}  // namespace halvora::ui
