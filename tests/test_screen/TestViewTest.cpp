/*
 * Puts a real TestView over the model and the fake services and checks what a user would see:
 * texts, colours, visibility and the effect of clicks. Health reports come from recorded smartctl
 * answers sent through the real report builder, or are put together by hand. Benchmark statuses
 * arrive through a shell script that runs as the helper. A test fills the fake drives, makes the
 * model and shows the view, which starts the first listing, and then waits for that listing before
 * it acts. The view works on a plain pointer to the model, so the model is declared first and
 * destroyed last.
 */
#include "test_screen/ModelFixture.h"

#include "diagnostics/DriveReportBuilder.h"
#include "diagnostics/FakeSmartctl.h"
#include "diagnostics/ReportFixtures.h"
#include "support/FakeSysfs.h"
#include "test_screen/BenchPage.h"
#include "test_screen/HealthFigures.h"
#include "test_screen/HealthPage.h"
#include "test_screen/TestParts.h"
#include "test_screen/TestView.h"
#include "ui/AreaLineChart.h"
#include "ui/BusySpinner.h"
#include "ui/FullDiskAccessHint.h"
#include "ui/LangStore.h"
#include "ui/ScreenColors.h"
#include "ui/SegmentedPicker.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QWheelEvent>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace halvora::test_screen {
namespace {

namespace fs = std::filesystem;

// The same object is handed to the view and compared with later, so the comparison does not depend
// on how the fractions are rounded.
const QColor kBrand = QColor::fromRgbF(0.22f, 1.0f, 0.08f);

// Visibility is judged relative to root: a child counts if it would show once root is shown. The
// answer is therefore the same when root itself or its window is hidden.
template <typename T> std::vector<T*> visibleChildren(QWidget* root)
{
    std::vector<T*> out;
    for (T* child : root->findChildren<T*>())
        if (child->isVisibleTo(root))
            out.push_back(child);
    return out;
}

// The whole text has to match, and the first hit wins. The result is null if no label fits or the
// fitting one is hidden.
QLabel* labelWithText(QWidget* root, const QString& text)
{
    for (QLabel* label : visibleChildren<QLabel>(root))
        if (label->text() == text)
            return label;
    return nullptr;
}

// The colour is read from the palette, so this works for labels that get theirs through the
// WindowText role.
QColor textColor(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

// The cast is unchecked, so the grid must hold nothing but MetricTiles. The pointers belong to the
// grid; callers fetch them anew after a change of report or language.
std::vector<MetricTile*> tilesOf(TileGrid* grid)
{
    std::vector<MetricTile*> out;
    for (QWidget* tile : grid->tiles())
        out.push_back(static_cast<MetricTile*>(tile));
    return out;
}

// The title is compared in the language the tile shows, so callers pass the translated word. Null
// means that there is no such tile.
const MetricTile* tileTitled(TileGrid* grid, const QString& title)
{
    for (MetricTile* tile : tilesOf(grid))
        if (tile->title() == title)
            return tile;
    return nullptr;
}

class ViewTest : public ModelTest {
protected:
    // A screen at the smallest size it allows.
    std::unique_ptr<TestView> showView(TestViewModel& vm)
    {
        // The view has no Qt parent, so the unique_ptr alone decides when it goes. Callers must
        // let it go before the model.
        auto view = std::make_unique<TestView>(&vm, kBrand, columns);
        view->resize(view->minimumSize());
        view->show();
        // A short turn of the event loop lets the layout settle. It does not promise that the
        // listing begun by the first showing has answered; tests that need the drives wait for
        // loadingSources.
        QTest::qWait(20);
        return view;
    }

    // A report of a fake drive built from the drive report's fixture answers.
    void serveReports(const std::string& disk, const std::map<std::string, std::string>& answers,
                      std::vector<std::string> places)
    {
        // The tool is shared with the build function below, which runs on a worker and must find
        // it alive whenever it is called.
        auto tool = std::make_shared<diagnostics::FakeSmartctl>(answers);
        // An empty list of places means the fake tool. A test that wants smartctl to be absent
        // passes a path where nothing exists.
        if (places.empty())
            places = {tool->path()};
        // The fake sysfs is captured as a shared pointer of its own, not through this, because the
        // build may still run when the fixture has gone.
        fake->build = [sys = this->sys, tool, places](const diagnostics::DriveReportRequest& request) {
            // The disk name and the language stay as the model asked. The places to look and the
            // administrator route are replaced, so the builder sees the fixture's data and not the
            // machine's own drives.
            diagnostics::DriveReportRequest r = request;
            r.sysfsRoot = sys->root();
            r.smartctlPlaces = places;
            r.admin = {};
            return diagnostics::buildDriveReport(r);
        };
        fake->drives = {drive(disk.c_str(), "Fixture drive")};
    }

    // Needs a listed drive, or the button is disabled, and a model without a report, since an
    // older one would end the wait at once. A failed ASSERT leaves just this helper, not the test
    // that called it.
    void readShownReport(TestViewModel& vm, TestView& view)
    {
        ASSERT_TRUE(view.healthPage()->readButton()->isEnabled());
        QTest::mouseClick(view.healthPage()->readButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return vm.report().has_value(); }, 10000));
        QTest::qWait(10);
    }

