/*
 * Forks a child that runs the body and writes its text into a pipe, while the parent drains that
 * pipe against a deadline. End of file ends the reading, a passed deadline gets the child killed,
 * and either way the parent reaps it. The wait status then decides between the body's text and a
 * reason for failure.
 */
#include "support/BoundedChild.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace halvora::test {

bool sanitizedBuild()
{
    // GCC names the shadow-memory sanitizers by these; clang answers
    // __has_feature instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_HWADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(hwaddress_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

namespace {

// Leaves through _exit, so the child runs none of the exit handlers and flushes none of the stdio
// buffers it inherited from the parent.
[[noreturn]] void childMain(int out, const std::function<std::string()>& body, std::int64_t addressSpace)
{
    if (!sanitizedBuild()) {
        rlimit cap{static_cast<rlim_t>(addressSpace), static_cast<rlim_t>(addressSpace)};
        ::setrlimit(RLIMIT_AS, &cap);
    }
    std::string text;
    int code = 0;
    // bad_alloc is itself a std::exception, so its handler has to come first to keep its own text
    // and exit code 3.
    try {
        text = body();
    } catch (const std::bad_alloc&) {
        text = "an allocation failed under the address-space cap";
        code = 3;
    } catch (const std::exception& e) {
        text = std::string("exception: ") + e.what();
        code = 4;
    }
    for (std::size_t done = 0; done < text.size();) {
        ssize_t w = ::write(out, text.data() + done, text.size() - done);
        if (w <= 0)
            break;
        done += static_cast<std::size_t>(w);
    }
    ::_exit(code);
}

}  // namespace

BoundedResult runBounded(const std::function<std::string()>& body, std::int64_t addressSpace,
                         std::chrono::milliseconds limit)
{
    BoundedResult result;
    int pipes[2];
    if (::pipe(pipes) != 0) {
        result.text = "no pipe";
        return result;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipes[0]);
        ::close(pipes[1]);
        result.text = "no fork";
        return result;
    }
    if (pid == 0) {
        ::close(pipes[0]);
        childMain(pipes[1], body, addressSpace);
    }
    ::close(pipes[1]);
    // With the parent's write end closed, the child's exit can bring end of file. Reading before
    // reaping also lets a text larger than the pipe's buffer through.
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::string text;
    bool timedOut = false;
    for (;;) {
        // Worked out anew each round, so neither a signal nor a trickle of output extends the
        // limit: after 150 of 200 ms, poll gets 50.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{pipes[0], POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buf[4096];
        ssize_t n = ::read(pipes[0], buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipes[0]);
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // Linux counts ru_maxrss in kilobytes: 2048 becomes 2097152 bytes.
    result.peakRss = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
    // Tested first, or the parent's own SIGKILL would be reported as signal 9.
    if (timedOut) {
        result.text = "still running after " + std::to_string(limit.count()) + " ms";
    } else if (WIFSIGNALED(status)) {
        result.text = "ended by signal " + std::to_string(WTERMSIG(status)) + " (an allocation over the cap aborts)";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        // A caught exception has sent its reason; a body that calls exit(5) without output gives
        // "exit 5".
        result.text = text.empty() ? "exit " + std::to_string(WEXITSTATUS(status)) : text;
    } else {
        result.finished = true;
        result.text = text;
    }
    return result;
}

}  // namespace halvora::test
