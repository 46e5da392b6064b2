// The imaging helper as the window starts it: the real binary on small files
// in a temporary folder.
#include "HelperJob.h"
#include "RescueRun.h"

#include "imaging/Mapfile.h"
#include "support/FaultDiskFixture.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

namespace halvora::test {
namespace {

using imaging::RescueState;
using imaging::RescueStatus;
using namespace std::chrono_literals;

// Blocks until the helper has ended, so the status, image and mapfile can be read right after it.
// Tests that act on a helper in mid-run use RescueRun or their own thread instead.
ChildResult runHelper(const std::string& jobPath, const std::vector<std::string>& env = {})
{
    return runProcess({HALVORA_EXE, "--helper", jobPath}, std::chrono::seconds(60), env);
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Compares the whole text behind the stamp: in "12:34:56  New image." the stamp and two blanks
// take 10 characters, so the comparison starts at index 10. The length check comes first because
// substr throws when its start lies beyond the end.
bool logHas(const RescueStatus& s, const std::string& text)
{
    for (const auto& e : s.log)
        if (e.text.size() >= 10 && e.text.substr(10) == text)
            return true;
    return false;
}

// A source of 256 KiB: read in 4 KiB pieces, long enough for a control word
// to be read before the run ends.
std::string smallSource(const TempDir& dir)
{
    writePatternFile(dir / "src.bin", 256 * 1024);
    return (dir / "src.bin").string();
}

// For tests that start the helper themselves: the job is only filled in, so paths, control file
// and owner can still be changed before writeJobFile.
imaging::RescueJob smallJob(const TempDir& dir)
{
    auto job = helperJob(dir.path(), smallSource(dir));
    job.chunkBytes = 4096;
    return job;
}

// The real helper in the background on the small source.
void startSmall(RescueRun& run, const std::optional<std::string>& control)
{
    // 256 KiB in chunks of 4096 bytes make 64 chunks, which leaves room for a pause before the
    // last one.
    run.job.chunkBytes = 4096;
    run.start(control);
}

bool isPaused(const RescueStatus& s)
{
    return s.state == RescueState::Paused;
}

// Counts exact matches where logHas stops at the first, so a test can show that a notice was
// logged once and not repeated. Each comparison adds 0 or 1.
int logCount(const RescueStatus& s, const std::string& text)
{
    int n = 0;
    for (const auto& e : s.log)
        n += e.text.size() >= 10 && e.text.substr(10) == text;
    return n;
}

// Exit code 2 means that no job could be read, while a job that was read and then failed ends with
// 1. The language setting is part of the job, so the line is German here even under an English
// LANG.
TEST(HelperProcess, UnreadableJobEndsWithTwoAndTheGermanLine)
{
    TempDir dir;
    struct Row {
        const char* name;
        std::optional<std::string> content;  // none: the file does not exist
    };
    const Row rows[] = {
        {"missing file", std::nullopt},
        {"empty object", "{}"},
        {"not JSON", "job"},
        {"required key missing", R"({"sourcePath":"/x","imagePath":"/y"})"},
    };
    for (const Row& row : rows) {
        // The row name becomes the file name, so the rows can share one folder without meeting
        // each other's files. For the first row nothing is written and the path stays empty.
        auto path = dir / (std::string(row.name) + ".json");
        if (row.content)
            writeFile(path, *row.content);
        ChildResult r = runHelper(path.string(), {"LANG=en_US.UTF-8"});
        EXPECT_EQ(r.exitCode, 2) << row.name;
        EXPECT_EQ(r.err, "Auftrag nicht lesbar: " + path.string() + "\n") << row.name;
        EXPECT_EQ(r.out, "") << row.name;
    }
    // No row gives a usable status path, so standard error is the only place where the failure
    // shows. The name checked is the one helperJob would have used.
    EXPECT_FALSE(std::filesystem::exists(dir / "status.json"));
}

TEST(HelperProcess, ImagesAPlainFileAndEchoesItsLog)
{
    TempDir dir;
    // Only whole sectors are imaged: 1000 / 512 gives one sector, so 512 bytes are copied and the
    // remaining 488 are left out. Total, image and mapfile below all have to agree on 512.
    writePatternFile(dir / "src.bin", 1000);
    auto job = helperJob(dir.path(), (dir / "src.bin").string());
    job.chunkBytes = 4096;
    ChildResult r = runHelper(writeJobFile(job).string());
    ASSERT_EQ(r.exitCode, 0) << r.err;

    auto s = readStatus(job);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, RescueState::Finished);
    EXPECT_EQ(s->total, 512u);
    EXPECT_EQ(s->message, "Done: the image is complete.");
    EXPECT_TRUE(logHas(*s, "Size: 512 Bytes, sector 512, read unit 4096, chunk 4096"));
    EXPECT_EQ(readFile(job.imagePath), readFile(dir / "src.bin").substr(0, 512));

    // Every log line is on standard output as "HH:mm:ss  text", in order.
    auto out = lines(r.out);
    // This equality holds only for a short log: the status keeps the last 40 lines, while standard
    // output gets all of them.
    ASSERT_EQ(out.size(), s->log.size());
    const std::regex stamp(R"(\d\d:\d\d:\d\d  .+)");
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_TRUE(std::regex_match(out[i], stamp)) << out[i];
        EXPECT_EQ(out[i], s->log[i].text);
    }
    auto map = imaging::parseMapfile(readFile(job.mapPath), 512);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->map.bytesWithStatus('+'), 512u);
}

