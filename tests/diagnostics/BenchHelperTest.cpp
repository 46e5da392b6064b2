/*
 * Runs the real executable with --bench as a child process and judges it by its exit status, its
 * standard error and the status file it leaves. A test puts a job into a folder and starts the
 * helper, either to its end with runProcess or in the background with BenchHelper. The background
 * tests wait for a known point, a stage in the status file or a hung read, before they send
 * SIGTERM. Exit status 0 stands for a finished or stopped run, 1 for a failed one and 2 for a job
 * that is unreadable or refused. The fixture's tests need root, since several hand their folder to
 * another user and expect the helper to act with that user's rights.
 */
#include "FakeBenchIo.h"

#include "diagnostics/BenchJob.h"
#include "diagnostics/BenchPlan.h"
#include "diagnostics/BenchStatus.h"
#include "platform/LoopDevice.h"
#include "support/FaultDisk.h"
#include "support/PatternBytes.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace halvora::test {
namespace {

using namespace diagnostics;
using namespace std::chrono_literals;

// Serves as user id and as group id. The PKEXEC_UID values and the setpriv arguments below spell
// out the same number, so they have to change together.
constexpr std::uint32_t kUser = 65534;
// The launchers' variables, cleared so the job file's owner decides.
const std::vector<std::string> kNoLauncher = {"PKEXEC_UID=", "SUDO_UID=", "SUDO_GID="};

// "halvora --bench" in the background, its standard error into a file.
class BenchHelper {
public:
    // Everything that allocates happens before the fork; the child only opens, redirects and
    // executes. argv is taken by value because exec wants writable char pointers, which here point
    // into the strings' own buffers.
    BenchHelper(std::vector<std::string> argv, const std::vector<std::string>& env,
                const std::filesystem::path& errFile)
        : m_errFile(errFile)
    {
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e)
            envs.emplace_back(*e);
        envs.insert(envs.end(), env.begin(), env.end());
        // These lists point into argv and envs, so neither may change from here on. Each ends with
        // a null pointer, as exec requires.
        std::vector<char*> av, ev;
        for (auto& a : argv)
            av.push_back(a.data());
        av.push_back(nullptr);
        for (auto& e : envs)
            ev.push_back(e.data());
        ev.push_back(nullptr);
        m_pid = ::fork();
        // The child must not return into the test program. If exec fails, _exit ends it without
        // running the parent's exit handlers or flushing its copied buffers, and 127 is the
        // shell's code for a command that was not found.
        if (m_pid == 0) {
            int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 2);
            ::execvpe(av[0], av.data(), ev.data());
            ::_exit(127);
        }
    }
    ~BenchHelper()
    {
        // Only a child that has not been reaped may be signalled: after a successful waitpid its
        // pid can belong to another process. The waitpid after the kill keeps a failed test from
        // leaving a zombie.
        if (m_pid > 0 && !m_done) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    pid_t pid() const { return m_pid; }
    // The exit status, or -1 when it did not end by `limit` or by a signal.
    int wait(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            // WNOHANG makes waitpid return 0 while the child lives, so the loop can keep to its
            // limit. The status can be collected only once, which m_done records for running() and
            // the destructor.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_done = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
    // Reaps the child when it finds it ended and drops the exit status, so a wait() after that can
    // only give -1.
    bool running()
    {
        int status = 0;
        if (m_done || ::waitpid(m_pid, &status, WNOHANG) != m_pid)
            return !m_done;
        m_done = true;
        return false;
    }
    std::string err() const { return readFile(m_errFile); }

private:
    std::filesystem::path m_errFile;
    pid_t m_pid = -1;
    // Set once the child has been reaped; m_pid must not be used for a signal from then on.
    bool m_done = false;
};

std::optional<BenchStatus> statusOf(const BenchJob& job)
{
    return decodeBenchStatus(readFile(job.statusPath));
}

// Polls the status file until `done` holds; false when the helper ended
// or `limit` passed first.
bool waitForStatus(BenchHelper& helper, const BenchJob& job, const std::function<bool(const BenchStatus&)>& done,
                   std::chrono::milliseconds limit = 20s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        // A status that cannot be decoded yet counts as not there, and the polling goes on.
        if (auto s = statusOf(job); s && done(*s))
            return true;
        if (!helper.running())
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::pair<std::uint32_t, std::uint32_t> ownerOf(const std::filesystem::path& p)
{
    struct stat st {};
    // lstat looks at the name itself, so a link in place of the file would show its own owner and
    // not its target's.
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return {st.st_uid, st.st_gid};
}

// A job in `folder` (its status and control beside job.json).
BenchJob jobIn(const std::filesystem::path& folder, const std::string& mode, const std::string& path)
{
    // The values follow the order of BenchJob's members. 16 is the sample size in MiB and 4 the
    // number of positions, which is why the tests below expect four points unless they change it.
    return {mode, path, 16, 4, 2, false, (folder / "status.json").string(), (folder / "control").string(), false};
}

// Writes to the fixed names in `folder` whatever paths the job itself gives, so a job whose status
// or control points elsewhere still has a readable job file. Call it after the last change to
// `job`, since the file holds a copy of the values.
std::filesystem::path writeJob(const std::filesystem::path& folder, const BenchJob& job)
{
    writeFile(folder / "job.json", encodeBenchJob(job));
    writeFile(folder / "control", "run");
    return folder / "job.json";
}

TEST(BenchHelper, AnUnreadableJobEndsWithTwoAndTheGermanLine)
{
    TempDir dir;
    const std::string full = encodeBenchJob(jobIn(dir.path(), "raw", "/dev/null"));
    std::string withoutGerman = full;
    // The leading comma goes with the key, so the rest is still valid JSON and the row fails on
    // the missing field alone. If the key were not found, erase would throw and the row could not
    // pass unnoticed.
    withoutGerman.erase(withoutGerman.find(",\"german\":false"), std::string(",\"german\":false").size());
    struct Row {
        const char* name;
        std::optional<std::string> content;
    };
    const Row rows[] = {{"missing", std::nullopt}, {"without german", withoutGerman}, {"not JSON", "raw"}};
    for (const Row& row : rows) {
        const auto path = dir / "job.json";
        // Each row starts without the file of the row before; remove does not fail when there is
        // none.
        std::filesystem::remove(path);
        if (row.content)
            writeFile(path, *row.content);
        ChildResult r = runProcess({HALVORA_EXE, "--bench", path.string()}, 30s);
        EXPECT_EQ(r.exitCode, 2) << row.name;
        // The German line is expected in every row, also where the content names no language.
        EXPECT_EQ(r.err, "Auftrag nicht lesbar: " + path.string() + "\n") << row.name;
        EXPECT_EQ(r.out, "") << row.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "status.json")) << row.name;
    }
}

class BenchHelperAsRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the administrator route needs the tests to run as root";
        // The job folder must have this mode; the refusal rows with 0750 and 0711 show what
        // happens otherwise.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
    }

    // A target file of 128 MiB whose every sector differs.
    std::filesystem::path target(const std::filesystem::path& folder)
    {
        auto path = folder / "drive.bin";
        writeFile(path, patternBytes(128 * kMiB));
        // Root owns the file, so a helper that has taken on the user's rights can open it only
        // through the read bit for others.
        EXPECT_EQ(::chmod(path.c_str(), 0644), 0);
        return path;
    }

    // A failed ASSERT leaves only this function and the calling test goes on, so a caller that
    // needs the status afterwards has to load and check it again.
    void expectFinishedCurve(const BenchJob& job, int points)
    {
        auto s = statusOf(job);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->state, "finished") << s->message;
        ASSERT_EQ(s->points.size(), static_cast<std::size_t>(points));
        for (const auto& p : s->points)
            EXPECT_GT(p.y, 0.0);
        EXPECT_TRUE(s->result("seq_avg"));
        // No point may have failed; a failed one would stand in the curve with a rate of 0.
        EXPECT_EQ(s->metric("curve_bad"), 0.0);
    }

    TempDir dir;
};

TEST_F(BenchHelperAsRoot, MeasuresAFileAndALoopDevice)
{
    const auto file = target(dir.path());
    BenchJob job = jobIn(dir.path(), "raw", file.string());
    ChildResult r = runProcess({HALVORA_EXE, "--bench", writeJob(dir.path(), job).string()}, 60s, kNoLauncher);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    expectFinishedCurve(job, 4);

    std::string error;
    auto loop = platform::LoopDevice::attach(file.string(), {}, error);
    if (!loop)
        GTEST_SKIP() << "no loop device here: " << error;
    // The status of the first run has to go, or a second run that wrote nothing would be judged by
    // it.
    std::filesystem::remove(job.statusPath);
    job.path = loop->device();
    job.positions = 6;
    r = runProcess({HALVORA_EXE, "--bench", writeJob(dir.path(), job).string()}, 60s, kNoLauncher);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    expectFinishedCurve(job, 6);
    auto s = statusOf(job);
    ASSERT_TRUE(s);
    // The last sample ends exactly at the end of the device. It starts at 128 MiB - 16 MiB =
    // 117440512 bytes, so x is 0.117440512 in units of 10^9 bytes.
    EXPECT_DOUBLE_EQ(s->points.back().x, static_cast<double>(128 * kMiB - 16 * kMiB) / 1e9);
}