    TileColumns columns;
    std::shared_ptr<test::FakeSysfs> sys = std::make_shared<test::FakeSysfs>();
};

// The view is built here and not by showView, because the test has to look at it before it is
// shown and right after.
TEST_F(ViewTest, TheFrameFitsASmallLaptopAndListsOnlyOnFirstShowing)
{
    fake->drives = {drive("sda", "First"), drive("sdb", "Second")};
    auto vm = makeModel();
    TestView view(vm.get(), kBrand, columns);
    const QSize least = view.minimumSize();
    EXPECT_GE(least.width(), 1100);
    EXPECT_LE(least.width(), 1366);
    // The height left on a screen of 768 pixels is 768 − 60 − 60 = 648.
    EXPECT_LE(least.height(), 768 - 60 - 60) << "room for the panel, the title bar and the tab bar";
    view.resize(least);
    view.show();
    // These checks come before the first wait, while the listing is still open. An empty list must
    // not be reported as "no drives" before the answer is in.
    EXPECT_TRUE(vm->loadingSources()) << "the first showing lists the drives";
    EXPECT_TRUE(view.listingSpinner()->isVisible());
    EXPECT_FALSE(view.noDrivesLabel()->isVisible()) << "no empty-list text while listing";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->loadingSources(); }, 5000));
    EXPECT_FALSE(view.listingSpinner()->isVisible());
    ASSERT_EQ(view.driveRows().size(), 2u);
    EXPECT_TRUE(view.driveRows()[0]->property("chosen").toBool());
    EXPECT_FALSE(view.driveRows()[1]->property("chosen").toBool());
    // The rows are fetched from the view for every check, so the test does not depend on whether a
    // change of choice keeps the row objects or makes new ones.
    QTest::mouseClick(view.driveRows()[1], Qt::LeftButton);
    EXPECT_EQ(vm->selectedID(), "sdb");
    EXPECT_TRUE(view.driveRows()[1]->property("chosen").toBool());
    EXPECT_FALSE(view.driveRows()[0]->property("chosen").toBool());

    // Only the first showing lists by itself. Coming back to the screen keeps the list and the
    // selection, and a new listing takes a click on Refresh.
    view.hide();
    view.show();
    EXPECT_FALSE(vm->loadingSources()) << "showing the screen again lists nothing";
    // The drives are gone before the refreshes: a listing that had already
    // read the old list could answer after the one that read the new.
    fake->setDrives({});
    view.refreshButton()->click();
    EXPECT_TRUE(vm->loadingSources());
    EXPECT_TRUE(view.refreshButton()->isEnabled()) << "Refresh is never disabled";
    // The second click falls into the running listing. Both listings can only find the emptied
    // list, so the result does not depend on which of them answers last.
    view.refreshButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->loadingSources(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->sources().empty(); }, 5000));
    EXPECT_TRUE(view.driveRows().empty());
    EXPECT_TRUE(view.noDrivesLabel()->isVisible());
    EXPECT_EQ(view.noDrivesLabel()->text(), "No drives found.");
    // With no drive to read, both ways of reading have to be closed.
    EXPECT_FALSE(view.healthPage()->readButton()->isEnabled());
    EXPECT_FALSE(view.healthPage()->adminButton()->isEnabled());
}

// The language changes while the view is open. Its texts have to follow in the existing widgets,
// and the chosen page must not jump back to the first.
TEST_F(ViewTest, PagesSwitchByThePickerAndTheLanguageRelabelsThem)
{
    LanguageScope english("en");
    auto vm = makeModel();
    auto view = showView(*vm);
    EXPECT_EQ(view->pagePicker()->labels(), (QStringList{"Health and SMART", "Benchmark"}));
    EXPECT_TRUE(view->healthPage()->isVisible());
    EXPECT_FALSE(view->benchPage()->isVisible());
    // The click goes to the picker's segment and not to setPage, so the link from the picker to
    // the pages is tested too.
    view->pagePicker()->segment(1)->click();
    EXPECT_EQ(view->page(), 1);
    EXPECT_FALSE(view->healthPage()->isVisible());
    EXPECT_TRUE(view->benchPage()->isVisible());
    ui::LangStore::shared().setCode(QStringLiteral("de"));
    EXPECT_EQ(view->pagePicker()->labels(), (QStringList{"Gesundheit und SMART", "Benchmark"}));
    EXPECT_EQ(view->benchPage()->startStopButton()->text(), "Benchmark starten");
    EXPECT_EQ(view->refreshButton()->text(), "Aktualisieren");
    EXPECT_EQ(view->healthPage()->readButton()->text(), "Daten lesen");
    EXPECT_EQ(view->page(), 1) << "the page stays";
}