// Linux reports a failed write-back once, to the next fsync, and a later
// fsync succeeds over the lost data: after that failure no saved mapfile may
// claim a byte, and the run ends failed instead of "complete".
TEST(HelperProcess, AWriteBackThatFailsOnceNeverLetsTheMapfileClaimIt)
{
    TempDir dir;
    auto job = helperJob(dir.path(), smallSource(dir));
    job.chunkBytes = 4096;
    // The image does not exist yet, so canonical would throw; weakly_canonical resolves the part
    // of the path that exists and appends the rest.
    const std::string image = std::filesystem::weakly_canonical(job.imagePath).string();
    // In a build with AddressSanitizer the preloaded library comes before the sanitizer's runtime,
    // which would end the program at start. Turning off the link order check allows the preload,
    // and leak reports are turned off so they cannot change the exit code.
    ChildResult r =
        runProcess({HALVORA_EXE, "--helper", writeJobFile(job).string()}, std::chrono::seconds(60),
                   {std::string("LD_PRELOAD=") + HALVORA_FAIL_SYNC_PRELOAD, "HALVORA_FAIL_SYNC_PATH=" + image,
                    "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    auto s = readStatus(job);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, RescueState::Failed);
    EXPECT_EQ(s->message, "Writing to the image failed: Input/output error");
    // Having no mapfile is as good as having one without finished bytes, since neither claims data
    // that was lost. A later resume would skip anything marked '+'.
    if (std::filesystem::exists(job.mapPath)) {
        auto map = imaging::parseMapfile(readFile(job.mapPath), 256 * 1024);
        ASSERT_TRUE(map);
        EXPECT_EQ(map->map.bytesWithStatus('+'), 0u);
    }
}

// Each row spoils one thing in a job that would otherwise succeed on an 8192-byte source. The
// failure has to reach the exit code, the status and the last log line alike, and leave image and
// mapfile as they were.
TEST(HelperProcess, SetUpFailuresEndInFailedWithTheirTextAndLeaveTheMapfileAlone)
{
    struct Row {
        const char* name;
        std::function<void(const TempDir&, imaging::RescueJob&)> arrange;
        std::string message;  // "<image>" stands for the image path
    };
    // The single range covers 0x1000, that is 4096 bytes, while the source has 8192, so the sizes
    // cannot match.
    const std::string mapOfAnotherSize =
        "# current_pos  current_status  current_pass\n0x00000000     ?               1\n"
        "#      pos        size  status\n0x00000000  0x00001000  +\n";
    const Row rows[] = {
        {"source shorter than a sector",
         [](const TempDir& d, imaging::RescueJob& j) {
             // One byte less than a sector: rounded down to whole sectors, nothing is left to
             // read.
             writePatternFile(d / "short.bin", 511);
             j.sourcePath = (d / "short.bin").string();
         },
         "Invalid drive geometry."},
        {"source is a folder", [](const TempDir& d, imaging::RescueJob& j) { j.sourcePath = d.path().string(); },
         "The source is neither a drive nor a file."},
        {"range starts at the end", [](const TempDir&, imaging::RescueJob& j) { j.rangeStart = 8192; },
         "The chosen read range is empty or lies beyond the end of the drive."},
        {"image folder missing",
         [](const TempDir& d, imaging::RescueJob& j) {
             // The mapfile stays in the folder that exists, so the image is the only file that
             // cannot be created.
             j.imagePath = (d / "gone" / "out.img").string();
             j.mapPath = (d / "out.img.mapfile").string();
         },
         "Cannot create image: <image>: No such file or directory"},
        {"mapfile of another size",
         [&](const TempDir&, imaging::RescueJob& j) {
             // The mapfile counts only when the job asks to resume. This is also the one row where
             // an image exists beforehand, so it checks that a failed set-up does not remove it.
             j.resume = true;
             writeFile(j.imagePath, "");
             writeFile(j.mapPath, mapOfAnotherSize);
         },
         "The mapfile does not match this drive (size or format). Please start over."},
    };
    for (const Row& row : rows) {
        TempDir dir;
        writePatternFile(dir / "src.bin", 8192);
        auto job = helperJob(dir.path(), (dir / "src.bin").string());
        row.arrange(dir, job);
        // Taken after arrange, because a row may create these files itself; the checks at the end
        // compare against this state.
        bool hadImage = std::filesystem::exists(job.imagePath);
        std::string mapBefore = readFile(job.mapPath);
        ChildResult r = runHelper(writeJobFile(job).string());
        EXPECT_EQ(r.exitCode, 1) << row.name;
        auto s = readStatus(job);
        ASSERT_TRUE(s) << row.name;
        // The folder is new for each row, so the image path is known only here and replaces the
        // mark in the table.
        std::string message = std::regex_replace(row.message, std::regex("<image>"), job.imagePath);
        EXPECT_EQ(s->state, RescueState::Failed) << row.name;
        EXPECT_EQ(s->message, message) << row.name;
        EXPECT_EQ(s->activity, "Aborted because of an error.") << row.name;
        ASSERT_FALSE(s->log.empty()) << row.name;
        EXPECT_TRUE(s->log.back().isError) << row.name;
        EXPECT_EQ(s->log.back().text.substr(10), message) << row.name;
        EXPECT_EQ(std::filesystem::exists(job.imagePath), hadImage) << row.name;
        EXPECT_EQ(readFile(job.mapPath), mapBefore) << row.name;
    }
}

// Two runs over the same files: the first starts without a mapfile and leaves a complete one,
// which is then cut back to look old and half done for the second.
TEST(HelperProcess, ResumingWithoutFingerprintOrWithoutMapfile)
{
    TempDir dir;
    writePatternFile(dir / "src.bin", 32 * 1024);  // long enough for a fingerprint
    auto job = helperJob(dir.path(), (dir / "src.bin").string());
    job.chunkBytes = 4096;
    job.resume = true;

    // No mapfile yet: the run starts over.
    ChildResult first = runHelper(writeJobFile(job).string());
    ASSERT_EQ(first.exitCode, 0) << first.err;
    auto s = readStatus(job);
    ASSERT_TRUE(s);
    EXPECT_TRUE(logHas(*s, "New image."));

    // A mapfile of an older version without the fingerprint line: the size
    // alone is compared, the run resumes, and the saved mapfile gets the line.
    std::string map = readFile(job.mapPath);
    // Without a fingerprint from the first run, removing the line would change nothing and the
    // second run would prove nothing.
    ASSERT_NE(imaging::mapfileFingerprint(map), "");
    map = std::regex_replace(map, std::regex("# Fingerprint: [^\n]*\n"), "");
    // 32 KiB are 0x8000 bytes in one finished range. It is split into a finished half and an
    // untried half of 0x4000 bytes each, so the second run has 16 KiB left to read.
    map = std::regex_replace(map, std::regex("0x00000000  0x00008000  \\+"),
                             "0x00000000  0x00004000  +\n"
                             "0x00004000  0x00004000  ?");
    // regex_replace returns the text unchanged when nothing matches, so these two checks make sure
    // that both edits took effect.
    ASSERT_NE(map.find("0x00004000  0x00004000  ?"), std::string::npos);
    ASSERT_EQ(imaging::mapfileFingerprint(map), "");
    writeFile(job.mapPath, map);
    ChildResult second = runHelper(writeJobFile(job).string());
    ASSERT_EQ(second.exitCode, 0) << second.err;
    s = readStatus(job);
    ASSERT_TRUE(s);
    EXPECT_TRUE(logHas(*s,
                       "Note: the mapfile is from an older version and has no drive fingerprint. Only the size "
                       "was compared."));
    EXPECT_TRUE(logHas(*s, "Resuming from the mapfile."));
    EXPECT_EQ(s->message, "Done: the image is complete.");
    EXPECT_NE(imaging::mapfileFingerprint(readFile(job.mapPath)), "");
    EXPECT_EQ(readFile(job.imagePath), readFile(dir / "src.bin"));
}

// The flag in the job alone selects the language; no environment is passed. The texts are compared
// byte for byte, so this source file has to stay UTF-8.
TEST(HelperProcess, SpeaksGermanWhenTheJobSaysSo)
{
    TempDir dir;
    writePatternFile(dir / "src.bin", 8192);
    auto job = helperJob(dir.path(), (dir / "src.bin").string());
    job.german = true;
    job.chunkBytes = 4096;
    ChildResult r = runHelper(writeJobFile(job).string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto s = readStatus(job);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->message, "Fertig: Das Abbild ist vollständig.");
    EXPECT_EQ(s->activity, "Fertig. Der Helfer beendet sich.");
    EXPECT_TRUE(logHas(*s, "Größe: 8192 Bytes, Sektor 512, Leseeinheit 4096, Blockgröße 4096"));
    EXPECT_TRUE(logHas(*s, "Neues Abbild."));
}

TEST(HelperProcess, ControlWordsOnlyExactPausePauses)
{
    struct Row {
        const char* name;
        std::optional<std::string> control;  // none: no control file
        bool pauses;
    };
    // Blanks and line feeds around the word are ignored, but case is not, and anything unknown,
    // empty or undecodable lets the run go on. "autopause" is a word the helper knows only during
    // a certain wait, so here it has no effect.
    const Row rows[] = {
        {"pause", "pause", true},
        {"pause with line feed and blanks", "  pause\n", true},
        {"capitalised", "Pause", false},
        {"empty file", "", false},
        {"missing file", std::nullopt, false},
        {"not UTF-8", "pa\xff\xfeuse", false},
        {"run", "run\n", false},
        {"autopause outside the wait", "autopause", false},
        {"unknown word", "hold", false},
    };
    for (const Row& row : rows) {
        TempDir dir;
        RescueRun run(smallSource(dir));
        startSmall(run, row.control);
        // Accepts a pause as well as an end for every row. A row that pauses by mistake then fails
        // at once on its state instead of using up the wait.
        auto s = run.waitFor(
            [](const RescueStatus& st) { return st.state == RescueState::Paused || imaging::isFinal(st.state); });
        ASSERT_TRUE(s) << row.name;
        EXPECT_EQ(s->state, row.pauses ? RescueState::Paused : RescueState::Finished) << row.name;
        if (row.pauses) {
            EXPECT_EQ(s->message, "Paused.");
            // Shows that the word took effect in mid-run, with part of the source still unread.
            EXPECT_LT(s->finished, s->total) << row.name;
            // A paused helper does not end by itself, so it has to be released before finish can
            // collect its exit code.
            run.writeControl("run");
            s = run.waitFor([](const RescueStatus& st) { return imaging::isFinal(st.state); });
            ASSERT_TRUE(s) << row.name;
            EXPECT_EQ(s->state, RescueState::Finished) << row.name;
        }
        EXPECT_EQ(run.finish().exitCode, 0) << row.name;
    }
}

// The pause holds the helper at a point where work is left, so the signal cannot arrive after the
// end. A stop on request is no failure, hence exit code 0.
TEST(HelperProcess, SigtermStopsInOrderWithTheMapfileSaved)
{
    TempDir dir;
    RescueRun run(smallSource(dir));
    startSmall(run, "pause");
    auto paused = run.waitFor(isPaused);
    ASSERT_TRUE(paused && paused->pid);
    ASSERT_EQ(::kill(*paused->pid, SIGTERM), 0);
    EXPECT_EQ(run.finish().exitCode, 0);
    const auto& job = run.job;
    auto s = readStatus(job);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, RescueState::Stopped);
    EXPECT_EQ(s->message, "Stopped. Progress is saved in the mapfile; you can resume later.");
    // The mapfile must be as far as the status says: a lower count would lose progress on resume,
    // a higher one would skip unread data. Untried bytes must remain because the pause came before
    // the end.
    auto map = imaging::parseMapfile(readFile(job.mapPath), s->total);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->map.bytesWithStatus('+'), s->finished);
    EXPECT_GT(map->map.bytesWithStatus('?'), 0u);
}

