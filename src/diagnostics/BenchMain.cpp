/*
 * Carries one benchmark through a whole process, from reading the job file to the exit code.
 * benchMain decodes the job and, when running as root, has it checked by benchJobRefusal, opens
 * the drive and gives up root before the engine exists. The order is essential: the drive cannot
 * be opened with root rights after the drop, and the engine must not run before it. A job that is
 * unreadable or refused ends the process with 2.
 */
#include "diagnostics/BenchMain.h"

#include "diagnostics/BenchEngine.h"
#include "imaging/SleepGuard.h"
#include "imaging/StopFlag.h"
#include "platform/LinuxBlockDevice.h"
#include "platform/PrivilegeDrop.h"
#include "platform/UncachedFile.h"
#include "platform/UserFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace halvora::diagnostics {

namespace {

// A job file is a few hundred bytes; anything this large is not one.
constexpr std::size_t kJobReadLimit = 1u << 20;

// An ordinary exit will do here, as no worker has been started yet.
[[noreturn]] void refuse(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(2);
}

void installStopHandlers()
{
    // Zeroed flags leave out SA_RESTART, so a blocking system call can return with EINTR when a
    // stop signal arrives.
    struct sigaction sa{};
    sa.sa_handler = imaging::onHelperSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

// Makes different spellings comparable: “/run/x/./control” and “/run/x/control” come out equal.
std::string normal(const std::filesystem::path& p)
{
    return p.lexically_normal().string();
}

}  // namespace

// The tests run from the job's own content to the file system, and the first one broken decides
// the message.
std::optional<std::string> benchJobRefusal(const BenchJob& job, const std::string& jobPath,
                                           const platform::UserId& user)
{
    auto tr = [&](const std::string& english, const std::string& german) { return job.german ? german : english; };
    if (!job.isRaw())
        return tr("The job is refused: with administrator rights only the read test of a drive runs; the test with "
                  "a test file runs without them.",
                  "Der Auftrag wird abgelehnt: Mit Administratorrechten läuft nur der Lesetest eines Laufwerks; der "
                  "Test mit Testdatei läuft ohne sie.");
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(jobPath, ec).lexically_normal().parent_path();
    // An error from absolute() counts as a refusal too, since the folder would then mean nothing.
    if (ec || normal(job.statusPath) != normal(folder / "status.json") ||
        normal(job.controlPath) != normal(folder / "control"))
        return tr("The job is refused: its status and control files must be “status.json” and “control” in the job "
                  "file's own folder.",
                  "Der Auftrag wird abgelehnt: Status- und Steuerdatei müssen „status.json“ und „control“ im Ordner "
                  "der Auftragsdatei sein.");
    struct stat st{};
    // Owner and mode must match exactly: a folder with mode 0750 is refused, and so is one of
    // another user, root included unless root is the launching user.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != user.uid ||
        (st.st_mode & 07777) != 0700)
        return tr("The job is refused: its folder must be a real folder (no link) of the user who started the "
                  "benchmark (uid " + std::to_string(user.uid) + ") that only this user may enter (mode 0700).",
                  "Der Auftrag wird abgelehnt: Sein Ordner muss ein echter Ordner (keine Verknüpfung) des Benutzers "
                  "sein, der den Benchmark gestartet hat (uid " + std::to_string(user.uid) +
                      "), und nur ihm zugänglich (Modus 0700).");
    return std::nullopt;
}

[[noreturn]] void benchMain(const std::string& jobPath)
{
    // O_NONBLOCK: a FIFO in place of the job file must not hang the helper.
    platform::UniqueFd fd(::open(jobPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st{};
    std::optional<BenchJob> job;
    // The type is checked on the open descriptor, so it belongs to the very file that is read,
    // even if the path is replaced meanwhile.
    if (fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode))
        if (auto bytes = platform::readAll(fd.get(), kJobReadLimit))
            job = decodeBenchJob(*bytes);
    // Without a job there is no language setting, so this text is fixed.
    if (!job) {
        std::fprintf(stderr, "Auftrag nicht lesbar: %s\n", jobPath.c_str());
        std::exit(2);
    }
    BenchServices services = BenchServices::system();
    imaging::SleepGuard guard;
    if (platform::runningAsRoot()) {
        // Needs the job file's descriptor, which therefore has to stay open up to here.
        const platform::UserId user = platform::launchingUser(fd.get());
        if (auto why = benchJobRefusal(*job, jobPath, user))
            refuse(*why);
        // Root is needed for opening the drive and for nothing after it.
        platform::UniqueFd target = platform::openForMeasuringAs(platform::linuxDevicePath(job->path).c_str(), user);
        // A failed open is not reported here; its error number travels with the null io until the
        // engine calls openRaw.
        BenchTarget opened{nullptr, target ? 0 : errno};
        if (target)
            opened.io = uncachedBenchIo(std::move(target));
        // The engine gets the target opened as root whatever path it passes, and so needs no root
        // rights of its own.
        services.openRaw = [opened](const std::string&) { return opened; };
        guard.begin("Halvora: Benchmark");
        // If root cannot be given up, the run ends with 1 instead of going on with full rights.
        if (!platform::dropPrivilegesTo(user)) {
            std::fprintf(stderr, "%s\n",
                         job->german ? "Die Administratorrechte lassen sich nicht abgeben; der Benchmark läuft nicht."
                                     : "Cannot give up the administrator rights; the benchmark does not run.");
            std::_Exit(1);
        }
    } else {
        guard.begin("Halvora: Benchmark");
    }
    fd.release();
    // Before this line a stop signal has the action the process started with, which by default
    // ends it at once.
    installStopHandlers();
    bool failed;
    {
        // The inner scope destroys the engine before the process ends, because _Exit runs no
        // destructors.
        BenchEngine engine(std::move(*job), std::move(services));
        failed = engine.run();
    }
    // Called explicitly for the same reason: the guard's destructor will not run.
    guard.end();
    // _Exit: a reader may still be blocked in a hung read; nothing may wait
    // for it or tear down what it still uses.
    std::_Exit(failed ? 1 : 0);
}

}  // namespace halvora::diagnostics
