/*
 * Drives RecoveryViewModel through carving, partition search and export on small images built in a
 * temporary folder, and through the refusals that come before a job starts. Jobs run on worker
 * threads and deliver their results on the main thread, so a test starts a job, checks the state
 * that is set at once, and then lets waitFor() wait for the end before reading results. File
 * panels, the awake hold and the time stamp come from the harness, which also records what the
 * model asked of it. Several tests pause a carve to keep it alive for as long as they need. The
 * tests that fill a destination mount a small volume and skip when they cannot.
 */
#include "recovery_screen/RecoveryViewModel.h"

#include "ModelHarness.h"
#include "analysis/FileSig.h"
#include "support/TempDir.h"
#include "ui/LangStore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

namespace halvora::recovery_screen {
namespace {

using namespace test;

// An image of `size` filler bytes (no signature in them) with the given
// files at their offsets.
void makeImage(const fs::path& path, std::int64_t size, const std::vector<std::pair<std::int64_t, std::string>>& files,
               char filler = 0x20)
{
    // The filler is written in pieces of 1 MiB, and the last piece is cut to what remains: a size
    // of 12345 gives one write of 12345 bytes, 64 MiB gives 64 full writes.
    std::string chunk(1 << 20, filler);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::int64_t done = 0; done < size; done += static_cast<std::int64_t>(chunk.size()))
        out.write(chunk.data(), static_cast<std::streamsize>(std::min<std::int64_t>(chunk.size(), size - done)));
    // The stream must be closed before writeAt() opens the same path, or filler still in its
    // buffer could land on top of the files placed there.
    out.close();
    for (const auto& [offset, bytes] : files)
        writeAt(path, offset, bytes);
}

// Harness and folder are members while the models are locals of each test, so a model is destroyed
// before the things it uses. The model is held by a unique_ptr so that a test can also destroy it
// midway.
class RecoveryViewModelTest : public test::EnglishTest {
protected:
    std::unique_ptr<RecoveryViewModel> makeModel() { return std::make_unique<RecoveryViewModel>(m_harness.services()); }

    // A model with this image and the folder "out" as destination.
    std::unique_ptr<RecoveryViewModel> modelFor(const fs::path& image)
    {
        // The destination is only named here, not created; carving and export have to make the
        // folder themselves.
        auto vm = makeModel();
        vm->setSource(QString::fromStdString(image.string()));
        vm->setDestination(QString::fromStdString((m_dir / "out").string()));
        return vm;
    }

