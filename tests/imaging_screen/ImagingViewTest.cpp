/*
 * Drives the imaging screen with real key presses and mouse clicks and checks what it shows. The
 * fixture builds the view on the system services, with dialogs, clipboard and drive listing
 * replaced by members the tests control. Most tests start no helper: they take the Terminal route
 * and write the helper's status file themselves through helperReports, then read the widgets. Two
 * shared objects, the lsblk answer and the gate that holds a listing back, are also used by the
 * listing's worker thread.
 */
#include "imaging_screen/ImagingView.h"

#include "imaging/RescueStatus.h"
#include "imaging_screen/ActionFooter.h"
#include "imaging_screen/BlockMapView.h"
#include "imaging_screen/LogList.h"
#include "imaging_screen/OptionsSection.h"
#include "imaging_screen/ProgressCard.h"
#include "imaging_screen/RescueViewModel.h"
#include "imaging_screen/SetupColumn.h"
#include "imaging_screen/SourceRow.h"
#include "imaging_screen/SourceSection.h"
#include "imaging_screen/StatusBannerView.h"
#include "imaging_screen/StatusColumn.h"
#include "imaging_screen/TargetSection.h"
#include "platform/VolumeInfo.h"
#include "support/TempDir.h"
#include "ui/BusySpinner.h"
#include "ui/Card.h"
#include "ui/FullDiskAccessHint.h"
#include "ui/LangStore.h"
#include "ui/PinnedFooterColumn.h"
#include "ui/ScreenColors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

namespace halvora::imaging_screen {
namespace {

using imaging::RescueState;
using imaging::RescueStatus;

// Two drives as lsblk reports them: one with a mounted and an unmounted
// partition.
constexpr const char* kLsblk = R"({"blockdevices":[
 {"name":"sda","size":500107862016,"type":"disk","model":"Samsung SSD 870","tran":"sata","rota":false,"rm":false,
  "hotplug":false,"fstype":null,"label":null,"parttypename":null,"mountpoints":[null],"children":[
   {"name":"sda1","size":536870912,"type":"part","model":null,"tran":null,"rota":false,"rm":false,"hotplug":false,
    "fstype":"vfat","label":"EFI","parttypename":"EFI System","mountpoints":["/boot/efi"]},
   {"name":"sda2","size":499570991104,"type":"part","model":null,"tran":null,"rota":false,"rm":false,"hotplug":false,
    "fstype":"ext4","label":"data","parttypename":"Linux filesystem","mountpoints":[null]}]},
 {"name":"sdb","size":64023257088,"type":"disk","model":"USB Stick","tran":"usb","rota":false,"rm":true,
  "hotplug":true,"fstype":null,"label":null,"parttypename":null,"mountpoints":[null]}]})";

