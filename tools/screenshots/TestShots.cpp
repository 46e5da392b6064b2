/*
 * Runs one scene through the health page and then a real benchmark, saving shots along the way.
 * The order is fixed: the running picture needs points on the curve while the job goes on, and the
 * finished and results pictures need its end. A benchmark that does not start ends the function,
 * while other failures are remembered and the remaining shots still taken.
 */
#include "TestShots.h"

#include "ImagingShots.h"
#include "Stage.h"
#include "TestScene.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace halvora::screenshots {

namespace {

QString benchOutcome(const test_screen::TestViewModel& vm)
{
    // The colon appears only with a message: state "finished" and an empty message give just
    // "finished".
    if (!vm.status())
        return QStringLiteral("no status");
    return QString::fromStdString(vm.status()->state + (vm.status()->message.empty() ? "" : ": ") +
                                  vm.status()->message);
}

}  // namespace

bool shootTestScreen(const QDir& dir, const QString& lang)
{
    TestScene scene;
    const QString health = QStringLiteral("test-health-") + lang;
    bool ok = scene.readReport() || pictureFailed(health, QStringLiteral("the example report could not be read"));
    ok = saveShot(scene.view.get(), dir, health) && ok;
    auto* vm = scene.vm.get();
    const QString running = QStringLiteral("test-bench-running-") + lang;
    const QString finished = QStringLiteral("test-bench-") + lang;
    // Big enough that each phase lasts some seconds, so the curve has points.
    if (!scene.startFileRun(4096, true)) {
        // Neither picture can be taken without a run, so both are noted with the same reason.
        for (const QString& picture : {running, finished})
            pictureFailed(picture, QStringLiteral("the benchmark did not start: ") + vm->errorText());
        return false;
    }
    ok = waitForStage(running, QStringLiteral("the fourth point of the speed curve"),
                      [vm] { return vm->status() && vm->status()->points.size() >= 4; }) &&
         ok;
    ok = saveShot(scene.view.get(), dir, running) && ok;
    ok = waitForStage(finished, QStringLiteral("the end of the benchmark"), [vm] { return !vm->running(); }) && ok;
    // Looks at the outcome only once the run has ended; a run that is still going was already
    // noted by the wait above.
    if (!vm->running() && !(vm->status() && vm->status()->state == "finished"))
        ok = pictureFailed(finished, QStringLiteral("the benchmark ended ") + benchOutcome(*vm));
    ok = saveShot(scene.view.get(), dir, finished) && ok;
    // The same page is saved again from its lower end, after the unscrolled shot.
    auto* bar = scene.view->pageScroll()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ok = saveShot(scene.view.get(), dir, QStringLiteral("test-bench-results-") + lang) && ok;
    return ok;
}

}  // namespace halvora::screenshots
