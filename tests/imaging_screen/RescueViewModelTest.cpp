/*
 * Tests the view model behind the rescue screen: the source list and its selection, the typed
 * path, the save and resume panels, the text about an earlier run and how long messages last. The
 * fixture tests set answers in a shared fake world, drive the model, then read back its state or
 * what the world recorded. Unmounting finishes later, so its test runs the event loop before it
 * checks the result. The plain tests need no fixture; they cover stored settings and the hint
 * about a changed source.
 */
#include "ViewModelFixture.h"

#include "imaging_screen/RescueTexts.h"

#include <QFileInfo>

#include <functional>

namespace halvora::imaging_screen {
namespace {

using halvora::test::writeFile;
using test::ViewModelTest;

// The second load lists the same drives, so the selection survives. The third gets an answer that
// cannot be parsed, which empties the list and takes the selection with it. The typed path does
// not depend on the list and survives both.
TEST_F(ViewModelTest, RefreshKeepsAListedSelectionAndDropsAVanishedOne)
{
    loadSources();
    ASSERT_EQ(m_model->sources().size(), 8u);
    EXPECT_EQ(m_model->sources().front().id, QStringLiteral("sda"));

    m_model->setSelectedID(QStringLiteral("sdb1"));
    m_model->setManualPath(QStringLiteral("/dev/typed"));
    loadSources();
    EXPECT_EQ(m_model->selectedID(), QStringLiteral("sdb1"));

    m_world->lsblkAnswer = "not json";
    loadSources();
    EXPECT_TRUE(m_model->sources().empty());
    EXPECT_FALSE(m_model->selectedID().has_value());
    EXPECT_EQ(m_model->manualPath(), QStringLiteral("/dev/typed")) << "the typed path stays";
}

// The typed path, once trimmed, wins over the selected row; an empty one lets the selection count.
// A path is passed on even when its size is unknown, so callers must handle a path without a size.
// The size comes from the list if the typed text is a listed device, with or without /dev/, and
// from the file itself for a regular file. A folder, a missing file or an unlisted device has
// none.
TEST_F(ViewModelTest, SourcePathAndSizeFromTheRowOrTheTypedPath)
{
    loadSources();
    const QString file = sourceFile(1234, "plain.img");
    struct Row {
        const char* name;
        QString manual;
        std::optional<QString> selected;
        std::optional<QString> path;
        std::optional<std::uint64_t> size;
    } rows[] = {
        {"selected partition", "", QStringLiteral("sda1"), QStringLiteral("/dev/sda1"), 2000397795328},
        {"selected drive", "", QStringLiteral("nvme0n1"), QStringLiteral("/dev/nvme0n1"), 1024209543168},
        {"nothing chosen", "", std::nullopt, std::nullopt, std::nullopt},
        {"selection not listed", "", QStringLiteral("sdq"), std::nullopt, std::nullopt},
        {"typed drive with blanks wins over the row", " /dev/sdb \n", QStringLiteral("sda1"),
         QStringLiteral("/dev/sdb"), 31004295168},
        {"typed partition", "/dev/nvme0n1p1", std::nullopt, QStringLiteral("/dev/nvme0n1p1"), 536870912},
        {"typed device not listed", "/dev/sdz", std::nullopt, QStringLiteral("/dev/sdz"), std::nullopt},
        {"typed id without /dev", "sdb1", std::nullopt, QStringLiteral("sdb1"), 31003246592},
        {"typed file", file, std::nullopt, file, 1234},
        {"typed missing file", path("missing.img"), std::nullopt, path("missing.img"), std::nullopt},
        {"typed folder", path(""), std::nullopt, path(""), std::nullopt},
        {"typed device node outside the list", "/dev/null", std::nullopt, QStringLiteral("/dev/null"), std::nullopt},
    };
    for (const auto& row : rows) {
        // Both values are set for each row, because the one model keeps its state from row to row.
        m_model->setManualPath(row.manual);
        m_model->setSelectedID(row.selected);
        EXPECT_EQ(m_model->sourcePath(), row.path) << row.name;
        EXPECT_EQ(m_model->sourceSize(), row.size) << row.name;
    }
}

TEST_F(ViewModelTest, UnmountingAPartitionUnmountsItsDriveAndRefreshes)
{
    loadSources();
    m_model->unmountSelected();
    EXPECT_FALSE(m_model->infoText().has_value()) << "nothing selected: nothing happens";

    // The selection is a partition, but the request and the progress text name its whole drive:
    // sdb1 leads to sdb.
    m_model->setSelectedID(QStringLiteral("sdb1"));
    m_model->unmountSelected();
    EXPECT_EQ(m_model->infoText(), QStringLiteral("Unmounting sdb …"));
    // The result arrives through the event loop. Waiting for the progress text to go, and not for
    // the success text to come, lets a failed unmount show its own wording in the next check.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_model->infoText() != QStringLiteral("Unmounting sdb …"); }, 5000));
    EXPECT_EQ(m_model->infoText(), QStringLiteral("Unmounted /dev/sdb1."));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_model->loadingSources(); }, 5000));
    std::lock_guard lock(m_world->mutex);
    EXPECT_EQ(m_world->unmounted, std::vector<std::string>{"sdb"});
}

