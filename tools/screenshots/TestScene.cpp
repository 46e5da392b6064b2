/*
 * Sets up the drive test screen with its outside services replaced: the drive list, the report's
 * inputs, the folder choice and the clipboard. The constructor fills the services before it builds
 * the view model, and the view is built on that. readReport shows the view and waits for the drive
 * list before it asks for a report; startFileRun then drives the benchmark page through the same
 * view model.
 */
#include "TestScene.h"

#include "Stage.h"

#include "support/FakeSysfs.h"
#include "test_screen/TestServices.h"
#include "ui/Brand.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

#include <cstdio>

namespace halvora::screenshots {

TestScene::TestScene() : sys(std::make_shared<test::FakeSysfs>())
{
    const std::string disk = sys->nvmeDisk();
    const QString tool = work.filePath(QStringLiteral("smartctl"));
    QFile script(tool);
    // The script ignores its arguments and prints the fixture whatever it is asked. It has to be
    // closed before it can be run, and the mode bits below make it executable.
    if (script.open(QIODevice::WriteOnly))
        script.write(QByteArrayLiteral("#!/bin/sh\ncat '") + HALVORA_SOURCE_DIR +
                     QByteArrayLiteral("/tests/diagnostics/fixtures/nvme.json'\n"));
    script.close();
    ::chmod(tool.toLocal8Bit().constData(), 0755);
    const QString folder = work.filePath(QStringLiteral("bench"));
    QDir(work.path()).mkpath(QStringLiteral("bench"));

    test_screen::TestServices services = test_screen::TestServices::system();
    services.listSources = [disk] {
        ui::SourceItem item;
        item.id = item.wholeID = QString::fromStdString(disk);
        item.title = QStringLiteral("Example NVMe SSD 1TB");
        item.detail = QStringLiteral("1 TB · NVMe · ") + item.id;
        item.size = 1'000'204'886'016ULL;
        item.isWhole = true;
        return std::vector<ui::SourceItem>{item};
    };
    // The lambda holds its own shared pointer, so the fake tree lives as long as the service does.
    auto root = sys;
    const std::string smartctl = tool.toStdString();
    services.buildReport = [root, smartctl](const diagnostics::DriveReportRequest& request) {
        // Works on a copy, because the request is const; only the places to read from and the
        // admin part are replaced.
        diagnostics::DriveReportRequest r = request;
        r.sysfsRoot = root->root();
        r.smartctlPlaces = {smartctl};
        r.admin = {};
        return diagnostics::buildDriveReport(r);
    };
    // Answers at once with the scene's folder, so no dialog waits for a user.
    services.chooseFolder = [folder](const QString&, const QString&) { return std::optional<QString>(folder); };
    services.setClipboard = [](const QString&) {};
    vm = std::make_unique<test_screen::TestViewModel>(services);
    // The view gets a bare pointer to the view model. The member order in the struct destroys the
    // view first.
    view = std::make_unique<test_screen::TestView>(vm.get(), ui::brandColor(), test_screen::TileColumns{});
    view->resize(1180, 760);
}

TestScene::~TestScene() = default;

bool TestScene::readReport()
{
    view->show();
    const int limit = static_cast<int>(std::chrono::milliseconds(kStageLimit).count());
    if (!QTest::qWaitFor([this] { return !vm->sources().empty() && !vm->loadingSources(); }, limit))
        return false;
    // Asked for only after the list has loaded.
    vm->readReport(false);
    const bool ok = QTest::qWaitFor([this] { return vm->report().has_value(); }, limit);
    QTest::qWait(150);
    return ok;
}

bool TestScene::startFileRun(int sizeMiB, bool profiles)
{
    view->setPage(1);
    vm->setMode(QStringLiteral("file"));
    // Takes the bench folder from the replaced service.
    vm->chooseFolder();
    vm->setFileSizeMiB(sizeMiB);
    vm->setRandomTests(profiles);
    vm->setSeconds(3);
    vm->startBenchmark();
    if (!vm->running())
        std::fprintf(stderr, "benchmark did not start: %s\n", qPrintable(vm->errorText()));
    return vm->running();
}

}  // namespace halvora::screenshots