TEST(HelperProcess, ALogReaderThatGoesAwayDoesNotEndTheRun)
{
    TempDir dir;
    auto job = smallJob(dir);
    // Written before the start, so the helper pauses early and most of its log is still to come
    // when the reader leaves.
    writeFile(job.controlPath, "pause");
    auto jobFile = writeJobFile(job);
    // head ends after the first byte; every later log line meets a closed pipe.
    auto run = std::async(std::launch::async, [&] {
        // The program and the job file are passed as $0 and $1, so their paths need no quoting
        // inside the script. The exit code is that of head, the last command of the pipe; how the
        // helper itself fared is seen in the status.
        return runProcess({"sh", "-c", "\"$0\" --helper \"$1\" | head -c 1 >/dev/null", HALVORA_EXE, jobFile.string()},
                          std::chrono::seconds(60));
    });
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline && !(readStatus(job) && isPaused(*readStatus(job))))
        std::this_thread::sleep_for(20ms);
    // Gives head time to exit after its byte, so that the lines logged after "run" meet the closed
    // pipe. With the default action for SIGPIPE, the first of them would kill the helper.
    std::this_thread::sleep_for(200ms);
    writeFile(job.controlPath, "run");
    EXPECT_EQ(run.get().exitCode, 0);
    auto s = readStatus(job);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, RescueState::Finished);
}