// Each test gets a fresh view and temporary folder. The services are swapped before the view model
// is built from them, and SetUp returns once the first drive listing is in, so a test starts with
// its rows in place.
class ImagingViewTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The tests compare English texts, so the language must not depend on the machine or on a
        // test that failed while it was set to German.
        ui::LangStore::shared().setCode(QStringLiteral("en"));
        // Options such as readTimeoutSec are written to these settings, so they are emptied before
        // the view model exists.
        QSettings(QStringLiteral("Halvora"), QStringLiteral("Halvora")).clear();
        // The value is copied because the setenv below may invalidate what getenv returned. An
        // empty string stands for unset, and TearDown then removes the variable again.
        m_oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        std::filesystem::create_directories(m_dir / "tmp");
        ::setenv("TMPDIR", (m_dir / "tmp").c_str(), 1);

        RescueServices services = systemServices();
        // No test here expects a question. Should one come up, the test fails at once and does not
        // hang in a modal dialog.
        services.runAlert = [this](const QString& message, const QString&, const QStringList&) {
            ADD_FAILURE() << "unexpected alert: " << message.toStdString();
            return -1;
        };
        // The member is read when the panel opens, so a test sets the answer just before its
        // click. With no answer set, the panel returns nothing.
        services.savePanel = [this](const PanelRequest&) { return m_panelAnswer; };
        services.openPanel = services.savePanel;
        services.setClipboard = [this](const QString& text) { m_clipboard = text; };
        // Captures the shared objects and not the fixture, as this runs on a worker thread: they
        // stay alive as long as the listing holds them.
        services.listDisks = [lsblk = m_lsblk, gate = m_listingGate]() -> std::optional<std::string> {
            // Holds the worker thread, not the screen, until the test opens the gate.
            while (!gate->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::lock_guard lock(lsblk->mutex);
            return lsblk->answer;
        };
        services.executablePath = [] { return QStringLiteral(HALVORA_EXE); };
        m_view = std::make_unique<ImagingView>(std::make_unique<RescueViewModel>(services));
        m_view->resize(1100, 900);
        m_view->show();
        // Until the first listing has arrived there are no rows to click.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !model()->loadingSources(); }, 5000));
    }
    void TearDown() override
    {
        m_listingGate->store(true);  // lets a listing still under way end
        // The view goes while TMPDIR still points to the folder it worked in.
        m_view.reset();
        if (m_oldTmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", m_oldTmp.c_str(), 1);
    }

    // These shortcuts point into the view and are valid until TearDown destroys it.
    RescueViewModel* model() const { return m_view->model(); }
    SourceSection* source() const { return m_view->setupColumn()->source(); }
    TargetSection* target() const { return m_view->setupColumn()->target(); }
    OptionsSection* options() const { return m_view->setupColumn()->options(); }
    ActionFooter* footer() const { return m_view->setupColumn()->footer(); }
    StatusColumn* status() const { return m_view->statusColumn(); }

    // The button row as the user sees it.
    QStringList visibleButtons() const
    {
        // The order is fixed, with Resume before Pause, so the lists the tests expect must follow
        // it. isVisible also depends on the parents, which is why SetUp shows the view.
        QStringList out;
        for (QPushButton* b : {footer()->createButton(), footer()->copyCommandButton(), footer()->resumeButton(),
                               footer()->pauseButton(), footer()->stopButton()})
            if (b->isVisible())
                out << b->text();
        return out;
    }

    QString sourceFile(std::size_t size)
    {
        // Seeded with a constant, so equal sizes give equal bytes. Each call writes the same file
        // again, and a second call in one test replaces the first source.
        std::string bytes(size, '\0');
        std::mt19937 random(7);
        for (char& c : bytes)
            c = static_cast<char>(random() & 0xFF);
        halvora::test::writeFile(m_dir / "source.bin", bytes);
        return QString::fromStdString((m_dir / "source.bin").string());
    }

    // Starts a run on the Terminal route as a user would: the command goes to
    // the clipboard and nothing runs until the test plays the helper's part.
    void startTerminalRun()
    {
        // The path goes in key by key, so the model is updated for each character as with a real
        // user.
        QTest::keyClicks(source()->manualPathField(), sourceFile(1 << 20));
        m_panelAnswer = QString::fromStdString((m_dir / "t.img").string());
        QTest::mouseClick(target()->chooseButton(), Qt::LeftButton);
        QTest::mouseClick(footer()->copyCommandButton(), Qt::LeftButton);
        // A failed assertion leaves just this helper. Callers therefore wrap it in
        // ASSERT_NO_FATAL_FAILURE, or they would go on without a run.
        ASSERT_TRUE(model()->running()) << model()->errorText().value_or("").toStdString();
    }

    // Writes the status the helper would write into the run's folder and lets
    // the model read it.
    void helperReports(RescueState state, double age = 0, const std::string& message = {})
    {
        // Plays one report of the helper. The default age of 0 makes it fresh; a larger one makes
        // the helper look as if it had been silent for that many seconds.
        RescueStatus s;
        s.message = message;
        s.state = state;
        s.phase = "copy";
        s.total = 1 << 20;
        s.nonTried = 1 << 20;
        s.cells = std::string(2048, '0');
        // Seconds since the epoch with a fraction. An age of 8 puts the report 8 seconds into the
        // past, with no waiting.
        s.updated = QDateTime::currentMSecsSinceEpoch() / 1000.0 - age;
        // The test's own process ID, so the status names a process that is surely alive.
        s.pid = static_cast<std::int32_t>(::getpid());
        // The work folder exists once a run has started and must still be known after it ended, as
        // one test reports a failure twice.
        ASSERT_TRUE(model()->workDir());
        halvora::test::writeFile(model()->workDir()->toStdString() + "/status.json", *imaging::encode(s));
        // Polled directly, so the widgets can be checked as soon as this returns, without waiting
        // for a timer.
        model()->pollStatus();
    }

    // The lsblk answer, read on the listing's worker thread.
    struct Listing {
        // Held by the test while it changes the answer and by the worker while it copies it.
        std::mutex mutex;
        std::string answer = kLsblk;
    };
    std::shared_ptr<Listing> m_lsblk = std::make_shared<Listing>();
    // Closed: a listing waits, so the test can look at the screen meanwhile.
    std::shared_ptr<std::atomic<bool>> m_listingGate = std::make_shared<std::atomic<bool>>(true);
    halvora::test::TempDir m_dir;
    std::string m_oldTmp;
    std::optional<QString> m_panelAnswer;
    QString m_clipboard;
    // Declared last, so it is destroyed first, even if TearDown did not get that far: its services
    // call back into the members above.
    std::unique_ptr<ImagingView> m_view;
};