// One set of smartctl answers is read once per language, each time with a new model and view.
// Numbers and colours must agree in both passes, while the words differ.
TEST_F(ViewTest, TheHealthPageShowsAFixtureReportInBothLanguages)
{
    const std::string disk = sys->nvmeDisk();
    serveReports(
        disk, {{"none", diagnostics::fixtureText("usb-no-type.json")}, {"nvme", diagnostics::fixtureText("nvme.json")}},
        {});
    const struct {
        const char* language;
        const char* rating;
        const char* caption;
        const char* temperature;
        const char* wear;
        const char* cards;  // titles joined by "|"
    } cases[] = {
        {"en", "Attention", "Life left", "Temperature", "Wear (life used)", "Key values"},
        {"de", "Auffällig", "Lebensdauer", "Temperatur", "Verschleiß (verbrauchte Lebensdauer)", "Wichtigste Werte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        LanguageScope language(c.language);
        auto vm = makeModel();
        auto view = showView(*vm);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->loadingSources(); }, 5000));
        EXPECT_FALSE(view->healthPage()->copyButton()->isVisible()) << "no report yet";
        EXPECT_EQ(view->healthPage()->ring(), nullptr);
        readShownReport(*vm, *view);
        HealthPage* page = view->healthPage();
        EXPECT_TRUE(page->copyButton()->isVisible());
        ASSERT_NE(page->ratingLabel(), nullptr);
        EXPECT_EQ(page->ratingLabel()->text(), QString::fromUtf8(c.rating));
        ASSERT_NE(page->ring(), nullptr);
        // The fixture gives 3 % wear, so the life left is 100 − 3 = 97 %, drawn as a fraction of
        // 0.97. The wear tile below shows the 3 % itself.
        EXPECT_EQ(page->ring()->text(), "97 %");
        EXPECT_EQ(page->ring()->caption(), QString::fromUtf8(c.caption));
        EXPECT_DOUBLE_EQ(page->ring()->fraction(), 0.97);
        EXPECT_EQ(page->ring()->color(), ui::orangeColor()) << "a row asks for attention";

        const MetricTile* temperature = tileTitled(page->tiles(), QString::fromUtf8(c.temperature));
        ASSERT_NE(temperature, nullptr);
        EXPECT_EQ(temperature->value(), QStringLiteral("41 °C"));
        const MetricTile* wear = tileTitled(page->tiles(), QString::fromUtf8(c.wear));
        ASSERT_NE(wear, nullptr);
        EXPECT_EQ(wear->value(), "3 %");
        // Every tile is coloured by its row's level.
        const auto rows = allRows(*vm->report());
        // The expected tiles are worked out again from the same report. The page must show the
        // same number in the same order, as the loop compares them by index.
        const auto tiles = keyTiles(rows);
        ASSERT_EQ(tilesOf(page->tiles()).size(), tiles.size());
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            // Level 0 is neutral: the value has the normal text colour and the icon the accent
            // colour. At any other level both take the colour of that level.
            const int level = tiles[i].level;
            const QColor expected = level == 0 ? ui::labelColor() : levelColor(level);
            EXPECT_EQ(tilesOf(page->tiles())[i]->valueColor(), expected) << tiles[i].title.toStdString();
            EXPECT_EQ(tilesOf(page->tiles())[i]->iconColor(), level == 0 ? kBrand : levelColor(level));
        }

        EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("limited")), nullptr) << "SMART values were read";
        QStringList cards;
        for (TestCard* card : page->reportCards())
            cards << card->heading();
        EXPECT_EQ(cards.front(), QString::fromUtf8(c.cards));
        // The card with the key values comes first, followed by one for each section: four
        // sections would give five cards. The sum holds because no section of this report is
        // empty; an empty one gets no card.
        EXPECT_EQ(cards.size(), static_cast<qsizetype>(1 + vm->report()->sections.size()));
        auto* model = page->findChild<QLabel*>(QStringLiteral("model"));
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->text(), "Example NVMe SSD 1TB");
        EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("drive"))->text(), QString::fromStdString(disk));
    }
}

