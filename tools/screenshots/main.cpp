// halvora_screenshots OUTPUT_DIR: renders the main window (each tab), the
// imaging screen before, during and after a run, the four recovery pages,
// the drive test screen with a report and a benchmark, the About window
// and the access hint in English and German to PNG files.
#include "ImagingShots.h"
#include "RecoveryShots.h"
#include "Stage.h"
#include "TestShots.h"
#include "app/HalvoraApp.h"
#include "app/MainView.h"
#include "imaging_screen/ActionFooter.h"
#include "ui/FullDiskAccessHint.h"
#include "ui/JobRegistry.h"
#include "ui/LangStore.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

namespace {

using halvora::app::MainView;

bool save(QWidget* widget, const QDir& dir, const QString& name)
{
    return halvora::screenshots::saveShot(widget, dir, name);
}

bool shootHint(const QDir& dir, const QString& lang)
{
    // The box lives on the stack and owns the label and the hint as its children, so they go with
    // it.
    QWidget box;
    auto* column = new QVBoxLayout(&box);
    auto* error = new QLabel(QStringLiteral("open /dev/nvme0n1: Operation not permitted"), &box);
    error->setStyleSheet(QStringLiteral("color: #d70015"));
    auto* hint = new halvora::ui::FullDiskAccessHint(&box);
    // The hint gets the very text the label shows, so the two cannot drift apart.
    hint->setMessage(error->text());
    column->addWidget(error);
    column->addWidget(hint);
    column->addStretch(1);
    box.resize(620, 240);
    box.show();
    return save(&box, dir, QStringLiteral("hint-") + lang);
}

// One full pass in one language. The code is set before any window is built, so that the widgets
// are created in that language. A failed shot does not stop the pass: each call stands left of &&
// ok, so it runs regardless and the earlier failure is kept.
bool shootLanguage(const QDir& dir, const QString& lang)
{
    halvora::ui::LangStore::shared().setCode(lang);
    // Declared before the app that refers to it, and so destroyed after it.
    halvora::ui::JobRegistry registry;
    halvora::app::HalvoraApp app(registry);
    app.start();
    auto* view = qobject_cast<MainView*>(app.mainWindow()->centralWidget());
    QTest::qWait(600);  // the splash has faded in
    // Has to be saved before hideSplash, as the tab pictures below need the splash gone.
    bool ok = save(app.mainWindow(), dir, QStringLiteral("splash-") + lang);
    view->hideSplash(0);
    QTest::qWait(100);
    const std::pair<int, const char*> tabs[] = {
        {MainView::kImagingTab, "imaging"}, {MainView::kRecoveryTab, "recovery"}, {MainView::kTestTab, "test"}};
    for (const auto& [tab, name] : tabs) {
        view->setTab(tab);
        // The tab name and the language fill the pattern: "imaging" and "en" give main-imaging-en.
        ok = save(app.mainWindow(), dir, QStringLiteral("main-%1-%2").arg(QLatin1String(name), lang)) && ok;
    }
    // The smallest window (a laptop screen with a panel) after a refused
    // start: the start button and the refusal stay in view.
    view->setTab(MainView::kImagingTab);
    // Kept so that the window can go back to its usual size after the small shot.
    const QSize normal = app.mainWindow()->size();
    app.mainWindow()->resize(app.mainWindow()->minimumSizeHint());
    QTest::qWait(100);
    // No source has been chosen here, so the click is meant to be refused rather than to start a
    // run.
    if (auto* footer = app.mainWindow()->findChild<halvora::imaging_screen::ActionFooter*>())
        footer->createButton()->click();
    QTest::qWait(100);
    ok = save(app.mainWindow(), dir, QStringLiteral("main-imaging-min-") + lang) && ok;
    app.mainWindow()->resize(normal);
    app.openWindow(QStringLiteral("about"));
    ok = save(app.aboutWindow(), dir, QStringLiteral("about-") + lang) && ok;
    // The end of the text gets a picture of its own only if the window has a scroll area.
    if (auto* scroll = app.aboutWindow()->findChild<QScrollArea*>()) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        ok = save(app.aboutWindow(), dir, QStringLiteral("about-end-") + lang) && ok;
    }
    app.openWindow(QStringLiteral("help"));
    ok = save(app.helpWindow(), dir, QStringLiteral("help-") + lang) && ok;
    ok = halvora::screenshots::shootImagingScreen(dir, lang) && ok;
    ok = halvora::screenshots::shootRecoveryScreen(dir, lang) && ok;
    ok = halvora::screenshots::shootTestScreen(dir, lang) && ok;
    // The hint comes first in the expression so that it is drawn even when an earlier picture
    // failed.
    return shootHint(dir, lang) && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // Points the user's native-format settings at an empty temporary folder before the application
    // exists, so that stored preferences neither shape the pictures nor get changed by them.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QApplication application(argc, argv);
    // Counted after QApplication has taken out the options it knows: "-platform offscreen out"
    // leaves only "out", and argc is 2.
    if (argc != 2) {
        std::fputs("usage: halvora_screenshots OUTPUT_DIR\n", stderr);
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // The path "." creates the output folder itself along with missing parents, and succeeds if it
    // is already there.
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    // German is drawn even when English failed, because shootLanguage is called before ok is
    // looked at.
    for (const char* lang : {"en", "de"})
        ok = shootLanguage(dir, QString::fromLatin1(lang)) && ok;
    // The list spans both languages, and names carry the language code, so one line tells which
    // pass went wrong.
    const QStringList& failed = halvora::screenshots::failedPictures();
    if (!failed.isEmpty())
        std::fprintf(stderr, "halvora_screenshots: %lld picture(s) failed: %s\n", static_cast<long long>(failed.size()),
                     qPrintable(failed.join(QStringLiteral(", "))));
    else if (!ok)
        std::fputs("halvora_screenshots: a picture failed without saying why\n", stderr);
    // The exit status is 0 when all went well, 1 for a failed picture or output folder and 2 for
    // wrong usage.
    return ok ? 0 : 1;
}
