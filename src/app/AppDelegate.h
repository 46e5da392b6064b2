#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace halvora::ui {
class JobRegistry;
}  // namespace halvora::ui

namespace halvora::app {

// The answer to every request to quit: with no running job, quit now;
// otherwise ask, and on "Stop and quit" ask each job to stop and let the
// application end once none runs or 30 s have passed. The wait ticks on a
// timer, so the event loop (and with it every screen's status poll) keeps
// running meanwhile.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    enum class TerminateReply { Now, Cancel, Later };
    using Clock = std::chrono::steady_clock;
    // Shows the question; true for "Stop and quit", false for "Keep running".
    using Ask = std::function<bool(const QString& message, const QString& informative)>;

    explicit AppDelegate(ui::JobRegistry& registry, QObject* parent = nullptr);

    // Closing the last window asks to quit.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

    // Later: terminateLater() follows when the wait is over. A request while
    // waiting answers Later again without asking.
    TerminateReply applicationShouldTerminate();
    bool waiting() const { return m_timer.isActive(); }

    // Seams for tests: the question (default a modal warning box) and the clock.
    void setAsk(Ask ask) { m_ask = std::move(ask); }
    void setClock(std::function<Clock::time_point()> now) { m_now = std::move(now); }

    // The default question: a modal warning box whose default (Return) and
    // escape button is "Keep running".
    static bool askWithMessageBox(const QString& message, const QString& informative);

    static constexpr std::chrono::milliseconds kTick{300};
    static constexpr std::chrono::seconds kLongestWait{30};

signals:
    // The deferred answer: the application ends now.
    void terminateLater();

private:
    void quitWaitTick(Clock::time_point deadline);

    ui::JobRegistry& m_registry;
    Ask m_ask;
    std::function<Clock::time_point()> m_now;
    QTimer m_timer;
    QMetaObject::Connection m_tickConnection;
};

}  // namespace halvora::app
