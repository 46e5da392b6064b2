/*
 * Runs runHelper as a real process and checks what its caller sees: exit code, ending signal,
 * standard output and standard error. Each RunHelper test writes a job file and passes it with a
 * toy mode to runFramed, which forks, collects both pipes and reaps the child. A callback can
 * signal the child or close its output while it runs. The last test needs no process: it compares
 * the refusal texts for a job that names another user.
 */
#include "helper/HelperFrame.h"
#include "helper/LaunchingUser.h"
#include "helper/StopFlag.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace {
// A forked child ends through exit(); the leak check must not judge the
// parent's memory it inherited.
volatile int g_inForkedChild = 0;
}  // namespace

// LeakSanitizer asks this hook whether to skip its check. The parent keeps answering 0, so its own
// leaks are still reported.
extern "C" int __lsan_is_turned_off()
{
    return g_inForkedChild;
}

namespace halvora::helper {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using test::writeFile;

// The defaults also stand for a run that never started: when pipe() fails, exit code -1 with
// signal 0 matches no expected result.
struct Outcome {
    int exitCode = -1;  // -1: killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

// End of file and a read error both give an empty string, which runFramed takes as the end of that
// pipe.
std::string readSome(int fd)
{
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Runs the frame in a forked child with pipes for its output. `onOutput`
// sees the standard output so far and may act on the child (signal it,
// close the pipe); it returns false once it has closed the output.
Outcome runFramed(const std::string& jobPath, const HelperMode& mode,
                  const std::function<bool(pid_t, const std::string&, int outFd)>& onOutput = {})
{
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Set in the child's copy of the memory only, before runHelper can reach exit() and the
        // leak check.
        g_inForkedChild = 1;
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(err[0]);
        ::unsetenv("PKEXEC_UID");
        ::unsetenv("SUDO_UID");
        ::unsetenv("SUDO_GID");
        // Does not come back: the child ends in here. Otherwise it would run on into the parent's
        // half below with the write ends still open.
        runHelper(jobPath, mode);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent has closed its own write ends by now. If it kept them, the pipes would never
    // report end of file and each run would last until the deadline.
    Outcome outcome;
    bool outOpen = true, errOpen = true;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((outOpen || errOpen) && std::chrono::steady_clock::now() < deadline) {
        // poll() ignores a negative descriptor and sets its revents to 0, so a finished pipe drops
        // out while the other is still read. Both are drained in one loop because a child blocked
        // on a full pipe would never end.
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        ::poll(fds, 2, 100);
        // Tests for any event, not just POLLIN: when the child ends without more output, poll()
        // may report only POLLHUP, and the empty read is what marks the pipe as done.
        if (outOpen && fds[0].revents) {
            std::string got = readSome(out[0]);
            outcome.out += got;
            if (got.empty()) {
                outOpen = false;
                ::close(out[0]);
            } else if (onOutput && !onOutput(pid, outcome.out, out[0])) {
                outOpen = false;  // closed by onOutput
            }
        }
        if (errOpen && fds[1].revents) {
            std::string got = readSome(err[0]);
            outcome.err += got;
            if (got.empty()) {
                errOpen = false;
                ::close(err[0]);
            }
        }
    }
    // Still open only if the deadline passed before end of file.
    if (outOpen)
        ::close(out[0]);
    if (errOpen)
        ::close(err[0]);
    int status = 0;
    // Past the deadline the child may hang, and waitpid() would block with it. A killed child
    // shows up as signal SIGKILL with exit code -1.
    if (std::chrono::steady_clock::now() >= deadline)
        ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    return outcome;
}

// A job of this toy mode is one line: "exit N" ends with N after logging
// "job N"; anything else is no job.
std::optional<int> decodeToy(std::string_view bytes)
{
    if (bytes.substr(0, 5) != "exit ")
        return std::nullopt;
    // atoi() stops at the first character that is no digit, so trailing blanks do not spoil a job.
    return std::atoi(std::string(bytes.substr(5)).c_str());
}

HelperMode toyMode(std::function<int(int, const Launch&)> run)
{
    return modeFor(decodeToy, std::move(run), "Halvora: test");
}

TEST(RunHelper, AJobThatIsNoRegularReadableValidFileEndsWithTwoAndTheLine)
{
    TempDir dir;
    writeFile(dir / "bad.json", "{}");
    // 6 bytes plus 1 MiB of blanks. decodeToy would accept this text as "exit 0", so the refusal
    // has to come from the file's size.
    writeFile(dir / "huge.json", "exit 0" + std::string(std::size_t{1} << 20, ' '));
    std::filesystem::create_directory(dir / "folder.json");
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang until
    // runFramed's deadline and end by SIGKILL instead of with code 2.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    const char* rows[] = {"missing.json", "bad.json", "huge.json", "folder.json", "fifo.json"};
    for (const char* name : rows) {
        bool ran = false;
        const std::string path = (dir / name).string();
        Outcome r = runFramed(path, toyMode([&ran](int, const Launch&) {
                                  ran = true;
                                  return 0;
                              }));
        EXPECT_EQ(r.exitCode, 2) << name;
        EXPECT_EQ(r.err, "Auftrag nicht lesbar: " + path + "\n") << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_FALSE(ran);
    }
}

TEST(RunHelper, TheWorkGetsTheJobTheUserAndTheLogAndItsCodeEndsTheProcess)
{
    TempDir dir;
    for (int code : {0, 1, 5}) {
        writeFile(dir / "job.json", "exit " + std::to_string(code));
        Outcome r =
            runFramed((dir / "job.json").string(), toyMode([](int job, const Launch& launch) {
                          launch.log("job " + std::to_string(job));
                          launch.log("user " + std::to_string(launch.user.uid) + ":" + std::to_string(launch.user.gid));
                          return job;
                      }));
        EXPECT_EQ(r.exitCode, code);
        // The expected user is the test's own uid and gid because runFramed removes PKEXEC_UID,
        // SUDO_UID and SUDO_GID from the child's environment.
        EXPECT_EQ(r.out, "job " + std::to_string(code) + "\nuser " + std::to_string(::getuid()) + ":" +
                             std::to_string(::getgid()) + "\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(RunHelper, SigtermAsksTheWorkToStopAndAVanishedLogReaderDoesNotKillIt)
{
    TempDir dir;
    writeFile(dir / "job.json", "exit 0");
    // The work waits (at most 10 s) for the stop request, then logs on.
    auto stoppable = toyMode([](int, const Launch& launch) {
        launch.log("waiting");
        for (int i = 0; i < 1000 && stopFlag.load() == 0; ++i)
            std::this_thread::sleep_for(10ms);
        // Code 9 tells "never asked to stop" apart from 7, the code for work that saw the request
        // and finished.
        if (stopFlag.load() == 0)
            return 9;
        // Many lines after the stop, so that in the second run the log surely writes into a pipe
        // without a reader.
        for (int i = 0; i < 100; ++i)
            launch.log("after the stop " + std::to_string(i));
        return 7;
    });
    Outcome signalled = runFramed((dir / "job.json").string(), stoppable, [](pid_t pid, const std::string& out, int) {
        // The comparison with the whole output sends the signal once: after further lines the text
        // is longer than "waiting\n". Waiting for that line also proves that the work is running
        // when the signal arrives.
        if (out == "waiting\n")
            ::kill(pid, SIGTERM);
        return true;
    });
    EXPECT_EQ(signalled.exitCode, 7);
    EXPECT_NE(signalled.out.find("after the stop 99\n"), std::string::npos);

    // Closes the read end before the signal, so every line logged after the stop finds no reader.
    // Returning false tells runFramed not to poll or close the descriptor again.
    Outcome readerGone = runFramed((dir / "job.json").string(), stoppable, [](pid_t pid, const std::string&, int fd) {
        ::close(fd);
        ::kill(pid, SIGINT);
        return false;
    });
    // An unhandled SIGPIPE would show here as the ending signal.
    EXPECT_EQ(readerGone.signal, 0) << "killed by signal " << readerGone.signal;
    EXPECT_EQ(readerGone.exitCode, 7);
}

TEST(LaunchingUser, AJobForAnyoneElseIsRefusedInItsLanguage)
{
    struct Row {
        const char* name;
        platform::UserId named;
        platform::UserId launching;
        bool german;
        std::optional<std::string> expected;
    };
    // Uid and gid both have to match: the last row differs in the group alone and is still
    // refused. Equal ids give no text, for root as well.
    const Row rows[] = {
        {"same user", {1000, 1000}, {1000, 1000}, false, std::nullopt},
        {"root for root", {0, 0}, {0, 0}, true, std::nullopt},
        {"another uid",
         {0, 0},
         {1000, 1000},
         false,
         "The job names another user (uid 0, gid 0) than the one who started the helper (uid 1000, gid 1000). "
         "The job is refused."},
        {"another group only",
         {1000, 0},
         {1000, 1000},
         true,
         "Der Auftrag nennt einen anderen Benutzer (uid 1000, gid 0) als den, der den Helfer gestartet hat "
         "(uid 1000, gid 1000). Der Auftrag wird abgelehnt."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(otherUserRefusal(row.named, row.launching, row.german), row.expected) << row.name;
}

}  // namespace
}  // namespace halvora::helper