// Both cases lack SMART values and show the orange note. The advice to install smartctl appears
// only where the program was not found; where it ran and could not open the drive, installing it
// would not help.
TEST_F(ViewTest, LimitedDataAndTheSmartctlHint)
{
    const std::string disk = sys->usbDisk();
    const struct {
        const char* name;
        bool installed;
        bool limited;
        bool hint;
    } cases[] = {
        {"smartctl installed, no values", true, true, false},
        {"no smartctl", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called again in each pass, so the new build function is in place before that pass makes
        // its model.
        serveReports(disk,
                     {{"none", diagnostics::fixtureText("usb-no-type.json")},
                      {"sat", diagnostics::fixtureText("cannot-open.json")}},
                     c.installed ? std::vector<std::string>{} : std::vector<std::string>{"/nonexistent/smartctl"});
        auto vm = makeModel();
        auto view = showView(*vm);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->loadingSources(); }, 5000));
        readShownReport(*vm, *view);
        HealthPage* page = view->healthPage();
        auto* limited = page->findChild<QLabel*>(QStringLiteral("limited"));
        // An ASSERT, because the label is used on the next line. Both cases expect it to exist.
        ASSERT_EQ(limited != nullptr, c.limited);
        EXPECT_EQ(limited->text(), "Limited data without smartctl.");
        EXPECT_EQ(textColor(limited), ui::orangeColor());
        bool hint = false;
        for (TestCard* card : page->reportCards())
            hint = hint || card->heading() == "More SMART values with smartctl";
        EXPECT_EQ(hint, c.hint);
        if (c.hint)
            EXPECT_NE(labelWithText(page, QString::fromUtf8("Installation for example with apt: sudo apt install "
                                                            "smartmontools – or with the source package from "
                                                            "https://www.smartmontools.org, if your distribution does "
                                                            "not offer one.")),
                      nullptr);
    }
}

// The summary alone would be rated good; the critical row sits in a section further down. The
// rating has to be that of the worst row in the whole report.
TEST_F(ViewTest, ACriticalRowAnywhereRatesTheDriveCriticalAndAStoredReportKeepsItsLanguage)
{
    LanguageScope german("de");
    fake->drives = {drive("sdx")};
    // The report takes its words from the request's language, as the real builder does, so the
    // later switch can show which words belong to the report and which to the page.
    fake->build = [](const diagnostics::DriveReportRequest& request) {
        diagnostics::DriveReport report;
        report.smartValuesRead = true;
        report.smartctlPath = "/usr/sbin/smartctl";
        report.summary.push_back(diagnostics::InfoRow::make(request.german ? "Temperatur" : "Temperature", "30 °C",
                                                            diagnostics::Level::Good));
        report.sections.push_back(diagnostics::InfoSection::make(
            "Attribute", {diagnostics::InfoRow::make("Reallocated", "12", diagnostics::Level::Critical)}));
        report.sections.push_back(diagnostics::InfoSection::make("Leer"));
        return report;
    };
    auto vm = makeModel();
    auto view = showView(*vm);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->loadingSources(); }, 5000));
    readShownReport(*vm, *view);
    HealthPage* page = view->healthPage();
    EXPECT_EQ(page->ratingLabel()->text(), "Kritisch");
    EXPECT_EQ(page->ring()->text(), "✓") << "rated, without a life figure";
    // Without a life figure there is nothing to measure, so the ring is drawn full and only its
    // colour carries the rating.
    EXPECT_DOUBLE_EQ(page->ring()->fraction(), 1.0);
    EXPECT_EQ(page->ring()->color(), ui::redColor());
    QStringList cards;
    for (TestCard* card : page->reportCards())
        cards << card->heading();
    EXPECT_EQ(cards, (QStringList{"Wichtigste Werte", "Attribute"})) << "a section without rows gives no card";
    auto rows = page->findChildren<InfoRowView*>();
    // One row from the key values and one from the section. The first of them is shaded and has a
    // dot for its level; the second shows the critical value in red.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->shaded());
    EXPECT_TRUE(rows[0]->hasDot());
    EXPECT_EQ(textColor(rows[1]->valueLabel()), ui::redColor());

    // No new report is read here. The rating, the button and the first card's heading are the
    // page's own words and switch, while the tile "Temperatur" was built with the report and stays
    // German.
    ui::LangStore::shared().setCode(QStringLiteral("en"));
    EXPECT_EQ(page->ratingLabel()->text(), "Critical") << "the page's own words switch";
    EXPECT_EQ(page->readButton()->text(), "Read data");
    EXPECT_NE(tileTitled(page->tiles(), QStringLiteral("Temperatur")), nullptr) << "the report keeps its language";
    // The cards are asked for again after the switch, because pointers kept from before might no
    // longer be valid.
    cards.clear();
    for (TestCard* card : page->reportCards())
        cards << card->heading();
    EXPECT_EQ(cards, (QStringList{"Key values", "Attribute"}));
}