TEST(ViewModelDefaults, StuckReadLimitFromTheUserDefault)
{
    // Stored values are held to 1 to 360 seconds: 500 becomes 360 and -5 becomes 1. Zero counts as
    // not set and gives the default of 60, not the lower limit.
    struct Row {
        std::optional<int> stored;
        int expected;
    } rows[] = {{std::nullopt, 60}, {0, 60}, {1, 1}, {500, 360}, {-5, 1}, {90, 90}};
    for (const auto& row : rows) {
        QSettings settings(QStringLiteral("Halvora"), QStringLiteral("Halvora"));
        // Clearing keeps the previous row's value out of the row that stores nothing. The new
        // value is written and synced before the model is built, so that it is there when the
        // model reads it.
        settings.clear();
        if (row.stored)
            settings.setValue(QStringLiteral("readTimeoutSec"), *row.stored);
        settings.sync();
        RescueViewModel model(test::fakeServices(std::make_shared<test::FakeWorld>()));
        // The -999 only labels the row without a stored value in a failure message.
        EXPECT_EQ(model.readTimeoutSec(), row.expected) << row.stored.value_or(-999);
    }
    RescueViewModel model(test::fakeServices(std::make_shared<test::FakeWorld>()));
    // The last row's 90 is still stored at this point. Reading through a separate QSettings object
    // shows that the setter writes to the user's settings and not just to the model.
    model.setReadTimeoutSec(42);
    EXPECT_EQ(QSettings(QStringLiteral("Halvora"), QStringLiteral("Halvora")).value("readTimeoutSec").toInt(), 42);
    EXPECT_EQ(model.chunkMiB(), 2);
    EXPECT_EQ(model.retries(), 1);
    EXPECT_TRUE(model.sparse());
    EXPECT_EQ(model.rangeUnit(), RangeUnit::Gib);
    EXPECT_EQ(model.jobTitle(), QStringLiteral("Create image"));
}

// Four panels are opened in turn, and the model's target and sources carry over from one to the
// next, so the order of the steps matters.
TEST_F(ViewModelTest, SavePanelProposesTheDriveAndDateOrAnUnfinishedRun)
{
    loadSources();
    m_model->chooseTarget();
    ASSERT_EQ(m_world->panels.size(), 1u);
    EXPECT_EQ(m_world->panels[0].title, QStringLiteral("Save image"));
    EXPECT_EQ(m_world->panels[0].proposedName, QStringLiteral("Rescue-20261221.img"));
    EXPECT_EQ(m_world->panels[0].startFolder, QString()) << "no target and no stored folder";
    EXPECT_FALSE(m_model->targetURL().has_value()) << "cancelled";

    // Confirmed: the folder is remembered and the existing run is read.
    writeFile(m_dir / "old.img", "x");
    // 1024 of 4096 bytes finished is the 25.0 % expected in the message below. The entry beginning
    // with "._" has the same total but nothing finished; if it were picked up, the proposed name
    // and the percentage would differ.
    writeFile(m_dir / "old.img.mapfile", test::mapfileText(4096, 1024));
    writeFile(m_dir / "._old.img.mapfile", test::mapfileText(4096, 0));
    m_model->setSelectedID(QStringLiteral("sdb"));
    m_world->panelAnswer = path("new.img");
    m_model->chooseTarget();
    EXPECT_EQ(m_world->panels[1].proposedName, QStringLiteral("sdb-20261221.img"));
    EXPECT_EQ(m_model->targetURL(), path("new.img"));
    // new.img has no mapfile beside it, so choosing it finds no run.
    EXPECT_FALSE(m_model->existingState().has_value());

    // The start folder is now the target's, and it holds an unfinished run
    // of a 4096-byte source.
    m_model->setManualPath(sourceFile(4096));
    m_world->panelAnswer = std::nullopt;
    m_model->chooseTarget();
    const auto& third = m_world->panels[2];
    // path("") ends in a slash and the folder given to the panel does not, hence the chopped
    // character.
    EXPECT_EQ(third.startFolder, path("").chopped(1));
    EXPECT_EQ(third.proposedName, QStringLiteral("old.img"));
    EXPECT_TRUE(third.message.startsWith(QStringLiteral("This folder holds an unfinished run (25.0 % read).")))
        << third.message.toStdString();

    // A source of another size does not match that run.
    m_model->setManualPath(sourceFile(8192));
    // The typed file has 8192 bytes against the 4096 in the mapfile, so the old run is not
    // proposed and the name is built from the row still selected, sdb.
    m_model->chooseTarget();
    EXPECT_EQ(m_world->panels[3].proposedName, QStringLiteral("sdb-20261221.img"));
}