// The whole path from typed source to finished image with the real helper, including what the
// screen locks meanwhile and opens again afterwards.
TEST_F(ImagingViewTest, ARunStartedFromTheScreenEndsFinished)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the helper reads the source as root; this user would get a password prompt";
    const QString sourcePath = sourceFile(3 << 20);
    const QString imagePath = QString::fromStdString((m_dir / "out" / "copy.img").string());
    std::filesystem::create_directories(m_dir / "out");

    QTest::keyClicks(source()->manualPathField(), sourcePath);
    EXPECT_EQ(model()->manualPath(), sourcePath);
    EXPECT_EQ(source()->manualPathField()->text(), sourcePath) << "the typed text stays as typed";
    m_panelAnswer = imagePath;
    QTest::mouseClick(target()->chooseButton(), Qt::LeftButton);
    ASSERT_EQ(model()->targetURL(), imagePath);
    // A long path is broken over two lines for display, so the break is taken out before
    // comparing. How long the temporary folder's path is depends on the machine.
    EXPECT_EQ(target()->targetText()->text().remove('\n'), imagePath);
    EXPECT_EQ(visibleButtons(), QStringList({"Create image", "Copy command for Terminal"}));

    QTest::mouseClick(footer()->createButton(), Qt::LeftButton);
    ASSERT_TRUE(model()->running()) << model()->errorText().value_or("").toStdString();
    // While the run lasts, nothing that edits the job can be used, and the
    // values stay in sight.
    EXPECT_FALSE(source()->manualPathField()->isEnabled());
    EXPECT_EQ(source()->manualPathField()->text(), sourcePath);
    EXPECT_FALSE(source()->refreshButton()->isEnabled());
    EXPECT_FALSE(target()->chooseButton()->isEnabled());
    EXPECT_FALSE(target()->resumeExistingButton()->isEnabled());
    EXPECT_FALSE(options()->blockSize()->isEnabled());
    EXPECT_EQ(options()->blockSize()->currentText(), "2 MiB");
    EXPECT_FALSE(options()->readTimeoutSlider()->isEnabled());
    EXPECT_TRUE(status()->banner()->isVisible());
    EXPECT_TRUE(footer()->stopButton()->isVisible());

    ASSERT_TRUE(QTest::qWaitFor([this] { return !model()->running(); }, 60000)) << "the run did not end";
    ASSERT_TRUE(model()->status());
    EXPECT_EQ(model()->status()->state, RescueState::Finished) << model()->status()->message;
    // The map has 2048 cells however large the source is: at 3 MiB each stands for 1536 bytes, and
    // all must be read.
    EXPECT_EQ(model()->status()->cells, std::string(2048, '9'));
    EXPECT_EQ(halvora::test::readFile(imagePath.toStdString()), halvora::test::readFile(sourcePath.toStdString()));

    // The block map is green all over.
    BlockMapView* map = status()->blockMap();
    ASSERT_TRUE(map->isVisible());
    // The model's cells are right by now; this checks that they also reached the painted widget.
    const QImage picture = map->grab().toImage();
    const QRectF grid = map->gridRect(map->size());
    for (double fx : {0.01, 0.5, 0.99})
        for (double fy : {0.02, 0.5, 0.98}) {
            // Sample the middle of the cell under the point, clear of its gap.
            const double w = grid.width() / 64, h = grid.height() / 32;
            // The three points each way hit the first, a middle and the last cell: 0.01, 0.5 and
            // 0.99 of 64 columns give 0, 32 and 63, and 0.02, 0.5 and 0.98 of 32 rows give 0, 16
            // and 31.
            const int col = static_cast<int>(fx * 64), row = static_cast<int>(fy * 32);
            const QColor c = picture.pixelColor(static_cast<int>(grid.x() + (col + 0.4) * w),
                                                static_cast<int>(grid.y() + (row + 0.4) * h));
            // Comparing the two channels asks for a clear green without tying the test to one
            // exact shade.
            EXPECT_GT(c.green(), c.red() + 60)
                << "cell " << col << "," << row << " map " << map->width() << "x" << map->height();
        }
    const QStringList log = status()->log()->lines();
    EXPECT_TRUE(log.filter("Pass 1").size() > 0) << log.join("\n").toStdString();
    EXPECT_TRUE(status()->banner()->titleLabel()->text() == "Finished");
    EXPECT_EQ(visibleButtons(), QStringList({"Create image", "Copy command for Terminal"}));
    EXPECT_TRUE(source()->manualPathField()->isEnabled());
    EXPECT_TRUE(target()->chooseButton()->isEnabled());
    EXPECT_TRUE(target()->existingText()->isVisible());
    // The image now has a finished mapfile beside it, which the target section reports. Just the
    // start of the text is fixed here.
    EXPECT_TRUE(target()->existingText()->text().startsWith("Existing run: 100.0 % read"))
        << target()->existingText()->text().toStdString();
}

