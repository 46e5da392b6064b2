/*
 * Drives a shown RecoveryView through clicks, key presses and view-model calls, and checks what
 * its four pages then display. Most tests follow one path: set a source and destination on the
 * view model, start a job from a button or the model, spin waitFor until the busy flag drops, then
 * read widgets, tables and notes. The fixture supplies the services, a temporary directory and a
 * desktop that records requests without opening anything. Tests needing outside programs, root or
 * devices check for some of them first and skip, while the sgdisk tests assert that the tool
 * succeeded.
 */
#include "recovery_screen/RecoveryView.h"

#include "ModelHarness.h"
#include "SleuthKitOracle.h"
#include "platform/ChildProcess.h"
#include "recovery_screen/DeletedFilesPage.h"
#include "recovery_screen/FileTableModel.h"
#include "recovery_screen/FindFilesPage.h"
#include "recovery_screen/HitTableModel.h"
#include "recovery_screen/LinkDelegate.h"
#include "recovery_screen/MountPage.h"
#include "recovery_screen/NoteList.h"
#include "recovery_screen/PartitionTableModel.h"
#include "recovery_screen/PartitionsPage.h"
#include "recovery_screen/RecoveryViewModel.h"
#include "support/RunProcess.h"
#include "ui/SegmentedPicker.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace halvora::recovery_screen {
namespace {

using namespace test;

// What the pages asked of the desktop, and whether it fails them as a
// desktop without a file manager and without xdg-open would.
struct DesktopCalls {
    // Filled by the first callback of the recording desktop, which the find links reach; the mount
    // point buttons end up in the second list.
    QStringList revealed;
    QStringList opened;
    // Read at the time of each call, so a test can change it after the view has been built.
    bool fail = false;
};

// Builds a desktop whose two callbacks only note the path. Both hold the shared pointer by value,
// so the record lives as long as either the test or the view needs it. With fail set, failed()
// runs inside the call itself, so the page has already reacted when the click returns.
RecoveryDesktop recordingDesktop(const std::shared_ptr<DesktopCalls>& calls)
{
    return {[calls](const QString& f, const RecoveryDesktop::Failed& failed) {
                calls->revealed << f;
                if (calls->fail)
                    failed();
            },
            [calls](const QString& f, const RecoveryDesktop::Failed& failed) {
                calls->opened << f;
                if (calls->fail)
                    failed();
            }};
}

// Owns one shown view per test, together with what that view is built from. Members are destroyed
// in reverse order of declaration, so the view goes before the recorded calls, the directory and
// the harness even without the explicit reset in TearDown.
class RecoveryViewTest : public EnglishTest {
protected:
    // The base class goes first, so its setup is in place when the view is built. The view has to
    // be shown: QWidget::isVisible() is false for a child of a hidden window, and many checks here
    // rely on it.
    void SetUp() override
    {
        EnglishTest::SetUp();
        m_view = std::make_unique<RecoveryView>(m_harness.services(), recordingDesktop(m_calls), QColor(56, 255, 20));
        m_view->resize(1180, 800);
        m_view->show();
        m_vm = m_view->vm();
    }
    // Destroys the view while the harness and the base class setup still exist. From here on m_vm
    // points at nothing usable.
    void TearDown() override
    {
        m_view.reset();
        EnglishTest::TearDown();
    }

    // Clicks link `k` of a cell of a table painted by `delegate`.
    static void clickLink(QTableView* table, LinkDelegate* delegate, int row, int column, int k = 0)
    {
        QModelIndex index = table->model()->index(row, column);
        // Scrolling comes before asking for the rectangle, because visualRect answers in viewport
        // coordinates for the current scroll position. Taken earlier, it could place the click
        // outside the visible area.
        table->scrollTo(index);
        const QRect cell = table->visualRect(index);
        const QList<QRect> links = delegate->linkRects(cell, index, table->font());
        // Guards links[k] below. A failed ASSERT returns from this helper only, so the calling
        // test carries on and has to check the effect of the click itself.
        ASSERT_GT(links.size(), k);
        // The click goes to the viewport, not the table, since the link rectangles are in viewport
        // coordinates; the table's own origin is shifted by its headers.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, links[k].center());
    }

    // Text of a cell as the view would paint it: data() without an argument asks for the display
    // role.
    static QString cell(QTableView* table, int row, int column)
    {
        return table->model()->index(row, column).data().toString();
    }

    // Column titles from left to right, used to compare a whole header with one list.
    static QStringList heads(QTableView* table)
    {
        QStringList out;
        for (int c = 0; c < table->model()->columnCount(); ++c)
            out << table->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        return out;
    }

