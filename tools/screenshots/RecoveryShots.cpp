#include "RecoveryShots.h"

#include "ImagingShots.h"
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
#include <fstream>

namespace halvora::screenshots {

namespace {

using recovery_screen::RecoveryView;
using recovery_screen::RecoveryViewModel;

// A JPEG the carving engine measures exactly, `total` bytes long.
std::string jpegOf(std::size_t total)
{
    static const char head[] = "\xFF\xD8\xFF\xE0\x00\x04JF\xFF\xDA\x00\x02";
    std::string j(head, sizeof head - 1);
    while (j.size() + 2 < total)
        j.push_back(static_cast<char>(j.size() % 200));
    return j + "\xFF\xD9";
}

bool makeCarveImage(const std::string& path)
{
    std::string image(8 << 20, ' ');
    const std::size_t sizes[] = {40000, 120000, 9000, 300000, 64000, 18000};
    std::size_t at = 65536;
    for (std::size_t size : sizes) {
        image.replace(at, size, jpegOf(size));
        at = (at + size + 700000) / 4096 * 4096;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out);
}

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
