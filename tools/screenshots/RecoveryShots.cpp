/*
 * Builds three disk images in a temporary folder, one in C++ and two through fixture scripts, and
 * runs the recovery screen's real jobs over them. One view and its view model serve all the pages
 * in turn. The carve, the listing and the partition scan each set a source, start a job, wait for
 * its busy flag to clear and save a shot; the mount page reuses the last source. An image that
 * cannot be built ends the run early, while a failed stage only turns the result false.
 */
#include "RecoveryShots.h"

#include "ImagingShots.h"
#include "RecoveryScene.h"
#include "Stage.h"
#include "analysis/MountedImage.h"
#include "platform/ChildProcess.h"
#include "recovery_screen/RecoveryView.h"
#include "recovery_screen/RecoveryViewModel.h"
#include "ui/Brand.h"

#include <QTemporaryDir>

#include <unistd.h>

#include <chrono>

namespace halvora::screenshots {

namespace {

using recovery_screen::RecoveryView;
using recovery_screen::RecoveryViewModel;

// The pictures the images are for, named in a failure.
QString recoveryPictures(const QString& lang)
{
    // The star stands for all the pages, because an image that cannot be built stops the run
    // before the first picture.
    return QStringLiteral("recovery-*-") + lang;
}

QString childFailure(const platform::ChildResult& result)
{
    // The order matters: a child that never started has no status to tell, and a timeout is named
    // ahead of whatever status it left.
    if (!result.started)
        return QStringLiteral("it could not start: ") + QString::fromStdString(result.startError);
    if (result.timedOut)
        return QStringLiteral("it was still running after %1 s")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(kStageLimit).count());
    // A signal number other than 0 wins over the exit code: signal 9 reads "signal 9", while
    // signal 0 with code 3 reads "exit status 3".
    const QString status = result.signal != 0 ? QStringLiteral("signal %1").arg(result.signal)
                                              : QStringLiteral("exit status %1").arg(result.exitCode);
    return QStringLiteral("it ended with ") + status + QStringLiteral(": ") +
           QString::fromStdString(result.err).trimmed();
}

bool runScript(const QString& pictures, const char* script, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{std::string(HALVORA_SOURCE_DIR) + "/tests/analysis/fixtures/" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ChildOptions options;
    options.limit = kStageLimit;
    auto result = platform::runChild(argv, options);
    if (result.exitCode == 0)
        return true;
    return pictureFailed(pictures, QString::fromLatin1(script) + QStringLiteral(" failed: ") + childFailure(result));
}

}  // namespace

bool shootRecoveryScreen(const QDir& dir, const QString& lang)
{
    // Declared before the view and so destroyed after it: the images outlast the screen that works
    // on them.
    QTemporaryDir work;
    const std::string root = work.path().toStdString();
    const std::string carve = root + "/camera-card.img";
    const std::string fat = root + "/usb-stick.img";
    const std::string gpt = root + "/disk4.img";
    const QString pictures = recoveryPictures(lang);
    if (!makeCarveImage(carve))
        return pictureFailed(pictures,
                             QStringLiteral("cannot write the sample card image ") + QString::fromStdString(carve));
    // Stops at the first script that fails; runScript has noted the reason by then.
    if (!runScript(pictures, "make-fat.sh", {fat, "16"}) || !runScript(pictures, "make-gpt.sh", {gpt}))
        return false;
    QDir(work.path()).mkpath(QStringLiteral("rescued"));

    RecoveryView view(ui::brandColor());
    RecoveryViewModel* vm = view.vm();
    view.resize(1180, 900);
    view.show();
    vm->setDestination(work.filePath(QStringLiteral("rescued")));

    vm->setSource(QString::fromStdString(carve));
    vm->startCarving();
    const QString find = QStringLiteral("recovery-find-") + lang;
    bool ok = waitForStage(find, QStringLiteral("the end of the carve"), [&] { return !vm->carving(); });
    // The call stands left of && so that the shot is taken even after a failed wait, while ok
    // keeps the earlier failure.
    ok = saveShot(&view, dir, find) && ok;
    // The smallest window: a 1366×768 laptop with a panel, less the main
    // window's frame and tab picker.
    view.resize(1350, 618);
    ok = saveShot(&view, dir, QStringLiteral("recovery-find-small-") + lang) && ok;
    view.resize(1180, 900);

    vm->setSource(QString::fromStdString(fat));
    vm->setIncludeExisting(true);
    vm->setPage(1);
    vm->startListing();
    const QString deleted = QStringLiteral("recovery-deleted-") + lang;
    ok = waitForStage(deleted, QStringLiteral("the end of the FAT listing"), [&] { return !vm->listing(); }) && ok;
    vm->setOnlyDeleted(false);
    ok = saveShot(&view, dir, deleted) && ok;

    vm->setSource(QString::fromStdString(gpt));
    vm->setPage(2);
    vm->startPartitionScan();
    const QString partitions = QStringLiteral("recovery-partitions-") + lang;
    ok = waitForStage(partitions, QStringLiteral("the end of the partition scan"),
                      [&] { return !vm->scanningParts(); }) &&
         ok;
    ok = saveShot(&view, dir, partitions) && ok;

    vm->setPage(3);
    const QString mount = QStringLiteral("recovery-mount-") + lang;
    // Without root no mount is tried; the page is saved as it stands, and that does not count as a
    // failure.
    if (::geteuid() == 0) {
        vm->mountImage();
        ok = waitForStage(mount, QStringLiteral("the mount of the GPT image"), [&] { return !vm->mountBusy(); }) && ok;
    }
    ok = saveShot(&view, dir, mount) && ok;
    // Detach before returning, since the image file lies in the temporary folder that is removed
    // with work.
    for (const auto& image : vm->mounted())
        analysis::MountedImage::detach(image, false);
    return ok;
}

}  // namespace halvora::screenshots