TEST(HelperProcess, StopsOnceTheWindowProcessIsGone)
{
    // Gets the number of a process that is certainly gone. _exit keeps the child from flushing
    // output buffers copied from the test, and waitpid is needed because an unreaped child still
    // counts as existing.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);

    TempDir dir;
    auto job = smallJob(dir);
    job.ownerPID = child;
    ChildResult r = runHelper(writeJobFile(job).string());
    EXPECT_EQ(r.exitCode, 0);
    auto s = readStatus(job);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, RescueState::Stopped);
    // The helper stops in order, as for any stop, and mentions the reason once even if it looks
    // for the owner several times.
    EXPECT_EQ(logCount(*s, "The app window was closed. The job is being stopped and its progress saved."), 1);
}

TEST(HelperProcess, StatusFileAlwaysParsesWhileBeingReplaced)
{
    TempDir dir;
    RescueRun run(smallSource(dir));
    startSmall(run, "pause");
    // The reader starts only after this status was seen, so there is a file to read from its first
    // round on.
    ASSERT_TRUE(run.waitFor(isPaused));
    const auto& job = run.job;

    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, broken{0};
    std::thread reader([&] {
        while (!done) {
            std::string bytes = readFile(job.statusPath);
            ++reads;
            if (!imaging::decodeRescueStatus(bytes))
                ++broken;
        }
    });
    // Every pause and every end of a pause rewrites the status at once.
    auto until = std::chrono::steady_clock::now() + 3s;
    // Even counts ask for "run", odd ones for "pause", starting from the pause above. A wait that
    // times out leaves the count alone, so the same word is written again.
    int changes = 0;
    while (std::chrono::steady_clock::now() < until) {
        auto want = changes % 2 == 0 ? RescueState::Running : RescueState::Paused;
        run.writeControl(changes % 2 == 0 ? "run" : "pause");
        // Finished is accepted too, because the source is small and may be read to its end between
        // pauses; after that each further wait succeeds at once.
        if (run.waitFor([&](const RescueStatus& s) { return s.state == want || s.state == RescueState::Finished; }, 5s))
            ++changes;
    }
    // The loop can leave the helper paused, and finish would then wait for it. The reader goes on
    // until the helper has ended, so the last status written is covered as well.
    run.writeControl("stop");
    EXPECT_EQ(run.finish().exitCode, 0);
    done = true;
    reader.join();
    EXPECT_GE(changes, 4);
    EXPECT_GT(reads.load(), 300);
    EXPECT_EQ(broken.load(), 0);
}