TEST_F(ImagingViewTest, FooterButtonsFollowTheStateOfTheRun)
{
    ASSERT_NO_FATAL_FAILURE(startTerminalRun());
    EXPECT_TRUE(m_clipboard.startsWith("sudo ")) << m_clipboard.toStdString();

    struct Row {
        const char* name;
        std::optional<RescueState> state;
        QStringList buttons;
    };
    // The rows are one run told in order, so each starts from the state before it. The row without
    // a status must come first, since a report cannot be taken back.
    const Row rows[] = {
        {"no status yet", std::nullopt, {"Pause", "Stop"}},
        {"starting", RescueState::Starting, {"Pause", "Stop"}},
        {"running", RescueState::Running, {"Pause", "Stop"}},
        {"paused by the user", RescueState::Paused, {"Resume", "Stop"}},
        {"waiting for the drive", RescueState::PausedAuto, {"Resume", "Stop"}},
        {"running again", RescueState::Running, {"Pause", "Stop"}},
    };
    for (const Row& row : rows) {
        if (row.state)
            helperReports(*row.state);
        EXPECT_EQ(visibleButtons(), row.buttons) << row.name;
        EXPECT_TRUE(status()->banner()->isVisible()) << row.name;
        // The right column shows one card at a time: the ready card until the first report, the
        // progress card from then on.
        EXPECT_EQ(status()->readyCard()->isVisible(), !row.state.has_value()) << row.name;
        EXPECT_EQ(status()->progressCard()->isVisible(), row.state.has_value()) << row.name;
    }
    const std::string control = model()->workDir()->toStdString() + "/control";
    // Resume can be clicked only while the run is paused, so the state is set before each click.
    helperReports(RescueState::PausedAuto);
    QTest::mouseClick(footer()->resumeButton(), Qt::LeftButton);
    // The file holds just the latest command, with no line end; the pause and the stop below each
    // replace what was there.
    EXPECT_EQ(halvora::test::readFile(control), "resume");
    helperReports(RescueState::Running);
    QTest::mouseClick(footer()->pauseButton(), Qt::LeftButton);
    EXPECT_EQ(halvora::test::readFile(control), "pause");

    QTest::mouseClick(footer()->stopButton(), Qt::LeftButton);
    EXPECT_EQ(halvora::test::readFile(control), "stop");
    // The text goes on with the seconds since the click, which vary.
    EXPECT_TRUE(status()->banner()->titleLabel()->text().startsWith("Stop requested, in progress (for "));
    // Clicking Stop is a request. The run counts as active until the helper itself reports that it
    // stopped.
    EXPECT_TRUE(model()->running());
    helperReports(RescueState::Stopped);
    EXPECT_FALSE(model()->running());
    EXPECT_EQ(visibleButtons(), QStringList({"Create image", "Copy command for Terminal"}));
    EXPECT_EQ(status()->banner()->titleLabel()->text(), "Stopped (resumable)");
    EXPECT_TRUE(status()->banner()->isVisible()) << "the last status stays shown";
}

