#include "TestShots.h"

#include "ImagingShots.h"
#include "TestScene.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cstdio>

namespace halvora::screenshots {

bool shootTestScreen(const QDir& dir, const QString& lang)
{
    TestScene scene;
    bool ok = scene.readReport();
    if (!ok)
        std::fputs("the example report could not be read\n", stderr);
    ok = saveShot(scene.view.get(), dir, QStringLiteral("test-health-") + lang) && ok;
    auto* vm = scene.vm.get();
    // Big enough that each phase lasts some seconds, so the curve has points.
    if (!scene.startFileRun(4096, true))
        return false;
    ok = QTest::qWaitFor([vm] { return vm->status() && vm->status()->points.size() >= 4; }, 120000) && ok;
    ok = saveShot(scene.view.get(), dir, QStringLiteral("test-bench-running-") + lang) && ok;
    ok = QTest::qWaitFor([vm] { return !vm->running(); }, 300000) && ok;
    ok = saveShot(scene.view.get(), dir, QStringLiteral("test-bench-") + lang) && ok;
    auto* bar = scene.view->pageScroll()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ok = saveShot(scene.view.get(), dir, QStringLiteral("test-bench-results-") + lang) && ok;
    return ok;
}

}  // namespace halvora::screenshots