class HelperOnAFailingDrive : public FaultDiskFixture {
protected:
    // 2 MiB of disk, of which the test makes an eighth unreadable.
    void SetUp() override { mountFaultDisk(2 << 20); }
};

TEST_F(HelperOnAFailingDrive, ManyErrorsKeepTheLogCappedAndTheStatusShowsTheLastForty)
{
    m_disk->setFaults({"eio 262144 262144"});  // 512 bad sectors
    auto job = helperJob(m_dir.path(), m_disk->devicePath().string());
    // Without retries, the bad area is given up sooner while it still yields far more than 200
    // error events.
    job.retries = 0;
    ChildResult r = runHelper(writeJobFile(job).string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto s = readStatus(job);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, RescueState::Finished);
    EXPECT_EQ(s->bad, 262144u);
    auto out = lines(r.out);
    ASSERT_EQ(s->log.size(), 40u);
    // Ids count from 1 across the whole run, so the last id equals the number of lines printed.
    // With 250 lines, the status would hold ids 211 to 250, matching out[210] to out[249].
    EXPECT_EQ(s->log.back().id, static_cast<std::int64_t>(out.size()));
    for (std::size_t i = 0; i < s->log.size(); ++i) {
        EXPECT_EQ(s->log[i].id, s->log.back().id - 39 + static_cast<std::int64_t>(i));
        EXPECT_EQ(s->log[i].text, out[out.size() - 40 + i]);
    }
    // The first 200 read errors are logged, then every hundredth.
    ASSERT_GT(s->errorEvents, 300);
    auto readErrors = std::count_if(out.begin(), out.end(), [](const std::string& l) {
        return l.find("  Read error at byte ") != std::string::npos;
    });
    // The hundredth and two-hundredth errors are already among the first 200, hence the minus 2.
    // With 512 events, 200 + 5 - 2 = 203 lines: the first 200 and those for 300, 400 and 500.
    EXPECT_EQ(readErrors, 200 + s->errorEvents / 100 - 2);
}