TEST_F(ImagingViewTest, BannerCountsAgesAndShowsAStuckHelper)
{
    ASSERT_NO_FATAL_FAILURE(startTerminalRun());
    StatusBannerView* banner = status()->banner();
    EXPECT_EQ(banner->titleLabel()->text(), "Waiting for the helper to start");
    // A silence of 8 seconds is called slow and one of 45 no response; the ages are far enough
    // apart to stay clear of the point where the text changes.
    helperReports(RescueState::Running, 8);
    EXPECT_EQ(banner->titleLabel()->text(), "Responding slowly right now (last report 8 s ago)");
    helperReports(RescueState::Running, 45);
    EXPECT_EQ(banner->titleLabel()->text(), "No response for 45 seconds");
    // The age keeps counting between two status files. A busy machine may
    // let a tick or two pass unseen, so any later second counts.
    const auto secondsShown = [&](const QString& pattern) {
        // The pattern must match the whole title. Any other text gives -1, which is below 45 and
        // keeps the wait going.
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(banner->titleLabel()->text());
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    const QString english = QStringLiteral("^No response for (\\d+) seconds$");
    // No new report is written here, so the number can grow only if the banner itself keeps
    // counting.
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondsShown(english) > 45; }, 30000))
        << banner->titleLabel()->text().toStdString();
    const int counted = secondsShown(english);
    ui::LangStore::shared().setCode(QStringLiteral("de"));
    // The open banner must change its language at once and keep its count: at least the number
    // read before the switch, as time may have passed.
    EXPECT_GE(secondsShown(QStringLiteral("^Seit (\\d+) Sekunden keine Rückmeldung$")), counted)
        << banner->titleLabel()->text().toStdString();
    EXPECT_EQ(footer()->stopButton()->text(), "Stopp");
    EXPECT_EQ(footer()->pauseButton()->text(), "Pause");
    ui::LangStore::shared().setCode(QStringLiteral("en"));
}

TEST_F(ImagingViewTest, AFailureFromARefusedDeviceShowsTheAccessHintBelowIt)
{
    ASSERT_NO_FATAL_FAILURE(startTerminalRun());
    ProgressCard* card = status()->progressCard();
    // The same message line serves two purposes: orange for a warning while the run goes on, red
    // for the error that ended it.
    helperReports(RescueState::Running, 0, "Drive lost, waiting");
    EXPECT_TRUE(card->message()->isVisible());
    EXPECT_EQ(card->message()->palette().color(QPalette::WindowText), ui::orangeColor());
    EXPECT_FALSE(card->fullDiskAccessHint()->isVisible());
    // "Operation not permitted" is the text of EPERM. It makes the access hint appear, which the
    // lost drive above did not.
    helperReports(RescueState::Failed, 0, "open /dev/sdb: Operation not permitted");
    EXPECT_FALSE(model()->running());
    EXPECT_EQ(card->message()->text(), "open /dev/sdb: Operation not permitted");
    EXPECT_EQ(card->message()->palette().color(QPalette::WindowText), ui::redColor());
    EXPECT_TRUE(card->fullDiskAccessHint()->isVisible());
    EXPECT_EQ(status()->banner()->titleLabel()->text(), "Error");
    // With no message there is nothing the hint could refer to, so both lines go. The second
    // failure also shows that a finished run can still be updated.
    helperReports(RescueState::Failed, 0, "");
    EXPECT_FALSE(card->message()->isVisible());
    EXPECT_FALSE(card->fullDiskAccessHint()->isVisible());
}

