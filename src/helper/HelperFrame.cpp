#include "helper/HelperFrame.h"

#include "helper/SleepGuard.h"
#include "helper/StopFlag.h"
#include "platform/DropToUser.h"
#include "platform/UniqueFd.h"
#include "platform/UserFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

[[noreturn]] void jobUnreadable(const std::string& jobPath)
{
    std::fprintf(stderr, "Auftrag nicht lesbar: %s\n", jobPath.c_str());
    std::exit(2);
}

// The job file looked at without reading it (O_PATH) and without following
// a link (O_NOFOLLOW): a regular file, or the process ends with 2.
platform::UniqueFd lookAtJob(const std::string& jobPath)
{
    platform::UniqueFd node(::open(jobPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!node || ::fstat(node.get(), &st) != 0 || !S_ISREG(st.st_mode))
        jobUnreadable(jobPath);
    return node;
}

// Started as root for another user: forks the drive opener, takes the
// desktop's sleep lock (root's to take; its descriptor stays valid after the
// drop) and becomes that user for good. Ends the process when any step fails.
std::unique_ptr<platform::RootOpener> dropFromRoot(const platform::UserId& user, SleepGuard& guard,
                                                   const std::string& sleepReason)
{
    std::unique_ptr<platform::RootOpener> opener = platform::RootOpener::start();
    if (!opener) {
        std::fprintf(stderr, "Cannot start the drive opener: %s\n", std::strerror(errno));
        std::exit(1);
    }
    guard.begin(sleepReason);
    std::string why = platform::dropToUser(user);
    if (!why.empty()) {
        std::fprintf(stderr, "Cannot give up root rights: %s\n", why.c_str());
        std::_Exit(1);
    }
    return opener;
}

// Started as root, finds whom the helper acts for and becomes that user
// (unless it is root itself). Without a launcher's word for it, that is the
// owner of the job node looked at here, which `node` then holds: the very
// node that is read, however its path changes in between.
platform::UserId becomeLaunchingUser(const std::string& jobPath, platform::UniqueFd& node, SleepGuard& guard,
                                     const std::string& sleepReason, std::unique_ptr<platform::RootOpener>& opener)
{
    platform::LaunchFacts facts = platform::launchFactsOfProcess();
    if (!platform::launcherNamesUser(facts)) {
        node = lookAtJob(jobPath);
        struct stat st {};
        ::fstat(node.get(), &st);
        facts.jobFileOwner = {st.st_uid, st.st_gid};
    }
    std::optional<platform::UserId> user = platform::launchingUser(facts);
    if (!user) {
        std::fprintf(stderr, "The launching user has no account: the job is refused.\n");
        std::exit(2);
    }
    if (user->uid != 0)
        opener = dropFromRoot(*user, guard, sleepReason);
    return *user;
}

}  // namespace

[[noreturn]] void runHelper(const std::string& jobPath, const HelperMode& mode)
{
    SleepGuard guard;
    platform::UniqueFd node;
    std::unique_ptr<platform::RootOpener> opener;
    platform::UserId user{::getuid(), ::getgid()};
    if (platform::runningAsRoot())
        user = becomeLaunchingUser(jobPath, node, guard, mode.sleepReason, opener);
    // A user named by the launcher looks the job up with their own rights.
    if (!node)
        node = lookAtJob(jobPath);
    // Read with the rights held now, the user's after a drop.
    platform::UniqueFd fd = platform::reopenForReading(node.get());
    node.release();
    HelperMode::Work work;
    struct stat st {};
    if (fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode))
        if (std::optional<std::string> bytes = platform::readAll(fd.get(), kJobReadLimit))
            work = mode.decode(*bytes);
    if (!work)
        jobUnreadable(jobPath);
    const Launch launch{user, echoLine, opener.get()};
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