    Harness m_harness;
    TempDir m_dir;
};

TEST_F(RecoveryViewModelTest, AFreshModelHoldsTheStartValues)
{
    auto vm = makeModel();
    // A new model searches for all known kinds, so a test that wants none has to switch each one
    // off.
    EXPECT_EQ(vm->enabledSigs().size(), analysis::FileSig::all().size());
    EXPECT_EQ(vm->alignChoice(), 512);
    EXPECT_EQ(vm->minSizeKiB(), 4);
    EXPECT_EQ(vm->partStep(), 1048576);
    EXPECT_EQ(vm->volumeOffsetText(), "0");
    EXPECT_TRUE(vm->onlyDeleted());
    EXPECT_FALSE(vm->includeExisting());
    EXPECT_TRUE(vm->hits().empty() && vm->parts().empty() && vm->files().empty() && vm->mounted().empty());
    EXPECT_EQ(vm->page(), 0);
    EXPECT_FALSE(vm->destURL());
    EXPECT_EQ(vm->busyCount(), 0);
    EXPECT_EQ(vm->liveThreads()->load(), 0);
}

// Every refusal changes its one message, takes no busy count, starts no
// thread and makes no token.
TEST_F(RecoveryViewModelTest, RefusalsChangeOnlyTheirMessage)
{
    const std::string image = (m_dir / "disk.img").string();
    makeImage(image, 64 * 1024, {});
    // The sized partition leaves the missing folder as the only reason to refuse. An absent size
    // and a size of 0 are different values but must lead to the same message.
    analysis::FoundPartition sized{"a", 0, 4096, "FAT16", "MBR", ""};
    analysis::FoundPartition unsized{"b", 512, std::nullopt, "FAT16", "Search", ""};
    analysis::FoundPartition empty{"c", 512, 0, "FAT16", "Search", ""};
    // The two flags say which preconditions are met before act runs, so that the refusal under
    // test is the one that applies. field reads the message that should change, and want is its
    // new text.
    struct Row {
        const char* name;
        bool image;
        bool dest;
        std::function<void(RecoveryViewModel&)> act;
        std::function<QString(const RecoveryViewModel&)> field;
        QString want;
    } rows[] = {
        {"carve without image", false, true, [](auto& vm) { vm.startCarving(); },
         [](auto& vm) { return vm.carveNote(); }, "Please choose an image first."},
        {"carve without destination", true, false, [](auto& vm) { vm.startCarving(); },
         [](auto& vm) { return vm.carveNote(); }, "Please choose a destination folder first."},
        {"carve with no kind chosen", true, true,
         [](auto& vm) {
             // Image and folder are both set in this row, so the start gets as far as the check
             // for chosen kinds.
             for (const auto& sig : analysis::FileSig::all())
                 vm.setSigEnabled(sig.id, false);
             vm.startCarving();
         },
         [](auto& vm) { return vm.carveNote(); }, "Please choose at least one file type."},
        {"search without image", false, true, [](auto& vm) { vm.startPartitionScan(); },
         [](auto& vm) { return vm.infoMessage(); }, "Please choose an image first."},
        {"export without destination", true, false, [&](auto& vm) { vm.exportPartition(sized); },
         [](auto& vm) { return vm.exportNote(); }, "Please choose a destination folder first."},
        {"export without a size", true, true, [&](auto& vm) { vm.exportPartition(unsized); },
         [](auto& vm) { return vm.exportNote(); }, "The size of this partition is unknown."},
        {"export of size 0", true, true, [&](auto& vm) { vm.exportPartition(empty); },
         [](auto& vm) { return vm.exportNote(); }, "The size of this partition is unknown."},
        {"listing without image", false, true, [](auto& vm) { vm.startListing(); },
         [](auto& vm) { return vm.infoMessage(); }, "Please choose an image first."},
        {"listing at a bad offset", true, true,
         [](auto& vm) {
             // A hexadecimal prefix without digits is not a number. The setter accepts the text,
             // and the refusal comes only when the listing is started.
             vm.setVolumeOffsetText("0x");
             vm.startListing();
         },
         [](auto& vm) { return vm.fsNotes().join("|"); }, "The start is not a valid number."},
        {"listing at a negative offset", true, true,
         [](auto& vm) {
             vm.setVolumeOffsetText("-1");
             vm.startListing();
         },
         [](auto& vm) { return vm.fsNotes().join("|"); }, "The start is not a valid number."},
        {"recovery without destination", true, false, [](auto& vm) { vm.recoverFiles(true); },
         [](auto& vm) { return vm.recoverNote(); }, "Please choose a destination folder first."},
        {"recovery with nothing selected", true, true, [](auto& vm) { vm.recoverFiles(false); },
         [](auto& vm) { return vm.recoverNote(); }, "Nothing selected."},
        {"recovery of all shown with nothing shown", true, true, [](auto& vm) { vm.recoverFiles(true); },
         [](auto& vm) { return vm.recoverNote(); }, "Nothing selected."},
        {"mount without image", false, true, [](auto& vm) { vm.mountImage(); }, [](auto& vm) { return vm.mountNote(); },
         "Please choose an image first."},
    };
    for (const auto& row : rows) {
        auto vm = makeModel();
        if (row.image)
            vm->setSource(QString::fromStdString(image));
        if (row.dest)
            vm->setDestination(QString::fromStdString((m_dir / "out").string()));
        // Collects all six messages so that a stray change in another one is noticed. The notes
        // list is joined to one string, which makes it count as a single field.
        auto fields = [](const RecoveryViewModel& m) {
            return QStringList{m.carveNote(),         m.infoMessage(), m.exportNote(),
                               m.fsNotes().join("|"), m.recoverNote(), m.mountNote()};
        };
        QStringList before = fields(*vm);
        row.act(*vm);
        EXPECT_EQ(row.field(*vm), row.want) << row.name;
        QStringList after = fields(*vm);
        int changedFields = 0;
        // Each differing field adds 1. A total of exactly 1, together with the expected text
        // above, means that no other message was touched.
        for (int i = 0; i < before.size(); ++i)
            changedFields += before[i] != after[i];
        EXPECT_EQ(changedFields, 1) << row.name;
        EXPECT_EQ(vm->busyCount(), 0) << row.name;
        EXPECT_EQ(vm->liveThreads()->load(), 0) << row.name << ": no thread started";
        // The controls are created only for a job that really starts, so after a refusal all four
        // must still be null.
        EXPECT_FALSE(vm->carveControl() || vm->partControl() || vm->listControl() || vm->recoverControl()) << row.name;
        EXPECT_FALSE(vm->carving() || vm->scanningParts() || vm->exporting() || vm->listing() || vm->recovering() ||
                     vm->mountBusy())
            << row.name;
        EXPECT_EQ(m_harness.awake->taken, 0) << row.name;
    }
}

TEST_F(RecoveryViewModelTest, MessagesTakeTheLanguageOfTheMomentTheyAreWritten)
{
    auto vm = makeModel();
    ui::LangStore::shared().setCode("de");
    vm->startCarving();
    EXPECT_EQ(vm->carveNote(), "Bitte zuerst ein Abbild wählen.");
    // The text is translated when it is written, not when it is read, so switching the language
    // must leave the stored note alone while the next note is in English.
    ui::LangStore::shared().setCode("en");
    EXPECT_EQ(vm->carveNote(), "Bitte zuerst ein Abbild wählen.") << "a stored note keeps its language";
    vm->mountImage();
    EXPECT_EQ(vm->mountNote(), "Please choose an image first.");
}

TEST_F(RecoveryViewModelTest, ChoosingAnImageAndAFolderGoesThroughThePanels)
{
    auto vm = makeModel();
    const std::string image = (m_dir / "disk.img").string();
    makeImage(image, 12345, {});
    // The harness answers the next panel with this path and records the question in asked, where
    // the test can see whether a file or a folder was wanted.
    m_harness.chosen = QString::fromStdString(image);
    vm->chooseImage();
    ASSERT_EQ(m_harness.asked.size(), 1u);
    EXPECT_FALSE(m_harness.asked[0].folder);
    EXPECT_EQ(m_harness.asked[0].message, "Choose an image file (for example the .img file created with Halvora)");
    EXPECT_EQ(vm->sourcePath(), QString::fromStdString(image));
    EXPECT_EQ(vm->sourceSize(), 12345);

    m_harness.chosen = QString::fromStdString(m_dir.path().string());
    vm->chooseDestination();
    ASSERT_EQ(m_harness.asked.size(), 2u);
    EXPECT_TRUE(m_harness.asked[1].folder);
    EXPECT_EQ(vm->destURL(), QString::fromStdString(m_dir.path().string()));
    // The image lies in the very folder chosen as destination, so both are on the same volume.
    EXPECT_TRUE(vm->destinationOnSourceVolume());

    // An empty answer stands for a cancelled panel.
    m_harness.chosen.reset();
    vm->chooseImage();
    EXPECT_EQ(vm->sourcePath(), QString::fromStdString(image)) << "cancel changes nothing";

    // A path that cannot be found is still taken as the source, but its size is 0.
    vm->setSource(QString::fromStdString((m_dir / "missing.img").string()));
    EXPECT_EQ(vm->sourceSize(), 0);
    // The stamp is fixed, which lets the carving tests know the name of their run folder in
    // advance.
    EXPECT_EQ(vm->folderTimestamp(), "20260304-050607");
}

// Three files that the default settings must find: the offsets are multiples of 512 (65536 is 128
// times 512), and even the smallest, at 5000 bytes, is above the minimum of 4 KiB, which is 4096.
struct ThreeFinds {
    std::vector<std::pair<std::int64_t, std::string>> files{
        {65536, jpegOf(5000)}, {262144, jpegOf(6000)}, {524288, jpegOf(7000)}};
};

TEST_F(RecoveryViewModelTest, CarvingARealImageFindsItsFilesAndHoldsTheMachineAwake)
{
    ThreeFinds finds;
    makeImage(m_dir / "disk.img", 1 << 20, finds.files);
    auto vm = modelFor(m_dir / "disk.img");
    int appended = 0;
    // Finds may arrive in batches of whatever size, but each batch must begin where the last one
    // ended. With two already reported, the next signal has to say first = 2.
    QObject::connect(vm.get(), &RecoveryViewModel::hitsAppended, [&](int first, int count) {
        EXPECT_EQ(first, appended);
        appended += count;
    });
    vm->startCarving();
    EXPECT_TRUE(vm->carving());
    EXPECT_EQ(vm->busyCount(), 1);
    EXPECT_TRUE(m_harness.awake->held);
    EXPECT_EQ(m_harness.awake->lastReason, "Halvora: Wiederherstellung");
    // The flag from the first call is already set, so this one must return before it creates a
    // second thread, hold or run folder.
    vm->startCarving();  // a double click
    EXPECT_EQ(vm->busyCount(), 1) << "a second start while one runs does nothing";
    ASSERT_TRUE(waitFor([&] { return !vm->carving(); }));
    EXPECT_EQ(vm->carveNote(), "Done: 3 file(s) found.");
    EXPECT_FALSE(m_harness.awake->held);
    EXPECT_EQ(m_harness.awake->taken, 1);
    EXPECT_EQ(vm->busyCount(), 0);
    EXPECT_EQ(vm->carveScanned(), 1 << 20);
    EXPECT_EQ(vm->carveTotal(), 1 << 20);
    ASSERT_EQ(vm->hits().size(), 3u);
    EXPECT_EQ(appended, 3);
    const fs::path run = m_dir / "out" / "Gefunden-20260304-050607";
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& hit = vm->hits()[i];
        EXPECT_EQ(hit.offset, finds.files[i].first);
        EXPECT_EQ(hit.url.parent_path(), run / "jpg");
        EXPECT_EQ(readFile(hit.url), finds.files[i].second);
    }
    // Counts regular files at any depth and leaves out the folders themselves, so anything left by
    // a second run or a temporary file would raise the total above 3.
    std::size_t entries = 0;
    for (const auto& e : fs::recursive_directory_iterator(m_dir / "out"))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 3u) << "one run folder, no second carve beside it";
    // The end of the job and the end of its thread are separate events; waiting for both keeps the
    // worker from outliving the temporary folder.
    ASSERT_TRUE(waitForThreads(vm->liveThreads()));
}