TEST_F(ImagingViewTest, BeforeARunOnlyTheReadyCardAndStartErrorsShowBelowTheButtons)
{
    EXPECT_FALSE(status()->banner()->isVisible());
    EXPECT_TRUE(status()->readyCard()->isVisible());
    EXPECT_EQ(status()->readyCard()->title(), "Ready");
    EXPECT_FALSE(status()->progressCard()->isVisible());
    QLabel* error = m_view->setupColumn()->errorLine();
    EXPECT_FALSE(error->isVisible());

    // Nothing has been chosen yet, and of the missing entries the source is the one named first.
    QTest::mouseClick(footer()->createButton(), Qt::LeftButton);
    EXPECT_FALSE(model()->running());
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Please choose a source.");
    EXPECT_TRUE(error->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(error->palette().color(QPalette::WindowText), ui::redColor());
    // A missing entry has nothing to do with access rights, so the hint stays away.
    EXPECT_FALSE(m_view->setupColumn()->fullDiskAccessHint()->isVisible());

    // The switch happens with the window open, so these checks also show that existing widgets are
    // translated, not just new ones.
    ui::LangStore::shared().setCode(QStringLiteral("de"));
    EXPECT_EQ(status()->readyCard()->title(), "Bereit");
    EXPECT_EQ(source()->title(), "1 · Quelle (wird nur gelesen)");
    EXPECT_EQ(footer()->createButton()->text(), "Abbild erstellen");
    EXPECT_EQ(target()->targetText()->text(), "Noch kein Ziel gewählt");
    // The longer German texts wrap inside the fixed 410-pixel column: the
    // scrolling sections leave room for the scroll bar, the pinned footer
    // fits the column.
    // The relayout after the language switch is posted; under load it can
    // take longer than one short wait.
    QWidget* column = m_view->setupColumn()->pinned()->scrollArea()->widget();
    (void)QTest::qWaitFor([column] { return column->width() <= 396; }, 2000);
    // The scroll area takes 396 of the 410 pixels at most. A larger minimum width would push the
    // sections under the scroll bar or out of sight.
    EXPECT_LE(column->minimumSizeHint().width(), 390);
    EXPECT_LE(column->width(), 396) << column->minimumSizeHint().width();
    // The footer lies outside the scroll area, so it may use the full 410 pixels.
    EXPECT_LE(m_view->setupColumn()->pinned()->footer()->minimumSizeHint().width(), 410);
    ui::LangStore::shared().setCode(QStringLiteral("en"));
}

TEST_F(ImagingViewTest, ALongTargetPathTakesTwoLinesAndKeepsItsFileName)
{
    // 166 characters of folder and 17 of file name, too much for two lines, so something has to be
    // left out.
    const QString folder =
        QStringLiteral("/media/rescue/") + QString(40, 'a') + "/" + QString(60, 'b') + "/" + QString(50, 'c');
    m_panelAnswer = folder + QStringLiteral("/sdb-20261221.img");
    QTest::mouseClick(target()->chooseButton(), Qt::LeftButton);
    const QString shown = target()->targetText()->text();
    EXPECT_EQ(shown.count('\n'), 1) << shown.toStdString();
    // The ellipsis must fall in the middle: the two checks below want the start of the folder and
    // the complete file name on either side of it.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("/media/rescue/aaa")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/sdb-20261221.img")) << shown.toStdString();
    // Measured in the label's own font, so the result holds for whatever font the machine uses.
    const QFontMetrics fm(target()->targetText()->font());
    for (const QString& line : shown.split('\n'))
        EXPECT_LE(fm.horizontalAdvance(line), target()->targetText()->width()) << line.toStdString();
    // The shortened text loses part of the path, so the tooltip has to carry all of it.
    EXPECT_EQ(target()->targetText()->toolTip(), *m_panelAnswer);
}

TEST_F(ImagingViewTest, RefreshKeepsTheOldListUntilTheNewOneArrives)
{
    // Two drives and the two partitions of the first.
    ASSERT_EQ(source()->rows().size(), 4u);
    EXPECT_FALSE(source()->spinner()->isVisible());
    {
        std::lock_guard lock(m_lsblk->mutex);
        m_lsblk->answer = R"({"blockdevices":[]})";
    }
    // Closed before the click, so the listing is surely under way during the checks that follow.
    m_listingGate->store(false);
    QTest::mouseClick(source()->refreshButton(), Qt::LeftButton);
    EXPECT_TRUE(source()->spinner()->isVisible());
    EXPECT_EQ(source()->rows().size(), 4u) << "the old rows stay while the list loads";
    EXPECT_FALSE(source()->emptyText()->isVisible());
    m_listingGate->store(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !model()->loadingSources(); }, 5000));
    EXPECT_FALSE(source()->spinner()->isVisible());
    // An empty answer is a valid one and replaces the old rows, and only now may the text about
    // missing drives show.
    EXPECT_TRUE(source()->rows().empty());
    EXPECT_TRUE(source()->emptyText()->isVisible());
    EXPECT_TRUE(source()->emptyText()->text().startsWith("No drives found."));

    // An empty list still loading shows the spinner alone.
    m_listingGate->store(false);
    QTest::mouseClick(source()->refreshButton(), Qt::LeftButton);
    EXPECT_TRUE(source()->spinner()->isVisible());
    EXPECT_FALSE(source()->emptyText()->isVisible());
    m_listingGate->store(true);
    // Waits for the end so that no listing is left running when the test is over.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !model()->loadingSources(); }, 5000));
}