TEST_F(ViewModelTest, ExistingRunNeedsItsImageAndMapfileTogether)
{
    writeFile(m_dir / "disk.img", "x");
    writeFile(m_dir / "disk.img.mapfile", test::mapfileText(4096, 1024));
    writeFile(m_dir / "lonely.img.mapfile", test::mapfileText(4096, 1024));

    // Either half of the pair may be picked. A mapfile leads to the image it belongs to, so
    // disk.img.mapfile makes disk.img the target, and its state is read at once.
    m_world->panelAnswer = path("disk.img.mapfile");
    m_model->chooseExistingRun();
    EXPECT_EQ(m_world->panels[0].title, QStringLiteral("Resume an existing run"));
    EXPECT_EQ(m_model->targetURL(), path("disk.img"));
    ASSERT_TRUE(m_model->existingState().has_value());
    EXPECT_EQ(m_model->existingState()->finished, 1024u);

    // There is no lonely.img, so the pick is refused and the earlier target is kept. The panel
    // also opens in the folder of that target.
    m_world->panelAnswer = path("lonely.img.mapfile");
    m_model->chooseExistingRun();
    EXPECT_EQ(m_model->errorText(),
              QStringLiteral("This file has no image/mapfile pair. Both must be in the same folder."));
    EXPECT_EQ(m_model->targetURL(), path("disk.img")) << "the target stays";
    EXPECT_EQ(m_world->panels[1].startFolder, path("").chopped(1));

    // A valid pick clears the error left by the one before.
    m_world->panelAnswer = path("disk.img");
    m_model->chooseExistingRun();
    EXPECT_FALSE(m_model->errorText().has_value());
}

TEST_F(ViewModelTest, ExistingStateTextWarnsOnlyWhenTheSizeDiffers)
{
    // Only the mapfile is written, because the text is built from it and does not need the image
    // to exist.
    writeFile(m_dir / "disk.img.mapfile", test::mapfileText(4096, 1024, "/dev/sdb1"));
    m_model->setTargetURL(path("disk.img"));
    m_model->refreshExistingState();
    auto text = m_model->existingStateText();
    ASSERT_TRUE(text.has_value());
    EXPECT_FALSE(text->warning) << "no source: the size cannot be told";
    EXPECT_TRUE(text->text.startsWith(QStringLiteral("Existing run: 25.0 % read (1 KB of 4 KB). Last saved: ")))
        << text->text.toStdString();
    EXPECT_TRUE(text->text.endsWith(
        QStringLiteral(".\nOn start the app asks whether to resume. Resuming keeps everything already read.")));

    // A new source is enough to bring up the warning; the test does not call refreshExistingState
    // again. The recorded source sdb1 has a partition's name and the typed file has not, which
    // adds the sentence about the whole drive.
    m_model->setManualPath(sourceFile(8192));
    text = m_model->existingStateText();
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->warning);
    EXPECT_TRUE(text->text.contains(QStringLiteral(
        "\nWarning: the chosen source has 8192 bytes, the first run had 4096. Resuming is not possible this way. "
        "In the first run the source was a partition (/dev/sdb1); now it is the whole drive.")))
        << text->text.toStdString();

    m_model->setTargetURL(std::nullopt);
    m_model->refreshExistingState();
    EXPECT_FALSE(m_model->existingStateText().has_value());
}