TEST_F(RecoveryViewModelTest, CarvingHandsTheSettingsToTheEngine)
{
    // At 4096 only the find on that grid is seen; with 32 KiB the small one is
    // left out.
    makeImage(m_dir / "disk.img", 1 << 20,
              {{4096, jpegOf(40000)}, {4096 * 20 + 512, jpegOf(40000)}, {4096 * 40, jpegOf(5000)}});
    auto vm = modelFor(m_dir / "disk.img");
    // The first find passes both tests: 4096 is on the grid and 40000 bytes exceed 32 KiB, which
    // is 32768. The second starts at 82432, which is 512 past a grid point. The third starts at
    // 163840, on the grid, but has only 5000 bytes.
    vm->setAlignChoice(4096);
    vm->setMinSizeKiB(32);
    vm->startCarving();
    ASSERT_TRUE(waitFor([&] { return !vm->carving(); }));
    ASSERT_EQ(vm->hits().size(), 1u) << vm->carveNote().toStdString();
    EXPECT_EQ(vm->hits()[0].offset, 4096);
}

TEST_F(RecoveryViewModelTest, AFullDestinationGivesTheFailureAndKeepsTheFindsWrittenSoFar)
{
    SmallVolume volume("2m");
    if (!volume.mounted())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    // Two finds need 1800000 of the volume's 2097152 bytes, which leaves less than 300000 for the
    // third, so writing fails in the middle of the run.
    makeImage(m_dir / "disk.img", 8 << 20, {{0, jpegOf(900000)}, {1 << 20, jpegOf(900000)}, {2 << 20, jpegOf(900000)}});
    auto vm = makeModel();
    vm->setSource(QString::fromStdString((m_dir / "disk.img").string()));
    vm->setDestination(QString::fromStdString(volume.path().string()));
    vm->startCarving();
    ASSERT_TRUE(waitFor([&] { return !vm->carving(); }));
    EXPECT_EQ(vm->carveNote(), "Writing failed (destination full?).");
    // The third find must not be listed, as its file could not be completed, while the two before
    // it must be whole.
    ASSERT_EQ(vm->hits().size(), 2u);
    for (const auto& hit : vm->hits())
        EXPECT_EQ(readFile(hit.url), jpegOf(900000));
    EXPECT_EQ(vm->busyCount(), 0);
    EXPECT_FALSE(m_harness.awake->held);
}