TEST_F(BenchHelperAsRoot, RunsForTheInvokingUserAndStopsOnSigterm)
{
    // The helper writes its status as the user, so the folder has to be the user's.
    ASSERT_EQ(::chown(dir.path().c_str(), kUser, kUser), 0);
    const auto file = target(dir.path());
    BenchJob job = jobIn(dir.path(), "raw", file.string());
    job.randomTests = true;
    // Keeps the awaited stage open far longer than the polling takes, so the signal lands inside
    // it.
    job.seconds = 30;
    BenchHelper helper({HALVORA_EXE, "--bench", writeJob(dir.path(), job).string()},
                       {"PKEXEC_UID=65534", "SUDO_UID=", "SUDO_GID="}, dir / "stderr");
    ASSERT_TRUE(waitForStatus(helper, job, [](const BenchStatus& s) { return s.stage == "SEQ 1 MiB · Q8 Read"; }))
        << helper.err();
    ASSERT_EQ(::kill(helper.pid(), SIGTERM), 0);
    // A stop that was asked for is no error: exit status 0, an empty message and nothing on
    // standard error.
    EXPECT_EQ(helper.wait(5s), 0) << helper.err();
    auto s = statusOf(job);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, "stopped");
    EXPECT_EQ(s->message, "");
    // The curve was complete before the profile began, so its four points stay. The interrupted
    // profile leaves no metric, not even a partial one.
    EXPECT_EQ(s->points.size(), 4u);
    EXPECT_FALSE(s->metric("seq1m_q8_r"));
    EXPECT_EQ(ownerOf(job.statusPath), std::make_pair(kUser, kUser));
    EXPECT_FALSE(std::filesystem::exists(job.statusPath + ".tmp"));
    EXPECT_EQ(helper.err(), "");
}

TEST_F(BenchHelperAsRoot, AFileIsReadWithTheUsersRightsOnly)
{
    ASSERT_EQ(::chown(dir.path().c_str(), kUser, kUser), 0);
    const auto file = target(dir.path());
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);  // root's, unreadable for the user
    BenchJob job = jobIn(dir.path(), "raw", file.string());
    auto jobFile = writeJob(dir.path(), job);
    ChildResult r =
        runProcess({HALVORA_EXE, "--bench", jobFile.string()}, 30s, {"PKEXEC_UID=65534", "SUDO_UID=", "SUDO_GID="});
    // The job itself was accepted, so this is a failed run with a status file and not a refusal,
    // which would give 2 and write none.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    auto s = statusOf(job);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, "failed");
    // rfind with position 0 can match only at the front, which makes this a prefix test. What
    // follows the dash is left open.
    EXPECT_EQ(s->message.rfind("Cannot open device: " + file.string() + ": Permission denied – ", 0), 0u) << s->message;
    // A failed run, too, leaves a status that belongs to the user and not to root.
    EXPECT_EQ(ownerOf(job.statusPath), std::make_pair(kUser, kUser));
}