TEST(ViewModelTexts, SourceMismatchHintByPartitionNames)
{
    ui::LangStore::shared().setCode(QStringLiteral("en"));
    // Only the names decide. The hint speaks of partition and drive when exactly one side is a
    // partition; two partitions, two drives or two empty names give the general sentence. A digit
    // at the end is not enough to tell: /dev/sdb2 is a partition, while /dev/nvme1n1 is a whole
    // drive whose partitions add a p and a number.
    struct Row {
        const char* oldSource;
        const char* newSource;
        const char* begins;
    } rows[] = {
        {"/dev/sdb2", "/dev/sdb", "In the first run the source was a partition (/dev/sdb2)"},
        {"/dev/nvme0n1p2", "/dev/nvme1n1", "In the first run the source was a partition (/dev/nvme0n1p2)"},
        {"/dev/sdb", "/dev/sdc1", "In the first run the source was the whole drive (/dev/sdb)"},
        {"/dev/nvme0n1", "/dev/mmcblk0p1", "In the first run the source was the whole drive (/dev/nvme0n1)"},
        {"/dev/sdb", "/dev/sdc", "It is probably a different drive."},
        {"/dev/sdb1", "/dev/sdc1", "It is probably a different drive."},
        {"", "", "It is probably a different drive."},
    };
    for (const auto& row : rows)
        EXPECT_TRUE(sourceMismatchHint(row.oldSource, row.newSource, false).startsWith(row.begins))
            << row.oldSource << " -> " << row.newSource;
    // The last argument chooses the language: German comes back although the shared store is set
    // to English.
    EXPECT_EQ(sourceMismatchHint("/dev/sdb", "/dev/sdc", true),
              QStringLiteral("Wahrscheinlich ist es ein anderes Laufwerk."));
}

// An error is tied to the choice it is about. The start checks source, target and range in this
// order, so each row first makes valid whatever is checked before the choice that is to fail. It
// then changes either that choice, which clears the error, or another one, which leaves it.
TEST_F(ViewModelTest, AStartErrorGoesWhenTheUserChangesWhatItWasAbout)
{
    struct Row {
        const char* name;
        std::function<void(ViewModelTest&, RescueViewModel&)> before;  // leads to the error
        std::function<void(ViewModelTest&, RescueViewModel&)> change;
        bool gone;
    };
    auto target = [](ViewModelTest& t, RescueViewModel& m) { m.setTargetURL(t.path("out.img")); };
    const Row rows[] = {
        {"no source, then a typed path", [](ViewModelTest&, RescueViewModel&) {},
         [](ViewModelTest& t, RescueViewModel& m) { m.setManualPath(t.sourceFile(4096)); }, true},
        {"no source, then a listed drive", [](ViewModelTest&, RescueViewModel&) {},
         [](ViewModelTest&, RescueViewModel& m) { m.setSelectedID(QStringLiteral("sdb")); }, true},
        {"no source, then another block size", [](ViewModelTest&, RescueViewModel&) {},
         [](ViewModelTest&, RescueViewModel& m) { m.setChunkMiB(4); }, false},
        {"no target, then a target", [](ViewModelTest& t, RescueViewModel& m) { m.setManualPath(t.sourceFile(4096)); },
         target, true},
        {"no target, then another source",
         [](ViewModelTest& t, RescueViewModel& m) { m.setManualPath(t.sourceFile(4096)); },
         [](ViewModelTest& t, RescueViewModel& m) { m.setManualPath(t.sourceFile(8192, "other.bin")); }, false},
        {"bad range, then a new start",
         [target](ViewModelTest& t, RescueViewModel& m) {
             m.setManualPath(t.sourceFile(4096));
             target(t, m);
             m.setRangeEnabled(true);
             m.setRangeStartText(QStringLiteral("abc"));
         },
         [](ViewModelTest&, RescueViewModel& m) { m.setRangeStartText(QStringLiteral("1")); }, true},
        {"bad range, then another target",
         [target](ViewModelTest& t, RescueViewModel& m) {
             m.setManualPath(t.sourceFile(4096));
             target(t, m);
             m.setRangeEnabled(true);
             m.setRangeStartText(QStringLiteral("abc"));
         },
         [](ViewModelTest& t, RescueViewModel& m) { m.setTargetURL(t.path("other.img")); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new model for each row starts without the choices or the error of the row before.
        m_model = std::make_unique<RescueViewModel>(test::fakeServices(m_world));
        row.before(*this, *m_model);
        m_model->startRescue(true);
        ASSERT_TRUE(m_model->errorText().has_value());
        row.change(*this, *m_model);
        EXPECT_EQ(!m_model->errorText().has_value(), row.gone);
    }

    // The note about the copied command lasts as long as its run.
    m_model = std::make_unique<RescueViewModel>(test::fakeServices(m_world));
    m_model->setManualPath(sourceFile(4096));
    target(*this, *m_model);
    m_model->startRescue(true);
    ASSERT_TRUE(m_model->running());
    EXPECT_TRUE(m_model->infoText().has_value());
    // No helper has reported yet, so the stop ends the run at once and the note goes with it.
    m_model->stopJob();
    EXPECT_FALSE(m_model->running());
    EXPECT_FALSE(m_model->infoText().has_value());
}

}  // namespace
}  // namespace halvora::imaging_screen