TEST_F(ImagingViewTest, DriveListSelectionAndTypedPath)
{
    // A reference, so it follows the section's own list. The test does not refresh, which would
    // replace the rows it points to.
    const auto& rows = source()->rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_FALSE(source()->emptyText()->isVisible());
    EXPECT_FALSE(source()->unmountButton()->isVisible());

    struct Step {
        const char* name;
        int click;        // row to click, or -1
        QString typed;    // text typed after the click ("" = none)
        int highlighted;  // the highlighted row, or -1
        bool unmount;
    };
    // The steps build on each other: the last one clicks a row while "/dev/sd" is still in the
    // field. Rows 0 to 3 are sda, sda1, sda2 and sdb. Nothing on sdb is mounted and Unmount still
    // shows, so a whole drive gets the button either way, a partition only when mounted.
    const Step steps[] = {
        {"a whole drive", 0, "", 0, true},
        {"a mounted partition", 1, "", 1, true},
        {"an unmounted partition", 2, "", 2, false},
        {"typing hides the highlight, Unmount follows the selection", 1, "/dev/sd", -1, true},
        {"a row click empties the typed path", 3, "", 3, true},
    };
    for (const Step& step : steps) {
        if (step.click >= 0)
            QTest::mouseClick(rows[static_cast<std::size_t>(step.click)], Qt::LeftButton);
        if (!step.typed.isEmpty())
            QTest::keyClicks(source()->manualPathField(), step.typed);
        // Looks at every row, so a highlight left behind on the old one is noticed too. With -1
        // none may be highlighted.
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i]->isSelected(), static_cast<int>(i) == step.highlighted) << step.name << " row " << i;
        EXPECT_EQ(source()->unmountButton()->isVisible(), step.unmount) << step.name;
        EXPECT_EQ(source()->manualPathField()->text(), step.typed) << step.name;
    }
    EXPECT_TRUE(rows[1]->detail().endsWith(" · mounted")) << rows[1]->detail().toStdString();
    EXPECT_FALSE(rows[2]->detail().endsWith(" · mounted"));
}

TEST_F(ImagingViewTest, OptionControlsWriteTheModelWithoutEcho)
{
    options()->blockSize()->setCurrentIndex(3);
    // Setting the index from code does not send activated, which Qt keeps for a choice by the
    // user, so the test sends it by hand.
    emit options()->blockSize()->activated(3);
    EXPECT_EQ(model()->chunkMiB(), 8);
    options()->retries()->setValue(9);  // the stepper stops at 5
    EXPECT_EQ(model()->retries(), 5);
    EXPECT_EQ(options()->retries()->text(), "Retries for bad sectors: 5");

    struct Row {
        int written;
        int stored;
    };
    // Values are brought into 1 to 360 before they are stored: 0 and -5 become 1, 361 becomes 360,
    // and 45 stays.
    for (const Row& row : {Row{0, 1}, Row{-5, 1}, Row{361, 360}, Row{45, 45}}) {
        options()->writeReadTimeout(row.written);
        EXPECT_EQ(model()->readTimeoutSec(), row.stored) << row.written;
        // Read through a separate settings object, so it shows what was saved and not just what
        // the model holds.
        EXPECT_EQ(QSettings(QStringLiteral("Halvora"), QStringLiteral("Halvora")).value("readTimeoutSec").toInt(),
                  row.stored)
            << row.written;
    }
    options()->readTimeoutSlider()->setValue(90);
    EXPECT_EQ(model()->readTimeoutSec(), 90);
    EXPECT_EQ(options()->readTimeoutStepper()->value(), 90) << "the stepper follows the slider";

    // The range fields appear with the checkbox and keep their texts when
    // switched off and on again.
    EXPECT_FALSE(options()->rangeStart()->isVisible());
    options()->rangeEnabled()->click();
    ASSERT_TRUE(model()->rangeEnabled());
    ASSERT_TRUE(options()->rangeStart()->isVisible());
    // The comma stays as typed. The field and the model hold text, which is turned into a number
    // later, when the run is started.
    QTest::keyClicks(options()->rangeStart(), "1,5");
    // Behind the 1, so the next key lands inside the text and turns 1,5 into 10,5.
    options()->rangeStart()->setCursorPosition(1);
    QTest::keyClicks(options()->rangeStart(), "0");  // typing in the middle keeps the cursor there
    EXPECT_EQ(options()->rangeStart()->text(), "10,5");
    EXPECT_EQ(model()->rangeStartText(), "10,5");
    options()->rangeEnabled()->click();
    EXPECT_FALSE(options()->rangeStart()->isVisible());
    options()->rangeEnabled()->click();
    EXPECT_EQ(options()->rangeStart()->text(), "10,5");
}