TEST_F(BenchHelperAsRoot, RefusesWhatTheUserMustNotSteerAndWritesNothing)
{
    const std::string english = "The job is refused: ";
    const std::string german = "Der Auftrag wird abgelehnt: ";
    struct Row {
        const char* name;
        // `folder` is the real folder, while `jobFolder` is the path under which the helper is
        // given the job file. They differ only in the row with the link.
        std::function<void(const std::filesystem::path& folder, BenchJob& job, std::filesystem::path& jobFolder)> edit;
        std::string start;     // how the message begins
        const char* mentions;  // a part of the message
    };
    // The target of a redirected status path; no row may leave a status file here.
    TempDir elsewhere;
    const Row rows[] = {
        {"file mode", [](auto&, BenchJob& j, auto&) { j.mode = "file"; }, english, "only the read test of a drive"},
        {"file mode, German",
         [](auto&, BenchJob& j, auto&) {
             j.mode = "file";
             j.german = true;
         },
         german, "nur der Lesetest eines Laufwerks"},
        {"Raw in capitals", [](auto&, BenchJob& j, auto&) { j.mode = "RAW"; }, english, "only the read test"},
        {"status outside the folder",
         [&](auto&, BenchJob& j, auto&) { j.statusPath = (elsewhere / "status.json").string(); }, english,
         "“status.json” and “control” in the job file's own folder"},
        {"control outside the folder", [&](auto&, BenchJob& j, auto&) { j.controlPath = "/tmp/control"; }, english,
         "in the job file's own folder"},
        {"status through ..",
         [&](auto& f, BenchJob& j, auto&) {
             j.statusPath = (f / ".." / elsewhere.path().filename() / "status.json").string();
         },
         english, "own folder"},
        {"status under another name", [](auto& f, BenchJob& j, auto&) { j.statusPath = (f / "job.json").string(); },
         english, "own folder"},
        {"symlinked folder",
         [](auto& f, BenchJob& j, std::filesystem::path& jobFolder) {
             jobFolder = f.parent_path() / (f.filename().string() + "-link");
             std::filesystem::create_directory_symlink(f, jobFolder);
             // The link is the user's own too: only its being a link is wrong.
             ASSERT_EQ(::lchown(jobFolder.c_str(), kUser, kUser), 0);
             // Both paths go through the link as well, so they agree with the folder on the
             // command line and cannot be the reason for the refusal.
             j.statusPath = (jobFolder / "status.json").string();
             j.controlPath = (jobFolder / "control").string();
         },
         english, "a real folder (no link)"},
        // root's own 0700 folder: the helper, already the user when it reads
        // the job, cannot even read it there.
        {"folder of another user", [](auto& f, BenchJob&, auto&) { ASSERT_EQ(::chown(f.c_str(), 0, 0), 0); },
         "Auftrag nicht lesbar: ", "job.json"},
        {"folder open to others", [](auto& f, BenchJob&, auto&) { ASSERT_EQ(::chmod(f.c_str(), 0750), 0); }, english,
         "mode 0700"},
        {"folder open to others, German",
         [](auto& f, BenchJob& j, auto&) {
             j.german = true;
             // Search permission alone for group and others is too much already, not only the read
             // permission of the row before.
             ASSERT_EQ(::chmod(f.c_str(), 0711), 0);
         },
         german, "Modus 0700"},
    };
    for (const Row& row : rows) {
        TempDir base;
        // The user must be able to pass through this folder of root's to reach the job folder
        // below it.
        ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
        const auto folder = base / "hlvb-TEST";
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chown(folder.c_str(), kUser, kUser), 0);
        const auto file = target(folder);
        BenchJob job = jobIn(folder, "raw", file.string());
        std::filesystem::path jobFolder = folder;
        // The edit comes after the folder has its good mode and owner and before the job is
        // encoded, so changes to either take effect. Root can still write job.json into a folder
        // whose owner or mode the edit has changed.
        row.edit(folder, job, jobFolder);
        writeJob(folder, job);
        ChildResult r = runProcess({HALVORA_EXE, "--bench", (jobFolder / "job.json").string()}, 30s,
                                   {"PKEXEC_UID=65534", "SUDO_UID=", "SUDO_GID="});
        EXPECT_EQ(r.exitCode, 2) << row.name << ": " << r.err;
        // The beginning shows the kind of refusal and its language, the part searched for next
        // shows that the intended rule caused it.
        EXPECT_EQ(r.err.rfind(row.start, 0), 0u) << row.name << ": " << r.err;
        EXPECT_NE(r.err.find(row.mentions), std::string::npos) << row.name << ": " << r.err;
        // A refusal must leave no trace, neither in the job's folder nor where a redirected path
        // points, and no temporary file either.
        EXPECT_FALSE(std::filesystem::exists(folder / "status.json")) << row.name;
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "status.json")) << row.name;
        EXPECT_FALSE(std::filesystem::exists(folder / "status.json.tmp")) << row.name;
    }
}