// The helper runs as root, the job lies in a folder its user can write: it
// acts for the user who started it, and only for that user.
class HelperOwnership : public ::testing::Test {
protected:
    // The same number stands as text in the environment entries and setpriv arguments below, so a
    // change has to be made there too.
    static constexpr std::uint32_t kUser = 65534;

    void SetUp() override
    {
        // A skip in SetUp returns from it and keeps the test body from running, so no test here
        // runs without root.
        if (::geteuid() != 0)
            GTEST_SKIP() << "ownership needs the tests to run as root";
        // The folder goes to the user, so a helper acting for that user can create its files in
        // it. The source stays root's but is readable by everyone, until a test takes that away.
        ASSERT_EQ(::chown(dir.path().c_str(), kUser, kUser), 0);
        writePatternFile(dir / "src.bin", 64 * 1024);
        ASSERT_EQ(::chmod((dir / "src.bin").c_str(), 0644), 0);
        job = helperJob(dir.path(), (dir / "src.bin").string());
        // helperJob filled in the ids of the test process, which is root here.
        job.uid = kUser;
        job.gid = kUser;
    }

    static std::pair<std::uint32_t, std::uint32_t> owner(const std::string& path)
    {
        // lstat looks at the path itself, so a link would show its own owner and not that of its
        // target.
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return {st.st_uid, st.st_gid};
    }

    void expectOwnedByUser() const
    {
        for (const std::string& path : {job.imagePath, job.mapPath, job.statusPath})
            EXPECT_EQ(owner(path), std::make_pair(kUser, kUser)) << path;
    }

    TempDir dir;
    imaging::RescueJob job;
};

TEST_F(HelperOwnership, FilesBelongToTheOwnerOfTheJobFile)
{
    auto jobFile = writeJobFile(job);
    ASSERT_EQ(::chown(jobFile.c_str(), kUser, kUser), 0);
    // Empty values keep a PKEXEC_UID or SUDO_UID of the test's own surroundings out of play, so
    // the owner of the job file is what names the user.
    ChildResult r = runHelper(jobFile.string(), {"PKEXEC_UID=", "SUDO_UID=", "SUDO_GID="});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    expectOwnedByUser();
}