// The only row has no level, and its value "unknown" holds no number, so there is neither a rating
// nor a life figure. An empty ring with "?" keeps this apart from the full ring of a rated drive.
TEST_F(ViewTest, NoRatingShowsAnEmptyRingInTheAccentColour)
{
    fake->drives = {drive("sdx")};
    fake->build = [](const diagnostics::DriveReportRequest&) {
        diagnostics::DriveReport report;
        report.summary.push_back(diagnostics::InfoRow::make("Wear (life used)", "unknown"));
        return report;
    };
    auto vm = makeModel();
    auto view = showView(*vm);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->loadingSources(); }, 5000));
    readShownReport(*vm, *view);
    EXPECT_EQ(view->healthPage()->ratingLabel()->text(), "No rating possible");
    EXPECT_EQ(view->healthPage()->ring()->text(), "?");
    EXPECT_DOUBLE_EQ(view->healthPage()->ring()->fraction(), 0.0);
    EXPECT_EQ(view->healthPage()->ring()->color(), kBrand);
    EXPECT_EQ(view->healthPage()->findChild<QLabel*>(QStringLiteral("model"))->text(), "sdx")
        << "without a model row the drive's name";
}

// The fake lists no drive and the model starts in raw mode, so the click ends in a refusal before
// any helper is launched.
TEST_F(ViewTest, AStartRefusalIsShownInRedInViewWithoutTheAccessHint)
{
    auto vm = makeModel();
    auto view = showView(*vm);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->loadingSources(); }, 5000));
    view->setPage(1);
    BenchPage* page = view->benchPage();
    EXPECT_FALSE(page->errorLabel()->isVisible());
    EXPECT_FALSE(page->statusBox()->isVisible()) << "no status before a start";
    page->startStopButton()->click();
    // The page may scroll to the label only after the layout has made room for it, so the event
    // loop gets a moment.
    QTest::qWait(30);
    EXPECT_EQ(page->errorLabel()->text(), "Please choose a drive first.");
    EXPECT_TRUE(page->errorLabel()->isVisible());
    EXPECT_EQ(textColor(page->errorLabel()), ui::redColor());
    EXPECT_FALSE(page->errorHint()->isVisible()) << "the text names no missing access";
    // The label's corner is converted to the viewport's coordinates. If the page were not scrolled
    // far enough, part of the rectangle would lie outside and the test would fail, though
    // isVisible() would still be true.
    const QRect inViewport(page->errorLabel()->mapTo(view->pageScroll()->viewport(), QPoint(0, 0)),
                           page->errorLabel()->size());
    EXPECT_TRUE(view->pageScroll()->viewport()->rect().contains(inViewport)) << "the refusal is in view";
}