// True when all of `widget` shows inside the view: visible, within the
// view's rectangle and, inside a scroll area, within its viewport.
bool inView(QWidget* widget, QWidget* view)
{
    // Qt also calls a widget visible when it is scrolled out of sight, so this check alone is not
    // enough and the rectangles below decide.
    if (!widget->isVisible())
        return false;
    const QRect inViewCoords(widget->mapTo(view, QPoint(0, 0)), widget->size());
    if (!view->rect().contains(inViewCoords))
        return false;
    // Goes up through all parents, so nested scroll areas are each checked. The view must be one
    // of them, as mapTo requires.
    for (QWidget* w = widget->parentWidget(); w && w != view; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            // The viewport leaves out the scroll bars, so a widget partly under one does not count
            // as in view.
            const QRect port(area->viewport()->mapTo(view, QPoint(0, 0)), area->viewport()->size());
            if (!port.contains(inViewCoords))
                return false;
        }
    return true;
}

TEST_F(ImagingViewTest, AtTheSmallestSizeTheStartButtonAndEveryRefusalStayInView)
{
    // The smallest window leaves the least room, so what fits here fits at any larger size.
    m_view->resize(m_view->minimumSize());
    QTest::qWait(50);
    struct Row {
        const char* name;
        std::function<void()> setup;
        const char* error;
    };
    // Asks which drive the temporary folder lies on and takes the first. It stays empty where
    // there is none, as on a tmpfs.
    const QString onSourceDrive = [this] {
        auto disks = platform::wholeDisksOfPath(m_dir.path().string());
        return disks.empty() ? QString() : QStringLiteral("/dev/") + QString::fromStdString(disks.front());
    }();
    // Each row repairs what the one before was refused for and adds the next problem, so the order
    // matters: the source comes first, then the target, the range and the shared drive. The last
    // row turns the range off again, or its error would come up instead.
    const Row rows[] = {
        {"no source", [] {}, "Please choose a source."},
        {"no target", [this] { model()->setManualPath(sourceFile(4096)); }, "Please choose a target for the image."},
        {"bad range",
         [this] {
             model()->setTargetURL(QString::fromStdString((m_dir / "t.img").string()));
             model()->setRangeEnabled(true);
             model()->setRangeStartText(QStringLiteral("abc"));
         },
         "The range start is not a valid number."},
        {"target on the source drive",
         [this, onSourceDrive] {
             model()->setRangeEnabled(false);
             model()->setManualPath(onSourceDrive);
         },
         "The target is on the source drive. Please choose a different drive."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (std::string(row.name) == "target on the source drive" && onSourceDrive.isEmpty())
            continue;  // the temporary folder lies on no block device here
        row.setup();
        // The column as it opens: scrolled to the top, at the source.
        auto* area = m_view->setupColumn()->pinned()->scrollArea();
        // The error appears below the button, and the user should not have to scroll for it.
        // Starting at the top rules out that an earlier row left the column in a helpful position.
        area->verticalScrollBar()->setValue(0);
        // If everything fitted without scrolling, the checks below would pass for any layout.
        ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "the sections are taller than the column";
        QTest::mouseClick(footer()->createButton(), Qt::LeftButton);
        // Gives the layout time to make room for the error line before its position is measured.
        QTest::qWait(20);
        EXPECT_FALSE(model()->running());
        EXPECT_EQ(m_view->setupColumn()->errorLine()->text(), QString::fromUtf8(row.error));
        // The button is checked after the refusal, as a long error text must not push it out of
        // the window.
        EXPECT_TRUE(inView(footer()->createButton(), m_view.get()));
        EXPECT_TRUE(inView(m_view->setupColumn()->errorLine(), m_view.get()));
    }
}

}  // namespace
}  // namespace halvora::imaging_screen