// Gives -1 for a file that does not exist instead of throwing, so it can be polled: a wait for a
// size above 0 covers both the absent and the still empty file.
std::int64_t sizeOf(const fs::path& p)
{
    std::error_code ec;
    auto n = fs::file_size(p, ec);
    return ec ? -1 : static_cast<std::int64_t>(n);
}

TEST_F(RecoveryViewModelTest, PauseHoldsTheRunAndStopDeletesTheFileCutShort)
{
    makeLongCopy(m_dir / "long.img");
    auto vm = modelFor(m_dir / "long.img");
    vm->startCarving();
    const fs::path partial = m_dir / "out" / "Gefunden-20260304-050607" / "wav" / "00002_2000.wav";
    // Waiting for the first bytes of the second find makes sure that the pause falls inside a
    // copy, not before it.
    ASSERT_TRUE(waitFor([&] { return sizeOf(partial) > 0; }));
    vm->toggleCarvePause();
    EXPECT_TRUE(vm->carvePaused());
    EXPECT_TRUE(vm->carveControl()->isPaused());
    // The worker may still finish the step it is in when the pause is set. The values are
    // therefore taken after a delay and compared after another one.
    QTest::qWait(300);
    const std::int64_t held = sizeOf(partial);
    const std::int64_t scanned = vm->carveScanned();
    QTest::qWait(400);
    EXPECT_EQ(sizeOf(partial), held) << "nothing is copied while paused";
    EXPECT_EQ(vm->carveScanned(), scanned);
    EXPECT_TRUE(vm->carving());

    // Cancelling has to wake a paused worker too; otherwise it would stay in its pause and the
    // wait below would run out.
    vm->carveControl()->cancel();
    ASSERT_TRUE(waitFor([&] { return !vm->carving(); }, 5000));
    EXPECT_EQ(vm->carveNote(), "Cancelled.");
    EXPECT_FALSE(vm->carvePaused());
    EXPECT_FALSE(fs::exists(partial)) << "the file cut short is deleted";
    ASSERT_EQ(vm->hits().size(), 1u) << "the find before the stop stays";
    EXPECT_TRUE(fs::exists(vm->hits()[0].url));
    // Progress stays where the run stopped and is not pushed up to the total.
    EXPECT_LT(vm->carveScanned(), vm->carveTotal());
}