TEST_F(BenchHelperAsRoot, SigtermWhileAReadHangsEndsTheHelperAtOnce)
{
    if (std::string why = FaultDisk::unavailableReason(); !why.empty())
        GTEST_SKIP() << "FUSE fault injection unavailable: " << why;
    writeFile(dir / "backing.img", patternBytes(64 * kMiB));
    FaultDisk disk(dir / "backing.img");
    ASSERT_TRUE(disk.mounted()) << disk.error();
    // 67108864 bytes are the full 64 MiB, so whichever place is read first hangs.
    disk.setFaults({"hang 0 67108864"});
    TempDir work;
    ASSERT_EQ(::chmod(work.path().c_str(), 0700), 0);
    BenchJob job = jobIn(work.path(), "raw", disk.devicePath().string());
    BenchHelper helper({HALVORA_EXE, "--bench", writeJob(work.path(), job).string()}, kNoLauncher, work / "stderr");
    // The signal goes out only when a read is known to hang; sent earlier it would test an
    // ordinary stop.
    ASSERT_TRUE(disk.waitForHung(1, 10s)) << helper.err();
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(helper.pid(), SIGTERM), 0);
    EXPECT_EQ(helper.wait(5s), 0) << "a hung read holds the helper";
    // Stricter than the wait above, which is longer so that a slow end is still reported with its
    // exit status.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
    auto s = statusOf(job);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, "stopped");
    // Lets the hung read go before the disk is taken down at the end of the scope.
    disk.setFaults({"release"});
}

TEST(BenchHelperFileMode, SigtermEndsStoppedAndLeavesNoTestFile)
{
    TempDir dir;
    std::vector<std::string> argv;
    if (::geteuid() == 0) {
        if (!haveProgram("setpriv"))
            GTEST_SKIP() << "setpriv (util-linux) is missing";
        // As root only the raw test runs; the test-file run is the user's.
        ASSERT_EQ(::chown(dir.path().c_str(), kUser, kUser), 0);
        // setpriv executes the helper in its own place, so pid() still names the process that has
        // to get the signal.
        argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    BenchJob job = jobIn(dir.path(), "file", dir.path().string());
    job.randomTests = true;
    job.seconds = 30;
    auto jobFile = writeJob(dir.path(), job);
    // Without root the list was empty until now and the helper is started directly.
    argv.insert(argv.end(), {HALVORA_EXE, "--bench", jobFile.string()});
    BenchHelper helper(argv, {}, dir / "stderr");
    ASSERT_TRUE(waitForStatus(helper, job, [](const BenchStatus& s) { return s.stage == "SEQ 1 MiB · Q8 Read"; }))
        << helper.err();
    // Shows that a test file exists during the run; otherwise the check for none at the end would
    // prove nothing.
    EXPECT_EQ(testFilesIn(dir.path()).size(), 1u);
    ASSERT_EQ(::kill(helper.pid(), SIGTERM), 0);
    EXPECT_EQ(helper.wait(5s), 0) << helper.err();
    auto s = statusOf(job);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, "stopped");
    // The sequential write had ended before the awaited stage, so its average is kept although the
    // run was stopped.
    EXPECT_TRUE(s->metric("w_avg"));
    EXPECT_TRUE(testFilesIn(dir.path()).empty());
}

}  // namespace
}  // namespace halvora::test