TEST_F(ViewTest, ModeCardsSwapTheSettingsAndTheWheelNeedsFocus)
{
    auto vm = makeModel();
    auto view = showView(*vm);
    view->setPage(1);
    BenchPage* page = view->benchPage();
    EXPECT_TRUE(page->positionsStepper()->isVisible());
    EXPECT_FALSE(page->folderButton()->isVisible());
    // The click lands on the card itself, which has to change the model's mode as well as the
    // settings shown.
    QTest::mouseClick(page->fileModeCard(), Qt::LeftButton);
    EXPECT_EQ(vm->mode(), "file");
    EXPECT_FALSE(page->positionsStepper()->isVisible());
    EXPECT_TRUE(page->folderButton()->isVisible());
    EXPECT_EQ(page->folderLabel()->text(), "No folder chosen");
    // The path has 12 + 200 + 5 = 217 characters, far too wide for the label. Both ends matter to
    // the user, the place where the drive is mounted and the last folder, so the cut has to fall
    // in the middle.
    fake->chosenFolder = QStringLiteral("/media/user/") + QString(200, QLatin1Char('x')) + QStringLiteral("/last");
    page->folderButton()->click();
    EXPECT_EQ(page->folderLabel()->toolTip(), *fake->chosenFolder);
    EXPECT_TRUE(page->folderLabel()->text().startsWith(QStringLiteral("/media/")));
    EXPECT_TRUE(page->folderLabel()->text().endsWith(QStringLiteral("/last"))) << "shortened in the middle";
    EXPECT_TRUE(page->folderLabel()->text().contains(QChar(0x2026)));
    // The shortened text is measured in the label's own font; otherwise the label could still clip
    // it at the edge.
    EXPECT_LE(page->folderLabel()->fontMetrics().horizontalAdvance(page->folderLabel()->text()),
              page->folderLabel()->width());
    EXPECT_EQ(page->fileSizePicker()->currentText(), "2 GiB");
    EXPECT_EQ(page->fileSizePicker()->count(), 7);

    // Without the profile test its duration means nothing, so the picker goes. Switching the test
    // on again has to bring back the value and not a reset one.
    page->profileToggle()->click();
    EXPECT_FALSE(vm->randomTests());
    EXPECT_FALSE(page->durationPicker()->isVisible());
    page->profileToggle()->click();
    EXPECT_TRUE(page->durationPicker()->isVisible());
    EXPECT_EQ(page->durationPicker()->currentText(), "5 s") << "the kept value";
    EXPECT_EQ(page->profileToggle()->text(), "Four-profile test (SEQ 1 MiB, RND 4 KiB, Q1 and Q8/Q32)");

    // Scrolling over an unfocused picker leaves it alone.
    QComboBox* picker = page->durationPicker();
    // The focus is taken away first, so the event meets the picker as it would when the user
    // scrolls the page across it.
    picker->clearFocus();
    const QPointF at(picker->width() / 2.0, picker->height() / 2.0);
    // An angle of −120 is one notch of a usual wheel, turned down. The event goes straight to the
    // picker, so no real pointer position is involved.
    QWheelEvent down(at, picker->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(picker, &down);
    EXPECT_EQ(vm->seconds(), 5);
    EXPECT_EQ(picker->currentText(), "5 s");
    picker->setFocus();
    // A second event is made because the first carries the accepted flag its delivery left on it.
    QWheelEvent again(at, picker->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(picker, &again);
    // Only a change is asked for, whatever the next entry is. This needs an entry below "5 s"; at
    // the end of the list one notch down would change nothing.
    EXPECT_NE(picker->currentText(), "5 s") << "with focus the wheel works";
}

// Brings a status onto the screen through the helper route with a
// stand-in helper that leaves it and ends.
class StatusViewTest : public ViewTest {
protected:
    // The base part runs before the skip, since it saves the TMPDIR that the base's TearDown puts
    // back in either case.
    void SetUp() override
    {
        ViewTest::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "the helper route without a prompt needs the tests to run as root";
    }

    // The status takes the full way: encoded to a file, copied by the helper to where the job
    // expects it, read by the model and shown by the view. A drive must be listed, or the start is
    // refused. The state must be a final one, or the run ends with an error text as well.
    void showStatus(TestViewModel& vm, const diagnostics::BenchStatus& status)
    {
        const fs::path source = m_tmp.path() / ("status-" + std::to_string(++m_made) + ".json");
        test::writeFile(source, diagnostics::encodeBenchStatus(status));
        const fs::path script = m_tmp.path() / ("helper-" + std::to_string(m_made) + ".sh");
        test::writeFile(script, "#!/bin/sh\ncp '" + source.string() + "' \"$(dirname \"$2\")/status.json\"\n");
        ::chmod(script.c_str(), 0755);
        fake->executable = QString::fromStdString(script.string());
        // The helper is used in raw mode only; in file mode a start would run the real engine. The
        // mode is put back afterwards, as the page words some labels by it.
        const QString mode = vm.mode();
        vm.setMode(QStringLiteral("raw"));
        vm.startBenchmark();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.running(); }, 10000));
        ASSERT_TRUE(vm.status());
        vm.setMode(mode);
        // Gives the page a moment to take over the last change before the caller looks at it.
        QTest::qWait(10);
    }

    // The benchmark page of a screen listing one drive.
    BenchPage* openBenchPage()
    {
        fake->drives = {drive("sdzz")};
        vm = makeModel();
        view = showView(*vm);
        // Null reports the failure, because a fatal googletest assertion can only stand in a
        // function that returns nothing. Callers check for it with ASSERT_NE.
        if (!QTest::qWaitFor([&] { return !vm->loadingSources(); }, 5000))
            return nullptr;
        view->setPage(1);
        return view->benchPage();
    }

    // The order counts: members are destroyed from the last to the first, so the view goes before
    // the model it points to.
    std::unique_ptr<TestViewModel> vm;
    std::unique_ptr<TestView> view;
    // Gives each status and script in a test names of their own, so a second status does not
    // overwrite a script from an earlier run.
    int m_made = 0;
};