TEST_F(RecoveryViewModelTest, AStopAfterTheLastByteStillReportsTheFinishedRun)
{
    ThreeFinds finds;
    makeImage(m_dir / "disk.img", 1 << 20, finds.files);
    auto vm = modelFor(m_dir / "disk.img");
    vm->startCarving();
    // The worker has ended, its result waits on the main queue: Stop now.
    ASSERT_TRUE(waitForThreads(vm->liveThreads()));
    vm->carveControl()->cancel();
    ASSERT_TRUE(waitFor([&] { return !vm->carving(); }));
    // The message follows how the worker ended, not the state of the control when the result is
    // delivered; otherwise a complete run would be reported as cancelled.
    EXPECT_EQ(vm->carveNote(), "Done: 3 file(s) found.");
}

TEST_F(RecoveryViewModelTest, TwoJobsAtOnceShareOneAwakeHold)
{
    makeLongCopy(m_dir / "long.img");
    auto vm = modelFor(m_dir / "long.img");
    vm->startCarving();
    // The pause keeps the carve unfinished, so that it is certain to overlap the partition search.
    vm->toggleCarvePause();
    vm->setPartStep(0);
    vm->startPartitionScan();
    EXPECT_EQ(vm->busyCount(), 2);
    ASSERT_TRUE(waitFor([&] { return !vm->scanningParts(); }));
    EXPECT_EQ(vm->partProgress(), 1.0);
    // The count goes from 2 to 1 to 0. The hold is taken on the first start and given back only at
    // 0, so the end of the search must not release it.
    EXPECT_EQ(vm->busyCount(), 1);
    EXPECT_TRUE(m_harness.awake->held) << "the paused carve still runs";
    vm->carveControl()->cancel();
    ASSERT_TRUE(waitFor([&] { return !vm->carving(); }));
    EXPECT_EQ(vm->busyCount(), 0);
    EXPECT_FALSE(m_harness.awake->held);
    // The second job joined the existing hold, so only one was ever taken.
    EXPECT_EQ(m_harness.awake->taken, 1);
}

