/*
 * Drives RecoveryViewModel through listing an image's files and recovering them, and checks the
 * files on disk and the notes shown to the user. Images come from fixture scripts or are built on
 * the spot, and a test skips when a needed tool is missing. Listing and recovery run in worker
 * threads whose results reach the model as queued steps, so the helpers start the work and then
 * let the main thread run until the model is idle. Contents are compared with what The Sleuth
 * Kit's fls and icat read from the same image.
 */
#include "recovery_screen/RecoveryViewModel.h"

#include "ModelHarness.h"
#include "ShortChainImage.h"
#include "SleuthKitOracle.h"
#include "platform/ChildProcess.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "ui/LangStore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

namespace halvora::recovery_screen {
namespace {

using namespace test;

// The run folder's name comes from Harness's fixed clock, so the tests know it beforehand. It
// stays the same in English and German, and a second run lands in the same folder.
const QString kRun = QStringLiteral("Wiederhergestellt-20260304-050607");

std::string lower(std::string s)
{
    // The parameter is unsigned char because tolower is undefined for negative values, which bytes
    // above 127 can be as plain char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string fatImage(const char* width)
{
    return halvora::test::fixtureImage("make-fat.sh", {width}, std::string("fat") + width + ".img");
}

// Why a fixture cannot be built here, or empty when it can.
std::string missingFor(const std::string& script)
{
    // The script decides about root and FUSE. The tools below are one list for whichever script is
    // asked about.
    if (script == "make-exfat.sh" && (::geteuid() != 0 || !fs::exists("/dev/fuse")))
        return "needs root and FUSE";
    if (script == "make-ntfs.sh" && !fs::exists("/dev/fuse"))
        return "needs FUSE";
    for (const char* tool : {"mkfs.vfat", "mcopy", "mkfs.exfat", "mount.exfat-fuse", "mkntfs", "ntfs-3g", "fls"})
        if (!platform::haveProgram(tool))
            return std::string(tool) + " is not installed";
    return {};
}

class RecoveryListingTest : public test::EnglishTest {
protected:
    // The services refer back to m_harness, so the model has to be gone before the fixture is. The
    // destination is m_dir for each model made here.
    std::unique_ptr<RecoveryViewModel> modelFor(const std::string& image)
    {
        auto vm = std::make_unique<RecoveryViewModel>(m_harness.services());
        vm->setSource(QString::fromStdString(image));
        vm->setDestination(QString::fromStdString(m_dir.path().string()));
        return vm;
    }

    static bool list(RecoveryViewModel& vm, bool includeExisting)
    {
        vm.setIncludeExisting(includeExisting);
        vm.startListing();
        // False means the time ran out. A start that the model refuses leaves listing() false, so
        // this then returns true at once.
        return waitFor([&] { return !vm.listing(); });
    }

    // With all set, the rows the filter shows are recovered; without it, the selection is, hidden
    // rows included.
    static bool recover(RecoveryViewModel& vm, bool all)
    {
        vm.recoverFiles(all);
        return waitFor([&] { return !vm.recovering(); });
    }

    // The FAT16 fixture's model, listed; null (the test skipped or failed)
    // when the fixture cannot be made here.
    void listFat16(bool includeExisting, std::unique_ptr<RecoveryViewModel>& vm)
    {
        if (auto why = missingFor("make-fat.sh"); !why.empty())
            GTEST_SKIP() << why;
        m_fat16 = fatImage("16");
        // Assertions and skips return from the function they stand in, which must be void. That is
        // why the model goes out through a parameter and callers test it for null.
        ASSERT_FALSE(m_fat16.empty()) << halvora::test::fixtureError("fat16.img");
        auto made = modelFor(m_fat16);
        ASSERT_TRUE(list(*made, includeExisting)) << "the listing did not end";
        // Set last, so the caller's pointer stays null if an earlier step failed.
        vm = std::move(made);
    }

    // Where a listed file lands: run folder, then its path in the image, then its name. A file in
    // the root has an empty path.
    fs::path recovered(const analysis::RecoverableFile& f) const
    {
        fs::path p = m_dir.path() / kRun.toStdString();
        if (!f.path.empty())
            p /= f.path;
        return p / f.name;
    }

    std::string doneNote() const { return "Done. Folder: " + (m_dir.path() / kRun.toStdString()).string(); }

    Harness m_harness;
    TempDir m_dir;
    std::string m_fat16;
};

TEST_F(RecoveryListingTest, ListsAndRecoversRealFileSystems)
{
    struct Row {
        const char* script;
        std::vector<std::string> args;
        const char* fsName;
        // FAT paths are compared with fls's apart from case; exFAT and NTFS paths must match
        // exactly.
        bool foldCase;
    } rows[] = {
        {"make-fat.sh", {"16"}, "FAT16", true},
        {"make-exfat.sh", {}, "exFAT", false},
        {"make-ntfs.sh", {}, "NTFS", false},
    };
    // Counts the file systems tested, so that a machine that can build none reports a skip and not
    // a pass.
    int ran = 0;
    for (const auto& row : rows) {
        if (auto why = missingFor(row.script); !why.empty()) {
            // GTEST_SKIP would leave the whole test here, so a missing fixture is just printed and
            // the next row goes on.
            std::cout << "[ SKIPPED  ] " << row.fsName << ": " << why << "\n";
            continue;
        }
        const std::string name = std::string("listing-") + row.fsName + ".img";
        std::string image = halvora::test::fixtureImage(row.script, row.args, name);
        ASSERT_FALSE(image.empty()) << halvora::test::fixtureError(name);
        auto oracle = halvora::test::flsFiles(image);
        ASSERT_TRUE(oracle) << row.fsName;
        ++ran;
        TempDir out;
        auto vm = modelFor(image);

        ASSERT_TRUE(list(*vm, false)) << row.fsName;
        EXPECT_EQ(vm->fsName(), row.fsName);
        // Kept from the listing without existing files, to compare with the filtered rows of the
        // fuller listing below.
        const std::size_t deletedCount = vm->files().size();
        ASSERT_GT(deletedCount, 0u) << row.fsName;
        for (const auto& f : vm->files())
            EXPECT_TRUE(f.deleted) << row.fsName << " " << halvora::test::fullPath(f);
        EXPECT_EQ(vm->busyCount(), 0);

        ASSERT_TRUE(list(*vm, true)) << row.fsName;
        EXPECT_GT(vm->files().size(), deletedCount) << row.fsName << ": existing files listed too";
        EXPECT_EQ(vm->shownRows().size(), deletedCount) << row.fsName << ": the filter shows deleted ones only";
        // The filter is on by default and changes just the shown rows. It is turned off because
        // recovering all takes what is shown.
        vm->setOnlyDeleted(false);
        EXPECT_EQ(vm->shownRows().size(), vm->files().size());

        ASSERT_TRUE(recover(*vm, true)) << row.fsName;
        EXPECT_EQ(vm->recoverNote().toStdString(), doneNote()) << row.fsName;
        EXPECT_EQ(vm->recoverDone(), static_cast<std::int64_t>(vm->files().size()));
        int compared = 0;
        for (const auto& f : vm->files()) {
            if (!f.note.empty())
                continue;  // a suspected overwrite: icat and we may cut it differently
            for (const auto& o : *oracle) {
                const std::string ours = halvora::test::fullPath(f);
                // The deleted flag has to match as well as the path, since a deleted and a present
                // file can have the same path.
                if ((row.foldCase ? lower(o.path) != lower(ours) : o.path != ours) || o.deleted != f.deleted)
                    continue;
                // If icat fails, "?" stands in for its bytes, so a failed read doesn't pass as an
                // empty file.
                EXPECT_TRUE(readFile(recovered(f)) == halvora::test::icatBytes(image, o.inode).value_or("?"))
                    << row.fsName << " " << ours;
                ++compared;
            }
        }
        // Without this, a change in how paths are written could match nothing and the test would
        // pass unseen.
        EXPECT_GT(compared, 2) << row.fsName;
        // The next row uses the same destination and clock. Files left here would push its files
        // to numbered names, and the comparison would read the old ones.
        fs::remove_all(m_dir.path() / kRun.toStdString());
    }
    if (ran == 0)
        GTEST_SKIP() << "no fixture could be built here";
}

TEST_F(RecoveryListingTest, FilterAndSearchKeepTheSelectionAndHiddenRowsAreRecovered)
{
    std::unique_ptr<RecoveryViewModel> vm;
    listFat16(true, vm);
    if (!vm)
        return;
    const std::string& image = m_fat16;
    auto find = [&](const std::string& full) {
        for (const auto& f : vm->files())
            if (lower(halvora::test::fullPath(f)) == lower(full))
                return f;
        // The failure is recorded and an empty entry returned, because the lambda has to give back
        // a value.
        ADD_FAILURE() << full << " not listed";
        return analysis::RecoverableFile{};
    };
    const auto deleted = find("docs/A long file name with spaces.bin");
    const auto present = find("docs/sub/B.BIN");
    EXPECT_TRUE(deleted.deleted);
    EXPECT_FALSE(present.deleted);
    // One deleted and one present file, so that "Deleted only", which stays on throughout, hides
    // one of the two.
    vm->setSelection({deleted.id, present.id});

    // " DOCS/a long " with blanks around: the deleted file matches apart from case.
    vm->setSearch(" DOCS/a long\t");
    auto rows = vm->shownRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(vm->files()[rows[0]].id, deleted.id);
    vm->setSearch("/");
    for (std::size_t i : vm->shownRows())
        EXPECT_FALSE(vm->files()[i].path.empty()) << "a slash matches only files in folders";
    vm->setSearch("B.BIN");
    EXPECT_TRUE(vm->shownRows().empty()) << "the present file is hidden by \"Deleted only\"";
    EXPECT_EQ(vm->selection(), (QSet<std::int64_t>{deleted.id, present.id})) << "filters never touch the selection";

    ASSERT_TRUE(recover(*vm, false));
    EXPECT_EQ(vm->recoverNote().toStdString(), doneNote());
    EXPECT_EQ(vm->recoverTotal(), 2);
    EXPECT_TRUE(fs::exists(recovered(deleted)));
    EXPECT_TRUE(fs::exists(recovered(present))) << "a selected row the filter hides is recovered too";
    EXPECT_EQ(readFile(recovered(present)).size(), 3000u);

    // The same run folder again (same clock): taken names get a number.
    ASSERT_TRUE(recover(*vm, false));
    // The number goes before the extension: B.BIN becomes B (2).BIN.
    fs::path second = recovered(present).parent_path() / (recovered(present).stem().string() + " (2).BIN");
    EXPECT_TRUE(fs::exists(second)) << second;
    EXPECT_EQ(readFile(second), readFile(recovered(present)));

    vm->setSearch("nothing is called like this");
    // The two files are still selected, but recovering all goes by the shown rows, and the search
    // leaves none. The note is set at once, so there is nothing to wait for.
    vm->recoverFiles(true);
    EXPECT_EQ(vm->recoverNote(), "Nothing selected.");
}

TEST_F(RecoveryListingTest, FilesThatCannotBeWrittenAreCountedAndTheRestGoOn)
{
    std::unique_ptr<RecoveryViewModel> vm;
    listFat16(true, vm);
    if (!vm)
        return;
    const std::string& image = m_fat16;
    QSet<std::int64_t> chosen;
    int inDocs = 0;
    int atRoot = 0;
    std::string docs;
    for (const auto& f : vm->files()) {
        // Picks two files below docs, which will fail, and one present file in the root, which can
        // still be written.
        if (lower(f.path) == "docs" && inDocs < 2) {
            docs = f.path;
            chosen.insert(f.id);
            ++inDocs;
        } else if (f.path.empty() && !f.deleted && atRoot < 1) {
            chosen.insert(f.id);
            ++atRoot;
        }
    }
    ASSERT_EQ(chosen.size(), 3);
    // A file where the folder "docs" has to go: nothing can be written below it.
    fs::create_directories(m_dir.path() / kRun.toStdString());
    // The folder's name is taken from the listing, so it has the same case as the one the recovery
    // tries to make.
    writeFile(m_dir.path() / kRun.toStdString() / docs, "in the way");
    vm->setSelection(chosen);
    ASSERT_TRUE(recover(*vm, false));
    EXPECT_EQ(vm->recoverNote().toStdString(),
              "Done, but 2 file(s) could not be written; first “" + docs +
                  "”: a file stands where its folder goes. Folder: " + (m_dir.path() / kRun.toStdString()).string());
    // A file that couldn't be written counts as handled too, so the progress reaches the total.
    EXPECT_EQ(vm->recoverDone(), 3);

    ui::LangStore::shared().setCode("de");
    ASSERT_TRUE(recover(*vm, false));
    EXPECT_EQ(vm->recoverNote().toStdString(), "Fertig, aber 2 Datei(en) konnten nicht geschrieben werden; zuerst „" +
                                                   docs + "“: wo sein Ordner hingehört, steht eine Datei. Ordner: " +
                                                   (m_dir.path() / kRun.toStdString()).string());

    // The image gone before the worker opens it: every file counts.
    fs::copy_file(image, m_dir.path() / "copy.img");
    auto gone = modelFor((m_dir.path() / "copy.img").string());
    // The copy holds the same bytes and lists the same ids, so the selection made for the first
    // image can be reused.
    ASSERT_TRUE(list(*gone, true));
    gone->setSelection(chosen);
    // Removed after the listing, so the recovery fails when it opens the image again. The note
    // then gives the reason once and names no first file.
    fs::remove(m_dir.path() / "copy.img");
    ASSERT_TRUE(recover(*gone, false));
    EXPECT_EQ(
        gone->recoverNote().toStdString(),
        "Fertig, aber 3 Datei(en) konnten nicht geschrieben werden: das Abbild lässt sich nicht öffnen. Ordner: " +
            (m_dir.path() / kRun.toStdString()).string());
}

TEST_F(RecoveryListingTest, FilesWrittenShortAreCountedBesideTheOnesThatFailed)
{
    TempDir work;
    auto vm = modelFor(halvora::test::shortChainImage(work.path()));
    ASSERT_TRUE(list(*vm, true));
    ASSERT_EQ(vm->files().size(), 2u);
    const auto files = vm->files();
    // The listing already finds the broken chain, so the note is there before anything is
    // recovered.
    EXPECT_EQ(files[0].note, "The cluster chain ends before the file does; the rest is missing.");
    EXPECT_EQ(files[1].note, "");
    vm->setOnlyDeleted(false);
    const std::string folder = (m_dir.path() / kRun.toStdString()).string();

    ASSERT_TRUE(recover(*vm, true));
    EXPECT_EQ(vm->recoverNote().toStdString(),
              "Done, but 1 file(s) were written incomplete (see their notes). Folder: " + folder);
    // A short file is kept with the bytes that could be read and has a count of its own, apart
    // from the files that couldn't be written.
    EXPECT_EQ(fs::file_size(recovered(files[0])), 512u) << "as much as the chain holds";
    EXPECT_EQ(fs::file_size(recovered(files[1])), 100u);

    // A file where the folder DIR has to go: WHOLE.BIN cannot be written.
    fs::remove_all(folder);
    fs::create_directories(folder);
    writeFile(fs::path(folder) / "DIR", "in the way");
    // Now one file fails and the other is again written short, so both counts appear in one note.
    // The reason belongs to the failed one.
    ASSERT_TRUE(recover(*vm, true));
    EXPECT_EQ(vm->recoverNote().toStdString(),
              "Done, but 1 file(s) could not be written and 1 file(s) were written incomplete (see their notes); "
              "first “DIR”: a file stands where its folder goes. Folder: " +
                  folder);
    ui::LangStore::shared().setCode("de");
    ASSERT_TRUE(recover(*vm, true));
    EXPECT_EQ(vm->recoverNote().toStdString(),
              "Fertig, aber 1 Datei(en) konnten nicht geschrieben werden und 1 Datei(en) wurden unvollständig "
              "geschrieben (siehe ihre Hinweise); zuerst „DIR“: wo sein Ordner hingehört, steht eine Datei. Ordner: " +
                  folder);
}

// A FAT32 image with one large file, for stops in the middle of a file.
std::string largeFileImage(const fs::path& dir)
{
    const std::string image = (dir / "large.img").string();
    const std::string big = (dir / "big.bin").string();
    // 32 MiB, zero but for the first byte of each 4096, which holds the low byte of the block's
    // number: 1 at 4096, 2 at 8192.
    std::string bytes(32 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); i += 4096)
        bytes[i] = static_cast<char>(i >> 12);
    writeFile(big, bytes);
    auto run = [](std::vector<std::string> argv) { return halvora::test::runProcess(argv).exitCode == 0; };
    // The two copies take 64 of the 96 MiB. MTOOLS_SKIP_CHECK keeps mcopy from refusing the image
    // over its geometry. If a step fails, the empty result tells the caller.
    if (!run({"truncate", "-s", "96M", image}) || !run({"mkfs.vfat", "-F", "32", image}) ||
        !run({"env", "MTOOLS_SKIP_CHECK=1", "mcopy", "-i", image, big, "::/big.bin"}) ||
        !run({"env", "MTOOLS_SKIP_CHECK=1", "mcopy", "-i", image, big, "::/second.bin"}))
        return {};
    fs::remove(big);
    return image;
}

TEST_F(RecoveryListingTest, StopCutsAFileShortLeavesNothingOfItAndListingWaitsForTheRecovery)
{
    if (auto why = missingFor("make-fat.sh"); !why.empty())
        GTEST_SKIP() << why;
    TempDir work;
    std::string image = largeFileImage(work.path());
    ASSERT_FALSE(image.empty());
    auto vm = modelFor(image);
    ASSERT_TRUE(list(*vm, true));
    ASSERT_EQ(vm->files().size(), 2u);
    // A copy, so the entries stay usable whatever the model does to its own list.
    const auto files = vm->files();
    vm->setOnlyDeleted(false);
    vm->recoverFiles(true);
    vm->recoverFiles(true);  // a double click starts nothing more
    EXPECT_EQ(vm->busyCount(), 1);
    // Held in the middle of the first file: its writer waits while paused.
    auto control = vm->recoverControl();
    control->setPaused(true);
    const fs::path partial = recovered(files[0]);
    // Waiting for the file to appear makes sure the stop falls inside the first file and not
    // before it.
    ASSERT_TRUE(waitFor([&] { return fs::exists(partial); }));

    // "Read file system" is refused while the recovery runs, and leaves its
    // token alone.
    vm->startListing();
    EXPECT_FALSE(vm->listing());
    EXPECT_EQ(vm->files().size(), 2u);
    // The same token as before, so the cancel below still reaches the running recovery.
    EXPECT_EQ(vm->recoverControl(), control);
    EXPECT_EQ(vm->listControl()->isCancelled(), false);

    vm->recoverControl()->cancel();
    // The writer is paused at this point, so the cancel has to wake it; the shorter limit catches
    // one that stays asleep.
    ASSERT_TRUE(waitFor([&] { return !vm->recovering(); }, 5000));
    EXPECT_EQ(vm->recoverNote(), "Cancelled.");
    EXPECT_EQ(vm->recoverDone(), 1) << "the file cut short was handled";
    EXPECT_FALSE(fs::exists(partial)) << "no partial file stays";
    EXPECT_FALSE(fs::exists(recovered(files[1])));
    EXPECT_EQ(vm->busyCount(), 0);
    // The awake hold has to end after a stop as well, or the machine would be kept awake with
    // nothing running.
    EXPECT_FALSE(m_harness.awake->held);
}

TEST_F(RecoveryListingTest, AStopAfterTheLastFileStillReportsDone)
{
    std::unique_ptr<RecoveryViewModel> vm;
    listFat16(false, vm);
    if (!vm)
        return;
    const std::string& image = m_fat16;
    vm->recoverFiles(true);
    // Waits without running queued steps: the worker has ended, but the model hasn't taken its
    // result yet. The cancel below falls into exactly that gap.
    ASSERT_TRUE(test::waitForThreads(vm->liveThreads()));
    vm->recoverControl()->cancel();
    ASSERT_TRUE(waitFor([&] { return !vm->recovering(); }));
    // All files were written by then, so the late cancel doesn't turn the note into "Cancelled."
    EXPECT_EQ(vm->recoverNote().toStdString(), doneNote());
}

TEST_F(RecoveryListingTest, TheImageStaysWhileItIsListedSoARecoveryReadsTheRightOne)
{
    if (auto why = missingFor("make-fat.sh"); !why.empty())
        GTEST_SKIP() << why;
    std::string a = fatImage("16");
    // The second image has another FAT width, so fsName() shows which of the two was read.
    std::string b = fatImage("12");
    ASSERT_FALSE(a.empty() || b.empty());
    auto oracle = halvora::test::flsFiles(a);
    ASSERT_TRUE(oracle);
    auto vm = modelFor(a);
    vm->setIncludeExisting(true);
    vm->startListing();
    // A second start during a listing does nothing, which the busy count of 1 confirms.
    vm->startListing();
    EXPECT_EQ(vm->busyCount(), 1);
    vm->setSource(QString::fromStdString(b));  // while A is read
    ASSERT_TRUE(waitFor([&] { return !vm->listing(); }));
    // The change of source was refused during the listing. Had it been taken, the ids listed from
    // A would be recovered from B.
    EXPECT_EQ(vm->sourcePath(), QString::fromStdString(a));
    EXPECT_EQ(vm->fsName(), "FAT16");
    QSet<std::int64_t> present;
    for (const auto& f : vm->files())
        if (!f.deleted)
            present.insert(f.id);
    // Just the present files are recovered, and their bytes are compared with what icat reads from
    // A.
    vm->setSelection(present);
    ASSERT_TRUE(recover(*vm, false));
    EXPECT_EQ(vm->recoverNote().toStdString(), doneNote());
    for (const auto& f : vm->files()) {
        if (f.deleted)
            continue;
        for (const auto& o : *oracle)
            if (!o.deleted && lower(o.path) == lower(halvora::test::fullPath(f)))
                EXPECT_TRUE(readFile(recovered(f)) == halvora::test::icatBytes(a, o.inode).value_or("?")) << o.path;
    }
}

TEST_F(RecoveryListingTest, AStartWithoutAFileSystemOrWithoutFilesSaysSo)
{
    std::unique_ptr<RecoveryViewModel> vm;
    listFat16(true, vm);
    if (!vm)
        return;
    const std::string& image = m_fat16;
    const auto listed = vm->files().size();

    struct Row {
        const char* start;
        bool fileSystem;
    } rows[] = {{"4096", false}, {"0x1000", false}, {"  +0  ", true}};
    for (const auto& row : rows) {
        vm->setVolumeOffsetText(row.start);
        ASSERT_TRUE(list(*vm, true)) << row.start;
        if (row.fileSystem) {
            EXPECT_EQ(vm->files().size(), listed) << row.start;
            EXPECT_EQ(vm->fsName(), "FAT16");
        } else {
            EXPECT_TRUE(vm->files().empty()) << row.start;
            EXPECT_EQ(vm->fsName(), "") << row.start;
            EXPECT_EQ(vm->fsNotes(),
                      QStringList{"No supported file system (FAT, exFAT, NTFS) was recognised at this position. "
                                  "Check the start or search under “Partitions”."})
                << row.start;
        }
    }
    vm->setVolumeOffsetText("abc");
    // The text is refused before a worker starts, so the note can be read without waiting.
    vm->startListing();
    EXPECT_EQ(vm->fsNotes(), QStringList{"The start is not a valid number."});
    EXPECT_EQ(vm->files().size(), listed) << "a refused start keeps the earlier listing";

    // A fresh FAT without deleted files: the lister's notes, then the hint.
    TempDir work;
    const std::string clean = (work.path() / "clean.img").string();
    ASSERT_EQ(halvora::test::runProcess({"truncate", "-s", "2M", clean}).exitCode, 0);
    // A freshly formatted volume has no deleted entries, so a listing without existing files comes
    // back empty.
    ASSERT_EQ(halvora::test::runProcess({"mkfs.vfat", "-F", "12", clean}).exitCode, 0);
    auto empty = modelFor(clean);
    ASSERT_TRUE(list(*empty, false));
    ASSERT_FALSE(empty->fsNotes().isEmpty());
    EXPECT_EQ(empty->fsNotes().back(),
              "No files found. With “Deleted only” that may be fine if nothing is missing; otherwise turn on "
              "“Include existing files”.");
    // The file system was recognised though it has no files, so its name is set, unlike at the
    // wrong starts above.
    EXPECT_EQ(empty->fsName(), "FAT12");
}

}  // namespace
}  // namespace halvora::recovery_screen
