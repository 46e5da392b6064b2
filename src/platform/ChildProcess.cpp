/*
 * Starts a program with posix_spawnp, feeds and drains its pipes from one poll loop, and collects
 * its exit status. The loop runs in two phases: while an output pipe is open it polls, and once
 * both are closed it waits for the child, checking repeatedly if a time limit is set. The child is
 * reaped at one point only, either in the loop or after it, and the status is decoded last. A
 * failed start returns early with its error text.
 */
#include "platform/ChildProcess.h"

#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace halvora::platform {

namespace {

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

std::optional<Pipe> makePipe()
{
    int fds[2];
    // Close-on-exec keeps the original pipe ends out of the child. Without it the child would hold
    // a write end of its own input and never see end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

std::vector<std::string> environmentWith(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The result points into the strings, so they must stay alive and unchanged while it is used. The
// closing null ends the list, as exec requires.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Reads what is there; closes the descriptor at end of file or error.
void drain(UniqueFd& fd, std::string& sink)
{
    char buf[65536];
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n > 0)
        sink.append(buf, static_cast<std::size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        fd.release();
}

// Writes what the pipe takes; closes it when all is written or the child
// stopped reading.
void feed(UniqueFd& fd, const std::string& input, std::size_t& done)
{
    ssize_t n = ::write(fd.get(), input.data() + done, input.size() - done);
    if (n > 0)
        done += static_cast<std::size_t>(n);
    // With empty input both numbers are 0, so the first call already finishes.
    if ((n < 0 && errno != EINTR && errno != EAGAIN) || done >= input.size())
        fd.release();
}

// The child's status when it has ended (it is then reaped), else none.
std::optional<int> reapIfEnded(pid_t pid)
{
    int status = 0;
    pid_t r;
    // WNOHANG returns 0 while the child still runs, which falls through to none.
    while ((r = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (r == pid)
        return status;
    if (r < 0)
        return 0;  // not our child any more: nothing left to wait for
    return std::nullopt;
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

ChildResult runChild(const std::vector<std::string>& argv, const ChildOptions& options)
{
    ChildResult result;
    if (argv.empty()) {
        result.startError = std::strerror(EINVAL);
        return result;
    }
    auto out = makePipe();
    auto err = makePipe();
    std::optional<Pipe> in;
    if (options.input)
        in = makePipe();
    if (!out || !err || (options.input && !in)) {
        result.startError = std::strerror(errno);
        return result;
    }
    ::fcntl(out->read.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(err->read.get(), F_SETFL, O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in)
        posix_spawn_file_actions_adddup2(&actions, in->read.get(), 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicates made by dup2 do not carry close-on-exec, so descriptors 0 to 2 survive into
    // the program.
    posix_spawn_file_actions_adddup2(&actions, out->write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err->write.get(), 2);

    std::vector<std::string> args = argv;
    std::vector<std::string> env = environmentWith(options.extraEnv);
    auto argp = pointers(args);
    auto envp = pointers(env);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A read end reports end of file only when no write end is left open, and the parent's copies
    // count too.
    out->write.release();
    err->write.release();
    if (in)
        in->read.release();
    // posix_spawnp returns the error number itself rather than setting errno.
    if (rc != 0) {
        result.startError = std::strerror(rc);
        return result;
    }
    result.started = true;

    UniqueFd inFd = in ? std::move(in->write) : UniqueFd();
    if (inFd)
        ::fcntl(inFd.get(), F_SETFL, O_NONBLOCK);
    std::size_t fed = 0;
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    if (options.limit)
        deadline = Clock::now() + *options.limit;
    // Being set also marks that SIGTERM was sent, so it is sent once. With a limit of 5000 ms and
    // a grace of 1000 ms, SIGKILL follows at about 6 seconds.
    std::optional<Clock::time_point> killAt;
    std::optional<int> status;
    auto pollInterval = std::chrono::milliseconds(1);

    for (;;) {
        const auto now = Clock::now();
        if (deadline && !killAt && now >= *deadline) {
            ::kill(pid, SIGTERM);
            result.timedOut = true;
            killAt = now + options.killGrace;
        }
        if (killAt && now >= *killAt) {
            ::kill(pid, SIGKILL);
            break;
        }
        if (out->read || err->read) {
            pollfd p[3] = {{out->read.get(), POLLIN, 0}, {err->read.get(), POLLIN, 0}, {inFd.get(), POLLOUT, 0}};
            // The 100 ms timeout brings the loop back to the deadline checks even when the child
            // is silent.
            int n = ::poll(p, inFd ? 3 : 2, 100);
            if (n < 0 && errno != EINTR)
                break;
            // A hangup can arrive without POLLIN, and the read is still needed to notice end of
            // file.
            if (out->read && (p[0].revents & (POLLIN | POLLHUP | POLLERR)))
                drain(out->read, result.out);
            if (err->read && (p[1].revents & (POLLIN | POLLHUP | POLLERR)))
                drain(err->read, result.err);
            if (inFd && (p[2].revents & (POLLOUT | POLLHUP | POLLERR)))
                feed(inFd, *options.input, fed);
            continue;
        }
        // Without a limit the blocking wait after the loop does the job.
        if (!deadline)
            break;
        // Output closed but the limit still holds: a child that closed its
        // pipes and runs on must not keep the caller past it.
        if (auto reaped = reapIfEnded(pid)) {
            status = *reaped;
            break;
        }
        std::this_thread::sleep_for(pollInterval);
        // The pauses grow 1, 2, 4, 8, 16, 32 and then stay at 50 ms, so a quick exit is noticed
        // early and a slow one costs little.
        pollInterval = std::min(pollInterval * 2, std::chrono::milliseconds(50));
    }
    // A child may still be reading its input after closing its outputs; it must see end of file
    // before the wait below, or both sides could block.
    inFd.release();
    // A status taken in the loop means the child is already reaped and must not be waited for
    // again.
    if (!status)
        status = waitFor(pid);
    if (WIFEXITED(*status))
        result.exitCode = WEXITSTATUS(*status);
    else if (WIFSIGNALED(*status))
        result.signal = WTERMSIG(*status);
    return result;
}

bool haveProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/sbin:/usr/bin:/sbin:/bin");
    std::string dir;
    // Empty PATH entries are skipped, so the current directory is not searched through them.
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && ::access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0)
            return true;
    return false;
}

}  // namespace halvora::platform