// The four runs use the same page, so each case also shows that the labels of the one before have
// gone. A fraction of 0.004 is 0.4 % and shows as "0 %". The access hint belongs to a message
// about a missing permission, not to every failure.
TEST_F(StatusViewTest, TheStatusBoxShowsStateProgressAndMessage)
{
    BenchPage* page = openBenchPage();
    ASSERT_NE(page, nullptr);
    const struct {
        const char* state;
        double progress;
        const char* percent;
        bool stopped;
        bool finished;
        const char* message;
        bool hint;
    } cases[] = {
        {"stopped", 0.5, "50 %", true, false, "", false},
        {"finished", 1.0, "100 %", false, true, "", false},
        {"failed", 0.004, "0 %", false, false, "Cannot open /dev/sdzz: Operation not permitted", true},
        {"failed", 0.2, "20 %", false, false, "The drive vanished.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + c.message);
        diagnostics::BenchStatus status;
        status.state = c.state;
        status.stage = "Reading across the drive";
        status.progress = c.progress;
        status.currentMBps = 150;
        // The gauge is scaled by the fastest point: 150 MB/s of 300 gives the fraction 0.5
        // expected below.
        status.points = {{1, "read", 0, 100}, {2, "read", 1, 300}};
        status.message = c.message;
        showStatus(*vm, status);
        EXPECT_TRUE(page->statusBox()->isVisible());
        EXPECT_EQ(page->stageLabel()->text(), "Reading across the drive");
        EXPECT_EQ(page->percentLabel()->text(), QString::fromUtf8(c.percent));
        EXPECT_EQ(page->stoppedLabel()->isVisible(), c.stopped);
        EXPECT_EQ(page->finishedLabel()->isVisible(), c.finished);
        // The first character is tested, so an empty message asks for a hidden label.
        EXPECT_EQ(page->messageLabel()->isVisible(), *c.message != 0);
        EXPECT_EQ(page->messageLabel()->text(), QString::fromUtf8(c.message));
        // The page holds a hint for the error text and one for the status message. Either may be
        // the visible one, so the test does not depend on the order in which they are found; there
        // must be at least two.
        EXPECT_EQ(page->findChildren<ui::FullDiskAccessHint*>()[1]->isVisible() ||
                      page->findChildren<ui::FullDiskAccessHint*>()[0]->isVisible(),
                  c.hint);
        EXPECT_EQ(page->speedGauge()->text(), "150");
        EXPECT_DOUBLE_EQ(page->speedGauge()->fraction(), 0.5);
        EXPECT_TRUE(page->curveCard()->isVisible());
        EXPECT_EQ(page->startStopButton()->text(), "Start benchmark") << "the run has ended";
    }
}

// Metrics feed the tiles and the profile cells, while results feed the list and the copied text.
// The test gives both, so each part of the page can be checked against its own source.
TEST_F(StatusViewTest, ARawRunsResultsFillTheTilesTheReadCellsAndTheList)
{
    BenchPage* page = openBenchPage();
    ASSERT_NE(page, nullptr);
    diagnostics::BenchStatus status;
    status.state = "finished";
    status.progress = 1;
    status.points = {{1, "read", 0, 987.64}, {2, "read", 16, 1523.4}};
    // The values sit on both sides of 1000, where the format changes: 1523.4 is shown as "1523",
    // 987.64 as "987.6". The unrounded value decides, so 999.96 keeps its decimal and becomes
    // "1000.0".
    status.metrics = {{"curve_avg", 1523.4},      {"curve_max", 1600},       {"curve_min", 987.64},
                      {"curve_bad", 0},           {"curve_points", 32},      {"seq1m_q8_r", 2000},
                      {"seq1m_q1_r", 999.96},     {"rnd4k_q32_r", 300},      {"rnd4k_q32_iops_r", 73242},
                      {"rnd4k_q1_r", 40},         {"rnd4k_q1_iops_r", 9765}, {"rnd4k_q1_lat_avg_r", 102},
                      {"rnd4k_q1_lat_p99_r", 250}};
    status.results = {{"seq_avg", "Read average", "1523 MB/s"}, {"bad", "Points with errors", "0 / 32"}};
    showStatus(*vm, status);

    ASSERT_NE(page->sequentialCard(), nullptr);
    EXPECT_EQ(page->sequentialCard()->heading(), "Sequential");
    QStringList titles;
    QStringList values;
    for (MetricTile* tile : tilesOf(page->sequentialTiles())) {
        titles << tile->title();
        values << tile->value();
    }
    EXPECT_EQ(titles, (QStringList{"Read average", "Read maximum", "Read minimum", "Points with errors"}));
    // The last tile joins two metrics, curve_bad 0 and curve_points 32, into "0 / 32".
    EXPECT_EQ(values, (QStringList{"1523 MB/s", "1600 MB/s", "987.6 MB/s", "0 / 32"}));
    EXPECT_EQ(tilesOf(page->sequentialTiles())[3]->valueColor(), ui::greenColor()) << "no bad point";

    ASSERT_NE(page->profileCard(), nullptr);
    EXPECT_EQ(page->profileCard()->heading(), "Four-profile test");
    // Finds a profile's cell by its object name and collects the labels of one kind in it. The
    // cell must exist, since the result of findChild is used unchecked; a kind it does not have
    // gives an empty list.
    const auto cellTexts = [&](const char* id, const char* line) {
        QStringList out;
        for (QLabel* label : page->profileCard()
                                 ->findChild<QWidget*>(QString::fromUtf8(id))
                                 ->findChildren<QLabel*>(QString::fromUtf8(line)))
            out << label->text();
        return out;
    };
    // The first text is the read rate and the second the write rate, where a dash stands for a
    // metric that was not given.
    EXPECT_EQ(cellTexts("seq1m_q8", "rate"), (QStringList{"2000", "–"})) << "a raw run writes nothing";
    EXPECT_EQ(cellTexts("seq1m_q1", "rate"), (QStringList{"1000.0", "–"}));
    EXPECT_TRUE(cellTexts("seq1m_q8", "iops").isEmpty());
    EXPECT_EQ(cellTexts("rnd4k_q32", "iops"), (QStringList{"73242 IOPS"}));
    // A latency is shown only for the profile that has latency metrics. The line under the table
    // uses the same 102 µs and adds the 250 µs of the 99th percentile.
    EXPECT_EQ(cellTexts("rnd4k_q1", "latency"), (QStringList{"102 µs"}));
    EXPECT_TRUE(cellTexts("rnd4k_q32", "latency").isEmpty());
    auto* latency = page->profileCard()->findChild<QLabel*>(QStringLiteral("latencyLine"));
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->text(), "Latency RND 4 KiB Q1 (read): average 102 µs, 99% below 250 µs");

    EXPECT_TRUE(page->resultList()->isVisible());
    EXPECT_FALSE(page->copyResultsButton()->isVisible()) << "collapsed when first shown";
    // The toggle opens the list; the rows and the copy button are checked only after it.
    page->resultListToggle()->click();
    EXPECT_TRUE(page->copyResultsButton()->isVisible());
    EXPECT_EQ(page->resultList()->findChildren<InfoRowView*>().size(), 2);
    page->copyResultsButton()->click();
    // The rates appear as the results word them and are not formatted again from the metrics.
    // "Drive" is the default title that drive() gives.
    EXPECT_EQ(fake->clipboard, "Halvora – Benchmark\nDrive\nRead average: 1523 MB/s\nPoints with errors: 0 / 32");

    EXPECT_EQ(page->chart()->xTitle(), "Position on the drive (GB)");
    // Both points carry the name "read", so they form one line.
    ASSERT_EQ(page->chart()->series().size(), 1u);
    EXPECT_EQ(page->chart()->series()[0].color, kBrand);
    // No new run is made. The page has to word the axis anew from the mode alone, while the points
    // stay.
    vm->setMode(QStringLiteral("file"));
    EXPECT_EQ(page->chart()->xTitle(), "Time (s)") << "the kept curve follows the mode";

    ui::LangStore::shared().setCode(QStringLiteral("de"));
    EXPECT_EQ(page->sequentialCard()->heading(), "Sequenziell");
    // The tile is fetched again, as a change of language may replace the tiles.
    EXPECT_EQ(tilesOf(page->sequentialTiles())[0]->title(), "Lesen Mittel") << "the tiles relabel";
    EXPECT_EQ(page->profileCard()->heading(), "Vier-Profile-Test");
    // No LanguageScope guards this test, so English is put back by hand for the tests after it.
    // The checks since the switch are EXPECTs, which do not leave the test before this line.
    ui::LangStore::shared().setCode(QStringLiteral("en"));
}

