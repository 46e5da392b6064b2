#include "RecoveryShots.h"

#include "ImagingShots.h"
#include "RecoveryScene.h"
#include "analysis/MountedImage.h"
#include "platform/ChildProcess.h"
#include "recovery_screen/RecoveryView.h"
#include "recovery_screen/RecoveryViewModel.h"
#include "ui/Brand.h"

#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace halvora::screenshots {

namespace {

using recovery_screen::RecoveryView;
using recovery_screen::RecoveryViewModel;

bool runScript(const char* script, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{std::string(HALVORA_SOURCE_DIR) + "/tests/analysis/fixtures/" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ChildOptions options;
    options.limit = std::chrono::seconds(120);
    auto result = platform::runChild(argv, options);
    if (result.exitCode != 0)
        std::fprintf(stderr, "%s failed: %s\n", script, result.err.c_str());
    return result.exitCode == 0;
}

bool waitUntil(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 60000);
}

}  // namespace

bool shootRecoveryScreen(const QDir& dir, const QString& lang)
{
    QTemporaryDir work;
    const std::string root = work.path().toStdString();
    const std::string carve = root + "/camera-card.img";
    const std::string fat = root + "/usb-stick.img";
    const std::string gpt = root + "/disk4.img";
    if (!makeCarveImage(carve) || !runScript("make-fat.sh", {fat, "16"}) || !runScript("make-gpt.sh", {gpt}))
        return false;
    QDir(work.path()).mkpath(QStringLiteral("rescued"));

    RecoveryView view(ui::brandColor());
    RecoveryViewModel* vm = view.vm();
    view.resize(1180, 900);
    view.show();
    vm->setDestination(work.filePath(QStringLiteral("rescued")));

    vm->setSource(QString::fromStdString(carve));
    vm->startCarving();
    bool ok = waitUntil([&] { return !vm->carving(); });
    ok = saveShot(&view, dir, QStringLiteral("recovery-find-") + lang) && ok;
    // The smallest window: a 1366×768 laptop with a panel, less the main
    // window's frame and tab picker.
    view.resize(1350, 618);
    ok = saveShot(&view, dir, QStringLiteral("recovery-find-small-") + lang) && ok;
    view.resize(1180, 900);

    vm->setSource(QString::fromStdString(fat));
    vm->setIncludeExisting(true);
    vm->setPage(1);
    vm->startListing();
    ok = waitUntil([&] { return !vm->listing(); }) && ok;
    vm->setOnlyDeleted(false);
    ok = saveShot(&view, dir, QStringLiteral("recovery-deleted-") + lang) && ok;

    vm->setSource(QString::fromStdString(gpt));
    vm->setPage(2);
    vm->startPartitionScan();
    ok = waitUntil([&] { return !vm->scanningParts(); }) && ok;
    ok = saveShot(&view, dir, QStringLiteral("recovery-partitions-") + lang) && ok;

    vm->setPage(3);
    if (::geteuid() == 0) {
        vm->mountImage();
        ok = waitUntil([&] { return !vm->mountBusy(); }) && ok;
    }
    ok = saveShot(&view, dir, QStringLiteral("recovery-mount-") + lang) && ok;
    for (const auto& image : vm->mounted())
        analysis::MountedImage::detach(image, false);
    return ok;
}

}  // namespace halvora::screenshots