TEST_F(RecoveryViewModelTest, TheModelDestroyedDuringAPausedCarveLeavesItsThreadToEnd)
{
    makeLongCopy(m_dir / "long.img");
    auto vm = modelFor(m_dir / "long.img");
    vm->startCarving();
    vm->toggleCarvePause();
    QTest::qWait(100);
    // Both are fetched before the model goes, because the test needs them afterwards: one to
    // release the paused thread, the other to see it end.
    auto control = vm->carveControl();
    auto live = vm->liveThreads();
    auto started = std::chrono::steady_clock::now();
    vm.reset();
    // The destructor must not join the worker. It is paused, and nothing would wake it before the
    // cancel further down, so a join would hang.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100)) << "nothing waited";
    EXPECT_EQ(live->load(), 1);
    EXPECT_FALSE(m_harness.awake->held) << "the hold ends with the model";
    control->cancel();
    ASSERT_TRUE(waitForThreads(live, 5000));
    // Its last steps find the model gone and are dropped.
    EXPECT_TRUE(waitFor([] { return ui::BackgroundTasks::unfinished() == 0; }, 5000));
}

TEST_F(RecoveryViewModelTest, AnImageCannotBeSwitchedWhileAJobReadsIt)
{
    const std::string a = (m_dir / "a.img").string();
    const std::string b = (m_dir / "b.img").string();
    makeImage(a, 1 << 20, {});
    makeImage(b, 2 << 20, {});
    auto vm = makeModel();
    vm->setSource(QString::fromStdString(a));
    vm->setPartStep(0);
    vm->startPartitionScan();
    EXPECT_TRUE(vm->sourceLocked());
    // Both ways to change the image are tried while the search reads the old one: the direct
    // setter, and the panel with an answer ready. Path and size must both stay those of the first
    // image.
    vm->setSource(QString::fromStdString(b));
    m_harness.chosen = QString::fromStdString(b);
    vm->chooseImage();
    EXPECT_EQ(vm->sourcePath(), QString::fromStdString(a));
    EXPECT_EQ(vm->sourceSize(), 1 << 20);
    ASSERT_TRUE(waitFor([&] { return !vm->scanningParts(); }));
    EXPECT_FALSE(vm->sourceLocked());
    // The same call that was ignored a moment ago takes effect once the lock is gone.
    vm->setSource(QString::fromStdString(b));
    EXPECT_EQ(vm->sourcePath(), QString::fromStdString(b));
}

TEST_F(RecoveryViewModelTest, ASearchOverManyPositionsDoesNotFloodTheMainThread)
{
    makeImage(m_dir / "disk.img", 64 << 20, {});
    auto vm = makeModel();
    vm->setSource(QString::fromStdString((m_dir / "disk.img").string()));
    vm->setPartStep(4096);  // 16384 positions, each with a progress value
    int redraws = 0;
    QObject::connect(vm.get(), &RecoveryViewModel::changed, [&] { ++redraws; });
    auto started = std::chrono::steady_clock::now();
    vm->startPartitionScan();
    ASSERT_TRUE(waitFor([&] { return !vm->scanningParts(); }));
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_EQ(vm->partProgress(), 1.0);
    // Allows 4 redraws for the start and the end plus one for each 50 ms of run time: a search of
    // 200 ms may cause 8, far fewer than its 16384 positions.
    EXPECT_LE(redraws, 4 + took.count() / 50) << "progress reaches the main thread at most every 50 ms";
}

