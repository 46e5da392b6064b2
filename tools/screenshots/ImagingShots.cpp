/*
 * Takes three pictures of the imaging screen in one language: before a run, paused midway and
 * after a real run. One view and one Scene serve all three, so the order matters: the paused run
 * is played through status reports and ended with a Stopped report before the helper images a file
 * for real. A stage that fails is carried in the result, and the later pictures are still taken.
 */
#include "ImagingShots.h"

#include "ImagingScene.h"
#include "Stage.h"

#include "imaging/RescueStatus.h"
#include "imaging_screen/ImagingView.h"
#include "imaging_screen/RescueViewModel.h"
#include "ui/LangStore.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace halvora::screenshots {

bool saveShot(QWidget* widget, const QDir& dir, const QString& name)
{
    // Runs the event loop briefly so that pending layout and painting are done before the grab.
    QTest::qWait(80);
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(path))
        return pictureFailed(name, QStringLiteral("cannot write ") + path);
    std::printf("%s\n", qPrintable(path));
    return true;
}

namespace {

using imaging_screen::ImagingView;
using imaging_screen::RescueServices;
using imaging_screen::RescueViewModel;

// A paused run two fifths of the way through pass 1, with bad spots.
imaging::RescueStatus pausedStatus(bool german, double updated)
{
    imaging::RescueStatus s;
    s.state = imaging::RescueState::Paused;
    s.phase = "copy";
    s.message = german ? "Pausiert auf Wunsch." : "Paused at your request.";
    s.total = 256'060'514'304;
    s.finished = 103'079'215'104;
    s.bad = 1'048'576;
    s.nonTrimmed = 6'291'456;
    s.nonScraped = 2'097'152;
    // The untried rest is derived so that the five areas add up to the total; here it comes to
    // 152,971,862,016 bytes.
    s.nonTried = s.total - s.finished - s.bad - s.nonTrimmed - s.nonScraped;
    s.rangeEnd = s.total;
    s.rangeFinished = s.finished;
    s.rangeNonTried = s.nonTried;
    s.currentPos = s.finished;
    s.rateMBps = 0;
    s.elapsed = 1094;
    s.errorEvents = 3;
    s.cells = std::string(2048, '0');
    // 823 of 2048 cells are about 40 percent, in step with 103.08 of 256.06 GB finished.
    for (int i = 0; i < 823; ++i)
        s.cells[i] = '9';
    s.cells[823] = '4';
    for (int i : {211, 212, 530})
        s.cells[i] = 'R';
    s.cells[531] = 'B';
    const char* lines[][2] = {
        {"09:12:01  Pass 1: copying", "09:12:01  Durchgang 1: Kopieren"},
        {"09:21:44  Read error at 54,3 GB (1 MiB skipped)", "09:21:44  Lesefehler bei 54,3 GB (1 MiB übersprungen)"},
        {"09:27:10  Read error at 135,8 GB (4 MiB skipped)", "09:27:10  Lesefehler bei 135,8 GB (4 MiB übersprungen)"},
        {"09:30:15  Paused", "09:30:15  Pausiert"},
    };
    std::int64_t id = 0;
    // Ids count from 1, and the last field is true for the two read errors, ids 2 and 3.
    for (const auto& line : lines)
        s.log.push_back({++id, line[german ? 1 : 0], id == 2 || id == 3});
    s.updated = updated;
    s.activity = german ? "Pausiert – Fortsetzen setzt bei 103,08 GB fort" : "Paused – Resume continues at 103.08 GB";
    s.pid = static_cast<std::int32_t>(::getpid());
    return s;
}

// Drives the model through a run of the Terminal route whose helper this
// tool plays: a minute and a half of rates, then a pause. False when the
// route did not start.
bool playPausedRun(Scene& scene, RescueViewModel& model, bool german)
{
    // A missing workDir() afterwards means the run did not start, and report() would have no
    // folder to write to.
    model.startRescue(true);
    if (!model.workDir())
        return false;
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    imaging::RescueStatus s = pausedStatus(german, now - 90);
    for (int i = 0; i < 90; ++i) {
        s.state = imaging::RescueState::Running;
        // The rate swings between 86 and 102, less 70 for i from 41 to 47; at i = 44 it is about
        // 31.
        s.rateMBps = 94 + 8 * std::sin(i / 6.0) - (i > 40 && i < 48 ? 70 : 0);
        s.updated = now - 90 + i;
        // The model takes its time from this clock, so it moves one second per report although the
        // loop runs much faster.
        scene.clock = scene.clock.addSecs(1);
        report(model, s);
    }
    // Carries the same time stamp as the last running report, now - 1, and differs from it only in
    // state and rate.
    report(model, pausedStatus(german, now - 1));
    return true;
}

QString whyNot(const RescueViewModel& model)
{
    // Empty when there is no error, so callers can append it as it is.
    return model.errorText() ? QStringLiteral(": ") + *model.errorText() : QString();
}

}  // namespace

bool shootImagingScreen(const QDir& dir, const QString& lang)
{
    ui::LangStore::shared().setCode(lang);
    const bool german = lang == QLatin1String("de");
    Scene scene;
    ImagingView view(std::make_unique<RescueViewModel>(sceneServices(scene)));
    view.resize(1180, 1380);
    view.show();
    const QString before = QStringLiteral("imaging-before-") + lang;
    bool ok = waitForStage(before, QStringLiteral("the drive list"), [&] { return !view.model()->loadingSources(); });
    // The picture is taken even if the wait failed, because saveShot stands left of &&.
    ok = saveShot(&view, dir, before) && ok;

    RescueViewModel& model = *view.model();
    // The target is set twice: the scene's copy answers the save panel, and setTargetURL below
    // gives it to the model.
    scene.target = scene.folder.filePath(QStringLiteral("rescue.img"));
    model.setManualPath(writeSource(scene, 48 << 20));
    model.setTargetURL(scene.target);
    const QString during = QStringLiteral("imaging-during-") + lang;
    if (!playPausedRun(scene, model, german))
        ok = pictureFailed(during, QStringLiteral("the Terminal route did not start") + whyNot(model));
    ok = saveShot(&view, dir, during) && ok;
    model.stopJob();
    // No helper is there to answer the stop, so the final state is written here, before the next
    // startRescue, with a fresh time stamp.
    imaging::RescueStatus stopped = pausedStatus(german, QDateTime::currentMSecsSinceEpoch() / 1000.0);
    stopped.state = imaging::RescueState::Stopped;
    report(model, stopped);

    // A real run of the helper over the file into a fresh image.
    scene.target = scene.folder.filePath(QStringLiteral("copy.img"));
    model.setTargetURL(scene.target);
    model.startRescue(false);
    const QString after = QStringLiteral("imaging-after-") + lang;
    if (!model.running())
        ok = pictureFailed(after, QStringLiteral("the helper's run did not start") + whyNot(model));
    else
        ok = waitForStage(after, QStringLiteral("the end of the helper's run over the file"),
                          [&] { return !model.running(); }) &&
             ok;
    return saveShot(&view, dir, after) && ok;
}

}  // namespace halvora::screenshots
