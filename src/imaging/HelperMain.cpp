#include "imaging/HelperMain.h"

#include "imaging/RescueEngine.h"
#include "imaging/RescueJob.h"
#include "imaging/SleepGuard.h"
#include "imaging/StopFlag.h"
#include "platform/LinuxBlockDevice.h"
#include "platform/UniqueFd.h"
#include "platform/UserFiles.h"
#include "platform/UserId.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace halvora::imaging {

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

[[noreturn]] void helperMain(const std::string& jobPath)
{
    // O_NONBLOCK: a FIFO in place of the job file must not hang the helper.
    platform::UniqueFd fd(::open(jobPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st{};
    std::optional<RescueJob> job;
    if (fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode))
        if (auto bytes = platform::readAll(fd.get(), kJobReadLimit))
            job = decodeRescueJob(*bytes);
    if (!job) {
        std::fprintf(stderr, "Auftrag nicht lesbar: %s\n", jobPath.c_str());
        std::exit(2);
    }
    const platform::UserId user = platform::launchingUser(fd.get());
    fd.release();
    installStopHandlers();
    SleepGuard guard;
    guard.begin("Halvora: Abbild wird erstellt");
    int code;
    {
        platform::LinuxBlockDevice device(user);
        RescueEngine engine(std::move(*job), device, user, echoLine);
        code = engine.runJob();
    }
    guard.end();
    std::fflush(stdout);
    // _Exit: a reader thread may still be blocked in a hung read; nothing
    // may wait for it or tear down what it still uses.
    std::_Exit(code);
}

}  // namespace halvora::imaging