TEST_F(RecoveryViewModelTest, ExportSavesThePartitionAndSaysWhatTheImageLacks)
{
    std::string image(6 << 20, '\0');
    // The bytes depend on their position, so data copied from a wrong offset does not match. The
    // 512 bytes at 0 begin with 0 and the next 512 with 1, and the byte at 1 MiB is 4.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7 + i / 511);
    writeFile(m_dir / "disk4.img", image);
    auto vm = makeModel();
    vm->setSource(QString::fromStdString((m_dir / "disk4.img").string()));
    vm->setDestination(QString::fromStdString((m_dir / "out").string()));
    // The name is made of the image's name without its extension and the start in hexadecimal:
    // 1048576 is 100000.
    EXPECT_EQ(vm->exportFileName(1048576), "disk4-partition-100000.img");
    EXPECT_EQ(vm->exportFileName(0), "disk4-partition-0.img");

    const QString file = QString::fromStdString((m_dir / "out" / "disk4-partition-100000.img").string());
    vm->exportPartition({"p", 1048576, 2 << 20, "FAT16", "GPT", ""});
    EXPECT_TRUE(vm->exporting());
    EXPECT_TRUE(vm->sourceLocked());
    vm->exportPartition({"p", 0, 4096, "FAT16", "GPT", ""});  // ignored while one runs
    EXPECT_EQ(vm->busyCount(), 1);
    ASSERT_TRUE(waitFor([&] { return !vm->exporting(); }));
    EXPECT_EQ(vm->exportNote(), "Saved: " + file);
    EXPECT_EQ(vm->exportProgress(), 1.0);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of binary data, as
    // EXPECT_EQ would.
    EXPECT_TRUE(readFile(file.toStdString()) == image.substr(1048576, 2 << 20));
    // Without this file, the second call was really ignored and not run after the first.
    EXPECT_FALSE(fs::exists(m_dir / "out" / "disk4-partition-0.img"));

    // 10 MiB at 1 MiB in an image of 6 MiB: 5 MiB are there, 5 are missing.
    vm->exportPartition({"p", 1048576, 10 << 20, "FAT16", "GPT", ""});
    ASSERT_TRUE(waitFor([&] { return !vm->exporting(); }));
    EXPECT_EQ(vm->exportNote(),
              "Saved: " + file + " – the image ends before the partition does: 5242880 bytes are missing.");
    // The name depends only on the start, so this export replaces the file of the one before. It
    // now holds all that follows 1 MiB, 5242880 bytes, with no padding for the missing part.
    EXPECT_TRUE(readFile(file.toStdString()) == image.substr(1048576));
    EXPECT_EQ(vm->busyCount(), 0);

    ui::LangStore::shared().setCode("de");
    vm->exportPartition({"p", 1048576, 10 << 20, "FAT16", "GPT", ""});
    ASSERT_TRUE(waitFor([&] { return !vm->exporting(); }));
    EXPECT_EQ(vm->exportNote(), "Gespeichert: " + file + " – das Abbild endet vor der Partition: 5242880 Byte fehlen.");
}

TEST_F(RecoveryViewModelTest, AFailedExportLeavesNoFileUnderTheFinalName)
{
    SmallVolume volume("1m");
    if (!volume.mounted())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    writeFile(m_dir / "disk.img", std::string(3 << 20, 'x'));
    auto vm = makeModel();
    vm->setSource(QString::fromStdString((m_dir / "disk.img").string()));
    vm->setDestination(QString::fromStdString(volume.path().string()));
    // 3 MiB cannot fit on a volume of 1 MiB, so the write fails after part of the data is out.
    vm->exportPartition({"p", 0, 3 << 20, "FAT16", "GPT", ""});
    ASSERT_TRUE(waitFor([&] { return !vm->exporting(); }));
    EXPECT_EQ(vm->exportNote(), "The export failed (destination full?).");
    // The whole folder is checked, not just the final name, so a partial file under a temporary
    // name would fail the test as well.
    EXPECT_TRUE(fs::is_empty(volume.path()));
}

}  // namespace
}  // namespace halvora::recovery_screen
