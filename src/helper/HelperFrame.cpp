#include "helper/HelperFrame.h"

#include "helper/SleepGuard.h"
#include "helper/StopFlag.h"
#include "platform/UniqueFd.h"
#include "platform/UserFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace halvora::helper {

namespace {

// A job file is a few hundred bytes; anything this large is not one.
constexpr std::size_t kJobReadLimit = 1u << 20;

void echoLine(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void installStopHandlers()
{
    struct sigaction sa{};
    sa.sa_handler = onHelperSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // A log reader that goes away (a closed terminal, "| head") must not
    // kill the run before it has saved its state: the echo just fails.
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

[[noreturn]] void runHelper(const std::string& jobPath, const HelperMode& mode)
{
    // O_NONBLOCK: a FIFO in place of the job file must not hang the helper.
    platform::UniqueFd fd(::open(jobPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st{};
    HelperMode::Work work;
    if (fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode))
        if (std::optional<std::string> bytes = platform::readAll(fd.get(), kJobReadLimit))
            work = mode.decode(*bytes);
    if (!work) {
        std::fprintf(stderr, "Auftrag nicht lesbar: %s\n", jobPath.c_str());
        std::exit(2);
    }
    const Launch launch{platform::launchingUser(fd.get()), echoLine};
    fd.release();
    installStopHandlers();
    SleepGuard guard;
    guard.begin(mode.sleepReason);
    const int code = work(launch);
    guard.end();
    std::fflush(stdout);
    // _Exit: a reader thread may still be blocked in a hung read; nothing
    // may wait for it or tear down what it still uses.
    std::_Exit(code);
}

}  // namespace halvora::helper