TEST_F(HelperOwnership, PkexecNamesTheUser)
{
    auto jobFile = writeJobFile(job);  // stays root's
    // The job file belongs to root, so the user can only come from PKEXEC_UID.
    ChildResult r = runHelper(jobFile.string(), {"PKEXEC_UID=65534", "SUDO_UID=", "SUDO_GID="});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    expectOwnedByUser();
}

TEST_F(HelperOwnership, AJobForAnotherUserIsRefused)
{
    // The ids in the job are only a claim, checked against the user found from the job file's
    // owner. Otherwise a user could have files written as root by naming uid 0.
    job.uid = 0;
    job.gid = 0;
    auto jobFile = writeJobFile(job);
    ASSERT_EQ(::chown(jobFile.c_str(), kUser, kUser), 0);
    ChildResult r = runHelper(jobFile.string(), {"PKEXEC_UID=", "SUDO_UID=", "SUDO_GID="});
    EXPECT_EQ(r.exitCode, 1);
    auto s = readStatus(job);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, RescueState::Failed);
    EXPECT_EQ(s->message,
              "The job names another user (uid 0, gid 0) than the one who started the helper "
              "(uid 65534, gid 65534). The job is refused.");
    EXPECT_FALSE(std::filesystem::exists(job.imagePath));
    // Even the refusal is reported in a file of the user who started the helper, not of the one
    // named in the job.
    EXPECT_EQ(owner(job.statusPath), std::make_pair(kUser, kUser));
}

TEST_F(HelperOwnership, APlainFileSourceIsReadWithTheUsersRights)
{
    // Root could read this file all the same, so "Permission denied" shows that the source is
    // opened with the user's rights.
    ASSERT_EQ(::chmod((dir / "src.bin").c_str(), 0600), 0);  // root's, unreadable for the user
    auto jobFile = writeJobFile(job);
    ChildResult r = runHelper(jobFile.string(), {"PKEXEC_UID=65534", "SUDO_UID=", "SUDO_GID="});
    EXPECT_EQ(r.exitCode, 1);
    auto s = readStatus(job);
    ASSERT_TRUE(s);
    // rfind with position 0 only tests the beginning, so the message may go on after the reason.
    EXPECT_EQ(s->message.rfind("Cannot open source: " + job.sourcePath + ": Permission denied", 0), 0u) << s->message;
}

TEST_F(HelperOwnership, WithoutRootADriveIsRefusedAndAFileIsImaged)
{
    if (!haveProgram("setpriv"))
        GTEST_SKIP() << "setpriv (util-linux) is missing";
    // Starts the helper with the user's ids and no extra groups, so it has no root rights to give
    // up.
    const std::vector<std::string> asUser{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    auto run = [&](const imaging::RescueJob& j) {
        auto jobFile = writeJobFile(j);
        std::vector<std::string> argv = asUser;
        argv.insert(argv.end(), {HALVORA_EXE, "--helper", jobFile.string()});
        return runProcess(argv, std::chrono::seconds(60));
    };
    ChildResult file = run(job);
    EXPECT_EQ(file.exitCode, 0) << file.err;
    expectOwnedByUser();

    // Removes the image of the first run, so that one found at the end could only come from the
    // refused job.
    std::filesystem::remove(job.imagePath);
    auto drive = job;
    drive.sourcePath = "/dev/rdisk9";
    ChildResult refused = run(drive);
    EXPECT_EQ(refused.exitCode, 1);
    auto s = readStatus(drive);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->message,
              "Administrator rights required: only root can read the raw device (start with sudo in a "
              "terminal).");
    EXPECT_FALSE(std::filesystem::exists(drive.imagePath));
}

TEST_F(HelperOwnership, APlantedLinkAtATempFileIsNotFollowed)
{
    writeFile(dir / "victim", "keep");
    // The link sits at the status path with ".tmp" added, in a folder the user can write.
    // Following it would overwrite the victim with root's rights; the unchanged text shows it was
    // not, and the run still has to finish with a readable status.
    ASSERT_EQ(::symlink((dir / "victim").c_str(), (job.statusPath + ".tmp").c_str()), 0);
    auto jobFile = writeJobFile(job);
    ChildResult r = runHelper(jobFile.string(), {"PKEXEC_UID=65534", "SUDO_UID=", "SUDO_GID="});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(readFile(dir / "victim"), "keep");
    EXPECT_TRUE(readStatus(job));
}

}  // namespace
}  // namespace halvora::test