    Harness m_harness;
    TempDir m_dir;
    std::shared_ptr<DesktopCalls> m_calls = std::make_shared<DesktopCalls>();
    // Declared after the harness and the recorded calls because it is built from both.
    std::unique_ptr<RecoveryView> m_view;
    // Borrowed from m_view and valid only while that view lives; set in SetUp.
    RecoveryViewModel* m_vm = nullptr;
};

// Covers both directions: a page number set on the model moves the stack and the picker, and a
// click on a picker segment sets the number on the model. Numbers outside 0 to 3 land on the mount
// page, so 7 and -1 both expect tag 3.
TEST_F(RecoveryViewTest, EachPageValueShowsItsPageAndThePickerFollows)
{
    struct Row {
        int page;
        QWidget* want;
        int tag;
    } rows[] = {
        {0, m_view->findFilesPage(), 0}, {1, m_view->deletedFilesPage(), 1}, {2, m_view->partitionsPage(), 2},
        {3, m_view->mountPage(), 3},     {7, m_view->mountPage(), 3},        {-1, m_view->mountPage(), 3},
    };
    for (const auto& row : rows) {
        m_vm->setPage(row.page);
        EXPECT_EQ(m_view->currentPage(), row.want) << row.page;
        EXPECT_TRUE(row.want->isVisible()) << row.page;
        EXPECT_EQ(m_view->pagePicker()->currentTag(), row.tag) << row.page;
    }
    // The loop ended on the mount page, so this click is a real change of page, from 3 to 2.
    m_view->pagePicker()->segment(2)->click();
    EXPECT_EQ(m_vm->page(), 2);
    EXPECT_EQ(m_view->currentPage(), m_view->partitionsPage());
}

// Walks one run through idle, running, paused and ended. The states are not independent: each
// enter() acts on what the previous one left, so rows can't be reordered or dropped alone.
TEST_F(RecoveryViewTest, FindFilesControlsFollowTheRunState)
{
    const fs::path image = m_dir / "long.img";
    makeLongCopy(image);
    m_vm->setSource(QString::fromStdString(image.string()));
    m_vm->setDestination(QString::fromStdString((m_dir / "out").string()));
    FindFilesPage* page = m_view->findFilesPage();
    // One stage of the run: enter() brings it about, and the flags say which buttons show, whether
    // the options can be changed and whether progress is displayed.
    struct State {
        const char* name;
        std::function<void()> enter;
        bool start, pause, stop, controls, progress;
        const char* pauseText;
    } states[] = {
        {"idle", [] {}, true, false, false, true, false, "Pause"},
        {"running", [&] { page->startButton()->click(); }, false, true, true, false, true, "Pause"},
        {"paused",
         [&] {
             // Pausing waits for exactly one find, which is what makes the count in the final
             // progress line predictable. The ASSERT leaves only this lambda, not the test.
             ASSERT_TRUE(waitFor([&] { return m_vm->hits().size() == 1; }));
             page->pauseButton()->click();
         },
         false, true, true, false, true, "Resume"},
        {"ended",
         [&] {
             // Stop is pressed while the run is paused, so this also shows that a paused run can
             // be ended without resuming it first. The flag drops later, hence the wait.
             page->stopButton()->click();
             ASSERT_TRUE(waitFor([&] { return !m_vm->carving(); }));
         },
         true, false, false, true, true, "Pause"},
    };
    for (const auto& state : states) {
        state.enter();
        EXPECT_EQ(page->startButton()->isVisible(), state.start) << state.name;
        EXPECT_EQ(page->pauseButton()->isVisible(), state.pause) << state.name;
        EXPECT_EQ(page->stopButton()->isVisible(), state.stop) << state.name;
        // The caption matters only while the button shows: "Pause" when running, "Resume" when
        // paused.
        if (state.pause)
            EXPECT_EQ(page->pauseButton()->text(), state.pauseText) << state.name;
        for (QCheckBox* box : page->typeBoxes())
            EXPECT_EQ(box->isEnabled(), state.controls) << state.name;
        EXPECT_EQ(page->gridPicker()->isEnabled(), state.controls) << state.name;
        EXPECT_EQ(page->minSizePicker()->isEnabled(), state.controls) << state.name;
        EXPECT_EQ(page->progressBar()->isVisible(), state.progress) << state.name;
        EXPECT_EQ(page->progressLine()->isVisible(), state.progress) << state.name;
        // Shares the start flag: the image may be changed exactly when a new run could be started.
        EXPECT_EQ(m_view->chooseImageButton()->isEnabled(), state.start) << state.name << ": the image stays";
    }
    // A stopped run keeps its progress line beside the note, so both the amount read and the
    // single find can still be seen.
    EXPECT_EQ(page->noteLine()->text(), "Cancelled.");
    EXPECT_TRUE(page->progressLine()->text().startsWith("Read: ")) << page->progressLine()->text().toStdString();
    EXPECT_TRUE(page->progressLine()->text().endsWith(" of 5.37 GB · Finds: 1"))
        << page->progressLine()->text().toStdString();
}

// Checks the mapping of a byte count to the progress bar's int range. Three of four terabytes
// gives 7500, so the full range is 10000. Multiplying INT64_MAX by that range would overflow 64
// bits, which the rows with INT64_MAX rule out.
TEST_F(RecoveryViewTest, ProgressIsScaledFrom64BitCounts)
{
    constexpr std::int64_t TB = 1000LL * 1000 * 1000 * 1000;
    struct Row {
        std::int64_t done, total;
        int want;
    } rows[] = {
        {3 * TB, 4 * TB, 7500},
        {0, 0, 0},
        {0, 4 * TB, 0},
        {4 * TB, 4 * TB, kProgressRange},
        {INT64_MAX, INT64_MAX, kProgressRange},
        {INT64_MAX / 2, INT64_MAX, kProgressRange / 2 - 1},
        {5, 0, kProgressRange},
        {-1, 10, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(scaledProgress(row.done, row.total), row.want) << row.done << " of " << row.total;
}

// Runs a real carve and a real partition scan and compares the painted texts. Sizes are in decimal
// units while positions are exact: 5000 bytes reads "5 KB", and the find at 1 << 20 reads
// "0x100000".
TEST_F(RecoveryViewTest, CellTextsOfTheThreeTables)
{
    // Finds at 0 and 1 MiB, a sqlite-like extension shown in upper case.
    std::string image(2 << 20, ' ');
    image.replace(0, 5000, jpegOf(5000));
    image.replace(1 << 20, 6000, jpegOf(6000));
    writeFile(m_dir / "disk.img", image);
    m_vm->setSource(QString::fromStdString((m_dir / "disk.img").string()));
    m_vm->setDestination(QString::fromStdString((m_dir / "out").string()));
    m_vm->startCarving();
    ASSERT_TRUE(waitFor([&] { return !m_vm->carving(); }));
    QTableView* hits = m_view->findFilesPage()->table();
    ASSERT_EQ(hits->model()->rowCount(), 2);
    EXPECT_EQ(cell(hits, 0, HitTableModel::Number), "1");
    EXPECT_EQ(cell(hits, 0, HitTableModel::Type), "JPG");
    EXPECT_EQ(cell(hits, 0, HitTableModel::Size), "5 KB");
    EXPECT_EQ(cell(hits, 0, HitTableModel::Position), "0x0");
    EXPECT_EQ(cell(hits, 1, HitTableModel::Position), "0x100000");
    // The file column carries its link captions under a role of its own, so they are read from
    // there and not from the display text.
    EXPECT_EQ(hits->model()->index(0, HitTableModel::File).data(kLinksRole).toStringList(),
              QStringList{"Show in file manager"});

    // A partition without a size shows "?".
    m_vm->setPartStep(0);
    const fs::path gpt = m_dir / "parts.img";
    writeFile(gpt, std::string(4 << 20, '\0'));
    // Partition 1 starts at sector 2048 and spans 256 KiB. With 512-byte sectors the start is 2048
    // * 512 = 1048576 bytes, and 256 KiB is 262144 bytes, shown as "262 KB" below.
    ASSERT_EQ(halvora::test::runProcess({"sgdisk", "-n", "1:2048:+256K", "-c", "1:Data", gpt.string()}).exitCode, 0);
    m_vm->setSource(QString::fromStdString(gpt.string()));
    m_vm->startPartitionScan();
    ASSERT_TRUE(waitFor([&] { return !m_vm->scanningParts(); }));
    QTableView* parts = m_view->partitionsPage()->table();
    ASSERT_EQ(parts->model()->rowCount(), 1);
    EXPECT_EQ(cell(parts, 0, PartitionTableModel::Start), "1048576");
    EXPECT_EQ(cell(parts, 0, PartitionTableModel::Size), "262 KB");
    EXPECT_EQ(cell(parts, 0, PartitionTableModel::Name), "Data");
    EXPECT_EQ(cell(parts, 0, PartitionTableModel::Source), "GPT");
}

// Does the whole carve through buttons, including the two choosers, and watches the model's
// signals as well as the result. Rows arriving by insertion keep the table's selection and scroll
// position, which a reset for each find would lose.
TEST_F(RecoveryViewTest, ACarveFromTheScreenShowsItsFindsAndRevealsThem)
{
    std::string image(1 << 20, ' ');
    const std::int64_t offsets[] = {65536, 262144, 524288};
    for (std::int64_t at : offsets)
        image.replace(static_cast<std::size_t>(at), 5000, jpegOf(5000));
    writeFile(m_dir / "disk.img", image);
    // The harness answers a chooser with whatever is stored here, so the path has to be set before
    // each click: first the image, then the folder.
    m_harness.chosen = QString::fromStdString((m_dir / "disk.img").string());
    m_view->chooseImageButton()->click();
    m_harness.chosen = QString::fromStdString((m_dir / "out").string());
    m_view->chooseFolderButton()->click();
    int resets = 0;
    int inserted = 0;
    QTableView* table = m_view->findFilesPage()->table();
    // Connected after the choosers and before the start, so the counts cover this run alone.
    QObject::connect(table->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    // Both ends of the range are inclusive: rows 0 to 2 in one signal count as 2 - 0 + 1 = 3, the
    // same as three signals of one row each.
    QObject::connect(table->model(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    m_view->findFilesPage()->startButton()->click();
    ASSERT_TRUE(waitFor([&] { return !m_vm->carving(); }));
    EXPECT_EQ(m_view->findFilesPage()->noteLine()->text(), "Done: 3 file(s) found.");
    EXPECT_TRUE(m_view->findFilesPage()->noteLine()->isVisible());
    ASSERT_EQ(table->model()->rowCount(), 3);
    EXPECT_EQ(inserted, 3) << "finds arrive as inserted rows";
    EXPECT_EQ(resets, 1) << "one reset, at the start of the run";

    // Row 1 is the second find, so a link that ignored its row and revealed the first one would
    // fail the comparison below.
    clickLink(table, m_view->findFilesPage()->linkDelegate(), 1, HitTableModel::File);
    ASSERT_EQ(m_calls->revealed.size(), 1);
    EXPECT_EQ(m_calls->revealed[0], QString::fromStdString(m_vm->hits()[1].url.string()));
    EXPECT_TRUE(fs::exists(m_calls->revealed[0].toStdString()));
}

// A desktop without a file manager and without xdg-open shows nothing when
// asked, so the page's note line says it, in the window's language; a
// desktop that shows the folder leaves the note alone.
TEST_F(RecoveryViewTest, ADesktopThatCannotShowAFindOrAMountPointIsNamedInTheNoteLine)
{
    std::string bytes(1 << 20, ' ');
    bytes.replace(65536, 5000, jpegOf(5000));
    writeFile(m_dir / "disk.img", bytes);
    const QString image = QString::fromStdString((m_dir / "disk.img").string());
    const QString mountPoint = QString::fromStdString((m_dir / "mnt").string());
    RecoveryServices services = m_harness.services();
    // Replaces the attach service with one that reports a single mount point at once, so the card
    // and its button can be tested without root, a loop device or a file system.
    services.attach = [mountPoint](const std::string& path, bool) {
        analysis::MountAttach result;
        result.image = analysis::MountedImage{"id-1", path, "/dev/loop9", {mountPoint.toStdString()}, {}};
        return result;
    };
    const QString english =
        "No file manager could be started to show “%1”. Install a file manager and xdg-utils (xdg-open).";
    const QString german =
        "Kein Dateimanager ließ sich starten, um „%1“ zu zeigen. Installiere einen Dateimanager "
        "und xdg-utils (xdg-open).";
    struct Row {
        const char* language;
        bool fail;
        QString doneNote;  // the finds page's note after the carve
        // Filled through arg() with the path the desktop was asked for, so the message is checked
        // against the same path as the request.
        QString failText;  // with the path for %1; empty: the notes stay as they were
    } rows[] = {
        {"en", false, "Done: 1 file(s) found.", {}},
        {"en", true, "Done: 1 file(s) found.", english},
        {"de", true, "Fertig: 1 Datei(en) gefunden.", german},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.language) + (row.fail ? ", failing" : ", showing"));
        // Set before the view is built and the carve runs, since a note keeps the language in
        // which it was written.
        ui::LangStore::shared().setCode(row.language);
        auto calls = std::make_shared<DesktopCalls>();
        calls->fail = row.fail;
        RecoveryView view(services, recordingDesktop(calls), QColor(56, 255, 20));
        view.resize(1180, 800);
        view.show();
        RecoveryViewModel* vm = view.vm();
        vm->setSource(image);
        vm->setDestination(QString::fromStdString((m_dir / row.language).string()));
        view.findFilesPage()->startButton()->click();
        ASSERT_TRUE(waitFor([&] { return !vm->carving(); }));
        EXPECT_EQ(view.findFilesPage()->noteLine()->text(), row.doneNote);
        QTableView* table = view.findFilesPage()->table();
        ASSERT_EQ(table->model()->rowCount(), 1);
        clickLink(table, view.findFilesPage()->linkDelegate(), 0, HitTableModel::File);
        ASSERT_EQ(calls->revealed.size(), 1);
        // The failure text replaces the "Done" note. When the desktop succeeds, the note must
        // still be the one from the carve.
        EXPECT_EQ(view.findFilesPage()->noteLine()->text(),
                  row.fail ? row.failText.arg(calls->revealed[0]) : row.doneNote);
        EXPECT_TRUE(view.findFilesPage()->noteLine()->isVisible());

        vm->setPage(3);
        view.mountPage()->mountButton()->click();
        ASSERT_TRUE(waitFor([&] { return !vm->mountBusy(); }));
        ASSERT_EQ(view.mountPage()->cards().size(), 1u);
        // Kept from before the click, so the succeeding case can show that opening a mount point
        // leaves the mount page's note untouched.
        const QString mounted = view.mountPage()->note()->text();
        auto opens = view.mountPage()->cards()[0]->findChildren<QPushButton*>("openMountPoint");
        ASSERT_EQ(opens.size(), 1);
        opens[0]->click();
        ASSERT_EQ(calls->opened, QStringList{mountPoint});
        EXPECT_EQ(view.mountPage()->note()->text(), row.fail ? row.failText.arg(mountPoint) : mounted);
    }
}

// The page names what it cannot read, the file systems a Linux user most
// likely holds first.
TEST_F(RecoveryViewTest, DeletedFilesNamesTheFileSystemsItCannotRead)
{
    struct Row {
        const char* language;
        QString expected;
    } rows[] = {
        {"en",
         "Reads the file system (FAT, exFAT, NTFS) in the image and shows files with names and folders, including "
         "deleted ones. The file system must still be largely readable. The Linux file systems (ext2/3/4, XFS, "
         "Btrfs), APFS and HFS+ are not supported."},
        {"de",
         "Liest das Dateisystem (FAT, exFAT, NTFS) im Abbild und zeigt Dateien mit Namen und Ordnern, auch gelöschte. "
         "Das Dateisystem muss noch weitgehend lesbar sein. Die Linux-Dateisysteme (ext2/3/4, XFS, Btrfs), APFS und "
         "HFS+ werden nicht unterstützt."},
    };
    for (const auto& row : rows) {
        ui::LangStore::shared().setCode(row.language);
        EXPECT_EQ(m_view->deletedFilesPage()->descriptionLine()->text(), row.expected) << row.language;
    }
}

// Follows one listing from reading to recovery. The selection lives in the view model as file ids
// and the table only mirrors it, so filters may hide selected rows without dropping them. The
// "deleted only" box starts out on, and each click on it below flips it.
TEST_F(RecoveryViewTest, DeletedFilesKeepsTheSelectionThroughFiltersAndShowsNotes)
{
    if (!platform::haveProgram("mkfs.vfat") || !platform::haveProgram("mcopy"))
        GTEST_SKIP() << "needs dosfstools and mtools";
    std::string image = halvora::test::fixtureImage("make-fat.sh", {"16"}, "view-fat16.img");
    ASSERT_FALSE(image.empty()) << halvora::test::fixtureError("view-fat16.img");
    m_vm->setSource(QString::fromStdString(image));
    m_vm->setDestination(QString::fromStdString(m_dir.path().string()));
    m_vm->setPage(1);
    DeletedFilesPage* page = m_view->deletedFilesPage();
    // Nothing has been listed yet, so there is nothing to recover and no detected file system to
    // name.
    EXPECT_FALSE(page->recoverSelectionButton()->isEnabled());
    EXPECT_FALSE(page->recoverAllButton()->isEnabled());
    EXPECT_FALSE(page->detectedLine()->isVisible());
    page->includeBox()->click();
    page->readButton()->click();
    // Checked straight after the click, before events are processed again: the switch from Read to
    // Stop happens within the click, not when the listing reports back.
    EXPECT_TRUE(page->listStopButton()->isVisible());
    ASSERT_TRUE(waitFor([&] { return !m_vm->listing(); }));
    EXPECT_TRUE(page->readButton()->isVisible());
    EXPECT_EQ(page->detectedLine()->text().toStdString(),
              "Detected: FAT16 · " + std::to_string(m_vm->files().size()) + " entries");
    EXPECT_TRUE(page->recoverAllButton()->isEnabled());
    EXPECT_FALSE(page->recoverSelectionButton()->isEnabled());

    QTableView* table = page->table();
    auto* model = page->tableModel();
    // Turns the filter off. With every entry shown, table row n and files()[n] are taken to be the
    // same file, which the loops below depend on; the row count is asserted for that reason.
    page->deletedOnlyBox()->click();
    ASSERT_FALSE(m_vm->onlyDeleted());
    ASSERT_EQ(model->rowCount(), static_cast<int>(m_vm->files().size()));
    // The note symbol and its tooltip on the file whose cluster was taken again.
    int noted = -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        QModelIndex name = model->index(row, FileTableModel::Name);
        const std::string note = m_vm->files()[static_cast<std::size_t>(row)].note;
        // The symbol must be missing exactly where the note is empty, so each row is checked and
        // not only the noted one.
        EXPECT_EQ(name.data(Qt::DecorationRole).isNull(), note.empty()) << row;
        if (!note.empty()) {
            noted = row;
            EXPECT_EQ(name.data(Qt::ToolTipRole).toString().toStdString(), note);
        }
    }
    ASSERT_GE(noted, 0) << "the fixture holds a file with a note";

    // Pick two rows by clicking: one deleted, one present.
    int deletedRow = -1, presentRow = -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        const auto& f = m_vm->files()[static_cast<std::size_t>(row)];
        // Takes a deleted file without a note, so the recovery below doesn't include the file
        // whose cluster was reused.
        if (f.deleted && deletedRow < 0 && f.note.empty())
            deletedRow = row;
        if (!f.deleted && presentRow < 0)
            presentRow = row;
    }
    ASSERT_GE(deletedRow, 0);
    ASSERT_GE(presentRow, 0);
    table->selectRow(deletedRow);
    // Adds to the selection, whereas selectRow above replaces it. The Rows flag extends the single
    // index to the full row.
    table->selectionModel()->select(model->index(presentRow, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Ids and not row numbers, because row numbers shift as soon as a filter changes.
    const QSet<std::int64_t> chosen{model->idAt(deletedRow), model->idAt(presentRow)};
    EXPECT_EQ(m_vm->selection(), chosen);
    EXPECT_TRUE(page->recoverSelectionButton()->isEnabled());

    // "Deleted only" hides the present row; the search hides everything.
    page->deletedOnlyBox()->click();
    ASSERT_TRUE(m_vm->onlyDeleted());
    EXPECT_EQ(m_vm->selection(), chosen) << "a filter never changes the selection";
    // Two files are selected but only the deleted one is still in the table, so the table reports
    // one row while the model keeps both ids.
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
    QTest::keyClicks(page->searchField(), "no such name");
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(m_vm->selection(), chosen);
    EXPECT_TRUE(page->recoverAllButton()->isEnabled()) << "it depends on the listing, not the rows shown";
    page->searchField()->clear();
    // clear() changes the text from code, which doesn't emit QLineEdit's textEdited, while key
    // presses do. A space and a backspace end with an empty field again, but by way of real edits.
    QTest::keyClick(page->searchField(), Qt::Key_Space);
    QTest::keyClick(page->searchField(), Qt::Key_Backspace);
    // Filter off once more, so both selected files have rows again and the table has to restore
    // their highlighting from the stored ids.
    page->deletedOnlyBox()->click();
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 2) << "the table shows the selection again";

    page->deletedOnlyBox()->click();  // the present one hidden again
    page->recoverSelectionButton()->click();
    EXPECT_TRUE(page->recoverStopButton()->isVisible());
    EXPECT_FALSE(page->readButton()->isEnabled()) << "no listing while a recovery reads the records";
    ASSERT_TRUE(waitFor([&] { return !m_vm->recovering(); }));
    EXPECT_TRUE(m_vm->recoverNote().startsWith("Done. Folder: ")) << m_vm->recoverNote().toStdString();
    // One of the two selected files is hidden by the filter at this moment, so a total of 1 would
    // mean that recovery went by the visible rows.
    EXPECT_EQ(m_vm->recoverTotal(), 2) << "the hidden selected row is recovered too";
}

// Tests the two links in a partition's action cell. The enum values ViewFiles and SaveAsImage
// double as link positions: clickLink takes them as its k, and the enabled list is ordered the
// same way.
TEST_F(RecoveryViewTest, ViewFilesFillsInTheStartAndExportDisablesOnlySaving)
{
    const fs::path gpt = m_dir / "disk4.img";
    writeFile(gpt, std::string(64 << 20, '\0'));
    ASSERT_EQ(halvora::test::runProcess({"sgdisk", "-n", "1:2048:+48M", "-c", "1:Data", gpt.string()}).exitCode, 0);
    m_vm->setSource(QString::fromStdString(gpt.string()));
    m_vm->setDestination(QString::fromStdString((m_dir / "out").string()));
    m_vm->setPartStep(0);
    m_vm->setPage(2);
    PartitionsPage* page = m_view->partitionsPage();
    page->startButton()->click();
    ASSERT_TRUE(waitFor([&] { return !m_vm->scanningParts(); }));
    ASSERT_EQ(page->table()->model()->rowCount(), 1);

    // Set to another value first, so that 1048576 (sector 2048 times 512) can only have come from
    // the link.
    m_vm->setVolumeOffsetText("0");
    clickLink(page->table(), page->linkDelegate(), 0, PartitionTableModel::Action, PartitionTableModel::ViewFiles);
    EXPECT_EQ(m_vm->volumeOffsetText(), "1048576");
    EXPECT_EQ(m_vm->page(), 1);
    EXPECT_EQ(m_view->deletedFilesPage()->startField()->text(), "1048576");
    EXPECT_FALSE(m_vm->listing()) << "nothing is listed until asked";

    // "View files" switched to the deleted files page, and the table must be on screen again
    // before it can be clicked.
    m_vm->setPage(2);
    clickLink(page->table(), page->linkDelegate(), 0, PartitionTableModel::Action, PartitionTableModel::SaveAsImage);
    ASSERT_TRUE(m_vm->exporting());
    EXPECT_TRUE(page->exportBar()->isVisible());
    const QVariantList enabled =
        page->table()->model()->index(0, PartitionTableModel::Action).data(kLinksEnabledRole).toList();
    // First entry "View files", second "Save as image": only saving is blocked while an export
    // runs.
    EXPECT_EQ(enabled, (QVariantList{true, false}));
    // A click on the disabled link starts nothing; "View files" still works.
    clickLink(page->table(), page->linkDelegate(), 0, PartitionTableModel::Action, PartitionTableModel::SaveAsImage);
    // The export already running is the one job counted; a second export would have raised this.
    EXPECT_EQ(m_vm->busyCount(), 1);
    m_vm->setVolumeOffsetText("0");
    clickLink(page->table(), page->linkDelegate(), 0, PartitionTableModel::Action, PartitionTableModel::ViewFiles);
    EXPECT_EQ(m_vm->volumeOffsetText(), "1048576");
    // Returns to the page left by the last click. A bar on a hidden page is never visible, so
    // without this the check for the hidden bar would pass whatever its state.
    m_vm->setPage(2);
    ASSERT_TRUE(waitFor([&] { return !m_vm->exporting(); }));
    EXPECT_FALSE(page->exportBar()->isVisible());
    EXPECT_TRUE(page->exportNote()->text().startsWith("Saved: ")) << page->exportNote()->text().toStdString();
    EXPECT_EQ(page->table()->model()->index(0, PartitionTableModel::Action).data(kLinksEnabledRole).toList(),
              (QVariantList{true, true}));
}

// Mounts one image with file systems and one blank image for real, then removes both cards. It
// therefore skips unless it runs as root with loop and FUSE devices and the listed tools.
TEST_F(RecoveryViewTest, MountCardsListTheirMountPointsAndUnmount)
{
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control") || !fs::exists("/dev/fuse"))
        GTEST_SKIP() << "needs root, loop devices and FUSE";
    for (const char* tool : {"losetup", "ntfs-3g", "sgdisk", "mkntfs", "mke2fs"})
        if (!platform::haveProgram(tool))
            GTEST_SKIP() << tool << " is not installed";
    std::string image = halvora::test::fixtureImage("make-gpt.sh", {}, "view-gpt.img");
    ASSERT_FALSE(image.empty()) << halvora::test::fixtureError("view-gpt.img");
    writeFile(m_dir / "blank.img", std::string(1 << 20, '\0'));
    m_vm->setPage(3);
    MountPage* page = m_view->mountPage();
    // One mount at a time, in this order, so card 0 belongs to the partitioned image and card 1 to
    // the blank one. Both waits for mounts and those for unmounts pass their own limit of 60000
    // instead of the default.
    for (const std::string& path : {image, (m_dir / "blank.img").string()}) {
        m_vm->setSource(QString::fromStdString(path));
        page->mountButton()->click();
        EXPECT_FALSE(page->mountButton()->isEnabled());
        ASSERT_TRUE(waitFor([&] { return !m_vm->mountBusy(); }, 60000));
    }
    ASSERT_EQ(page->cards().size(), 2u) << m_vm->mountNote().toStdString();
    QWidget* withFs = page->cards()[0];
    QWidget* blank = page->cards()[1];
    auto opens = withFs->findChildren<QPushButton*>("openMountPoint");
    ASSERT_EQ(opens.size(), 2);
    EXPECT_EQ(opens[0]->text(), "Open in file manager");
    EXPECT_EQ(withFs->findChild<QLabel*>("noFileSystem"), nullptr);
    // The second button is used because opening the first mount point regardless of the button
    // would otherwise go unnoticed.
    opens[1]->click();
    ASSERT_EQ(m_calls->opened.size(), 1);
    EXPECT_EQ(m_calls->opened[0], QString::fromStdString(m_vm->mounted()[0].mountPoints[1]));
    QLabel* none = blank->findChild<QLabel*>("noFileSystem");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->text().startsWith("No file system mounted. Linux reads none here"));
    EXPECT_TRUE(blank->findChildren<QPushButton*>("openMountPoint").isEmpty());

    // Always unmounts the card now in front: two cards become 1, then 0. The list is fetched anew
    // each time because an unmount changes it, so the pointers taken above are not used again.
    for (int left : {1, 0}) {
        page->cards()[0]->findChild<QPushButton*>("unmount")->click();
        ASSERT_TRUE(waitFor([&] { return !m_vm->mountBusy(); }, 60000));
        EXPECT_EQ(page->cards().size(), static_cast<std::size_t>(left)) << m_vm->mountNote().toStdString();
    }
    EXPECT_EQ(page->note()->text(), "Unmounted.");
}

// Labels, headers and picker entries are looked up again when the language changes, while a note
// is stored as finished text and stays in the language it was written in.
TEST_F(RecoveryViewTest, ALanguageSwitchRewordsTheScreenButNotAStoredNote)
{
    m_vm->startCarving();  // the note "Please choose an image first."
    // A choice other than the default would be lost if rewording refilled the picker without
    // restoring it; 4096 has to come back as the German 4 KiB entry.
    m_vm->setPartStep(4096);
    ui::LangStore::shared().setCode("de");
    EXPECT_EQ(m_view->pagePicker()->labels(),
              (QStringList{"Dateien finden", "Gelöschte Dateien", "Partitionen", "Einhängen"}));
    EXPECT_EQ(heads(m_view->findFilesPage()->table()), (QStringList{"#", "Typ", "Größe", "Fundstelle", "Datei"}));
    EXPECT_EQ(heads(m_view->deletedFilesPage()->table()),
              (QStringList{"Name", "Ordner", "Größe", "Geändert", "Status"}));
    EXPECT_EQ(heads(m_view->partitionsPage()->table()),
              (QStringList{"Beginn (Byte)", "Größe", "Dateisystem / Typ", "Name", "Quelle", "Aktion"}));
    EXPECT_EQ(m_view->findFilesPage()->startButton()->text(), "Suche starten");
    EXPECT_EQ(m_view->chooseImageButton()->text(), "Abbild wählen …");
    EXPECT_EQ(m_view->findFilesPage()->gridPicker()->itemText(0), "512 Byte (gründlich)");
    EXPECT_EQ(m_view->partitionsPage()->stepPicker()->currentText(), "Alle 4 KiB (gründlich, langsam)")
        << "the chosen step stays";
    EXPECT_EQ(m_view->findFilesPage()->noteLine()->text(), "Please choose an image first.");
    ui::LangStore::shared().setCode("en");
    EXPECT_EQ(m_view->pagePicker()->labels(), (QStringList{"Find files", "Deleted files", "Partitions", "Mount"}));
}

// Every label, button and box of each page gets at least the width its text
// needs when the screen is at its smallest, in German (the longer texts).
TEST_F(RecoveryViewTest, TheGermanPagesFitTheSmallestWindow)
{
    ui::LangStore::shared().setCode("de");
    // A path of over 200 characters, far wider than the window, so the labels showing it must
    // shorten it or they would push the layout apart.
    m_vm->setSource("/srv/images/" + QString(180, QChar('x')) + "/the-image-of-the-drive.img");
    m_vm->setDestination("/srv/rescued");
    // Show every optional row: a run state on each page.
    m_vm->startCarving();
    m_vm->startListing();
    // Works out to 1350 by 618 pixels.
    const QSize smallest(1366 - 2 * 8, 768 - 60 - 90);
    m_view->resize(smallest);
    for (int page : {0, 1, 2, 3}) {
        m_vm->setPage(page);
        // Layouts are recalculated through posted events, so widths read before this could still
        // be those of the previous page or size.
        QCoreApplication::processEvents();
        QWidget* shown = m_view->currentPage();
        ASSERT_NE(shown, nullptr);
        for (QWidget* w : shown->findChildren<QWidget*>()) {
            // Asks whether the widget would show within the view, which leaves out optional rows
            // that are currently hidden.
            if (!w->isVisibleTo(m_view.get()))
                continue;
            auto* label = qobject_cast<QLabel*>(w);
            // Labels that wrap are left out because they can give up width for height. Single-line
            // labels, buttons and combo boxes can't, and would be cut off.
            const bool fixedText = (label && !label->wordWrap() && !label->text().isEmpty()) ||
                                   qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w);
            if (!fixedText)
                continue;
            EXPECT_GE(w->width(), w->minimumSizeHint().width())
                << "page " << page << ": " << w->metaObject()->className() << " \""
                << (label ? label->text().toStdString() : std::string()) << "\"";
        }
        // Climbs from the page to its container, to the scroll area's viewport, to the scroll
        // area. Another widget layer between them would make the cast return null, which the next
        // line catches.
        auto* area = qobject_cast<QScrollArea*>(shown->parentWidget()->parentWidget()->parentWidget());
        ASSERT_NE(area, nullptr);
        // The content's minimum width has to fit the viewport, or the page would need sideways
        // scrolling.
        EXPECT_LE(area->widget()->minimumSizeHint().width(), area->viewport()->width()) << "page " << page;
    }
    // The long source path is shortened in its middle, and whole in its tooltip.
    auto paths = m_view->findChildren<PathLabel*>();
    ASSERT_FALSE(paths.isEmpty());
    // The first path label is the one for the source image. Its text carries the ellipsis
    // character U+2026 in the middle, with the start and the file extension kept.
    EXPECT_EQ(paths[0]->toolTip(), m_vm->sourcePath());
    EXPECT_TRUE(paths[0]->text().contains(QChar(0x2026))) << paths[0]->text().toStdString();
    EXPECT_TRUE(paths[0]->text().startsWith("/srv/") && paths[0]->text().endsWith(".img"));
    // A top-level window isn't laid out smaller than its layout's minimum, so a larger hint here
    // would mean that the resize above did not take full effect.
    EXPECT_LE(m_view->minimumSizeHint().width(), smallest.width());
    EXPECT_LE(m_view->minimumSizeHint().height(), smallest.height());
}

// At the smallest window, each page's start button and what a refused start
// says are in view without scrolling.
TEST_F(RecoveryViewTest, StartButtonsAndRefusalsStayInViewAtTheSmallestWindow)
{
    ui::LangStore::shared().setCode("de");
    m_view->resize(1366 - 2 * 8, 768 - 60 - 90);
    // True only if the whole widget lies within the scroll area's visible part: its rectangle is
    // moved into viewport coordinates, so one scrolled partly out fails.
    auto inView = [&](QWidget* w) {
        QWidget* page = m_view->currentPage();
        auto* area = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget()->parentWidget());
        const QRect shown(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
        return w->isVisible() && area->viewport()->rect().contains(shown);
    };
    struct Row {
        int page;
        std::function<QPushButton*()> start;
        std::function<QWidget*()> message;
        std::function<QString()> text;
        QString want;
    } rows[] = {
        {0, [&] { return m_view->findFilesPage()->startButton(); }, [&] { return m_view->findFilesPage()->noteLine(); },
         [&] { return m_view->findFilesPage()->noteLine()->text(); }, "Bitte zuerst einen Zielordner wählen."},
        {1, [&] { return m_view->deletedFilesPage()->readButton(); },
         [&] { return static_cast<QWidget*>(m_view->deletedFilesPage()->notes()); },
         [&] { return m_view->deletedFilesPage()->notes()->shownNotes().join("|"); },
         "Der Beginn ist keine gültige Zahl."},
        {2, [&] { return m_view->partitionsPage()->startButton(); }, [] { return static_cast<QWidget*>(nullptr); },
         [] { return QString(); }, QString()},
        {3, [&] { return m_view->mountPage()->mountButton(); },
         [&] { return static_cast<QWidget*>(m_view->mountPage()->note()); },
         [&] { return m_view->mountPage()->note()->text(); }, "Bitte zuerst ein Abbild wählen."},
    };
    // The rows share this state and run in order. With an image path but no folder, the first page
    // complains about the folder and not the image.
    m_vm->setSource(QString::fromStdString((m_dir / "disk.img").string()));  // no destination, no file
    for (const auto& row : rows) {
        m_vm->setPage(row.page);
        if (row.page == 1)
            m_vm->setVolumeOffsetText("zwölf");
        if (row.page == 3) {
            // The previous row clicked the partition scan's start button, so any scan still
            // running must end before the source is cleared. The empty source then makes the mount
            // page ask for an image.
            ASSERT_TRUE(waitFor([&] { return !m_vm->scanningParts(); }));
            m_vm->setSource(QString());
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(inView(row.start())) << "page " << row.page;
        row.start()->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(row.text(), row.want) << "page " << row.page;
        if (QWidget* message = row.message())
            EXPECT_TRUE(inView(message)) << "page " << row.page;
    }
}

}  // namespace
}  // namespace halvora::recovery_screen
