#include "helper/HelperFrame.h"

#include "helper/SleepGuard.h"
#include "helper/StopFlag.h"
#include "platform/DropToUser.h"
#include "platform/UniqueFd.h"
#include "platform/UserFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace halvora::helper {

namespace {

// A job file is a few hundred bytes; anything this large is not one.
constexpr std::size_t kJobReadLimit = 1u << 20;

void echoLine(const std::string& line)
{
    const std::string text = escapeControls(line);
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void installStopHandlers()
{
    struct sigaction sa {};
    sa.sa_handler = onHelperSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // A log reader that goes away (a closed terminal, "| head") must not
    // kill the run before it has saved its state: the echo just fails.
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

std::string escapeControls(const std::string& line)
{
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        auto c = static_cast<unsigned char>(line[i]);
        auto next = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0;
        char hex[8];
        if (c < 0x20 || c == 0x7f) {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
            // U+0080 to U+009F: C1 controls, CSI among them.
            std::snprintf(hex, sizeof hex, "\\u%04x", next);
            out += hex;
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

[[noreturn]] void runHelper(const std::string& jobPath, const HelperMode& mode)
{
    SleepGuard guard;
    std::unique_ptr<platform::RootOpener> opener;
    std::optional<platform::UserId> dropped;
    if (platform::runningAsRoot()) {
        // Who started the helper, from the launchers' variables or the job
        // file's owner; O_PATH looks at the file without reading it as root.
        platform::UniqueFd look(::open(jobPath.c_str(), O_PATH | O_CLOEXEC));
        platform::UserId user = platform::launchingUser(look.get());
        if (user.uid != 0) {
            opener = platform::RootOpener::start();
            if (!opener) {
                std::fprintf(stderr, "Cannot start the drive opener: %s\n", std::strerror(errno));
                std::exit(1);
            }
            // The desktop's sleep lock is root's to take; its descriptor
            // stays valid after the drop.
            guard.begin(mode.sleepReason);
            std::string why = platform::dropToUser(user);
            if (!why.empty()) {
                std::fprintf(stderr, "Cannot give up root rights: %s\n", why.c_str());
                std::_Exit(1);
            }
            dropped = user;
        }
    }
    // O_NONBLOCK: a FIFO in place of the job file must not hang the helper.
    platform::UniqueFd fd(::open(jobPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    HelperMode::Work work;
    if (fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode))
        if (std::optional<std::string> bytes = platform::readAll(fd.get(), kJobReadLimit))
            work = mode.decode(*bytes);
    if (!work) {
        std::fprintf(stderr, "Auftrag nicht lesbar: %s\n", jobPath.c_str());
        std::exit(2);
    }
    const Launch launch{dropped ? *dropped : platform::launchingUser(fd.get()), echoLine, opener.get()};
    fd.release();
    installStopHandlers();
    guard.begin(mode.sleepReason);
    const int code = work(launch);
    guard.end();
    std::fflush(stdout);
    // _Exit: a reader thread may still be blocked in a hung read; nothing
    // may wait for it or tear down what it still uses.
    std::_Exit(code);
}

}  // namespace halvora::helper