// The status comes by the raw route, yet the tiles are those of a file run: the metrics present
// decide which tiles appear, not the mode.
TEST_F(StatusViewTest, AFileRunsTilesWithoutProfilesAndWithoutResults)
{
    BenchPage* page = openBenchPage();
    ASSERT_NE(page, nullptr);
    diagnostics::BenchStatus status;
    status.state = "finished";
    // No maximum is given, so no tile for one may appear. The number of curve points is absent too
    // and counts as 0, which makes the first tile "2 / 0".
    status.metrics = {{"w_avg", 400}, {"w_min", 120}, {"r_avg", 900}, {"r_min", 850}, {"curve_bad", 2}};
    showStatus(*vm, status);
    EXPECT_FALSE(page->curveCard()->isVisible()) << "no points, no curve";
    ASSERT_NE(page->sequentialCard(), nullptr);
    QStringList titles;
    for (MetricTile* tile : tilesOf(page->sequentialTiles()))
        titles << tile->title();
    EXPECT_EQ(titles,
              (QStringList{"Points with errors", "Write average", "Write minimum", "Read average", "Read minimum"}));
    EXPECT_EQ(tilesOf(page->sequentialTiles())[0]->value(), "2 / 0");
    // A count of bad points above zero turns red; the raw run above shows green for zero.
    EXPECT_EQ(tilesOf(page->sequentialTiles())[0]->valueColor(), ui::redColor());
    // Without a profile metric the whole card is left out, not shown with empty cells.
    EXPECT_EQ(page->profileCard(), nullptr);
    EXPECT_FALSE(page->resultList()->isVisible()) << "no results, no list";
}

}  // namespace
}  // namespace halvora::test_screen
