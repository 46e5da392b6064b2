/*
 * Runs a benchmark job inside the helper frame. benchHelperMode supplies the frame with a decoder
 * and a runner; the runner, runBenchJob, picks the services, builds a BenchEngine and turns its
 * outcome into an exit code. When a root opener is present or the process runs as root,
 * benchJobRefusal must accept the job first. With an opener, openThroughOpener then opens the
 * target ahead of the engine and makes openRaw return it.
 */
#include "diagnostics/BenchHelper.h"

#include "diagnostics/BenchEngine.h"
#include "platform/LinuxBlockDevice.h"
#include "platform/UncachedFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace halvora::diagnostics {

namespace {

// Works on the text alone: “.” and “..” are folded, but links are not resolved and the file need
// not exist.
std::string normal(const std::filesystem::path& p)
{
    return p.lexically_normal().string();
}

}  // namespace

// Checks mode, file names and folder in that order and returns the message of the first rule
// broken.
std::optional<std::string> benchJobRefusal(const BenchJob& job, const std::string& jobPath,
                                           const platform::UserId& user)
{
    auto tr = [&](const std::string& english, const std::string& german) { return job.german ? german : english; };
    if (!job.isRaw())
        return tr(
            "The job is refused: with administrator rights only the read test of a drive runs; the test with "
            "a test file runs without them.",
            "Der Auftrag wird abgelehnt: Mit Administratorrechten läuft nur der Lesetest eines Laufwerks; der "
            "Test mit Testdatei läuft ohne sie.");
    std::error_code ec;
    // A relative job path is taken from the current directory. For “/run/x/job.json” the folder is
    // “/run/x”, so a status path “/run/x/../y/status.json” becomes “/run/y/status.json” and is
    // refused.
    const std::filesystem::path folder = std::filesystem::absolute(jobPath, ec).lexically_normal().parent_path();
    if (ec || normal(job.statusPath) != normal(folder / "status.json") ||
        normal(job.controlPath) != normal(folder / "control"))
        return tr(
            "The job is refused: its status and control files must be “status.json” and “control” in the job "
            "file's own folder.",
            "Der Auftrag wird abgelehnt: Status- und Steuerdatei müssen „status.json“ und „control“ im Ordner "
            "der Auftragsdatei sein.");
    struct stat st {};
    // lstat does not follow a link in the last component, so a link fails the directory test. The
    // mask 07777 includes the setuid, setgid and sticky bits, so mode 02700 is refused as well.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != user.uid ||
        (st.st_mode & 07777) != 0700)
        return tr(
            "The job is refused: its folder must be a real folder (no link) of the user who started the "
            "benchmark (uid " +
                std::to_string(user.uid) + ") that only this user may enter (mode 0700).",
            "Der Auftrag wird abgelehnt: Sein Ordner muss ein echter Ordner (keine Verknüpfung) des Benutzers "
            "sein, der den Benchmark gestartet hat (uid " +
                std::to_string(user.uid) + "), und nur ihm zugänglich (Modus 0700).");
    return std::nullopt;
}

namespace {

// The frame has already become `user`: a drive comes from the root
// opener, anything else is opened with the user's own rights.
BenchServices openThroughOpener(const BenchJob& job, platform::RootOpener& opener)
{
    BenchServices services = BenchServices::system();
    const std::string path = platform::linuxDevicePath(job.path);
    platform::UniqueFd target;
    int error = 0;
    // An empty result means the opener did not take the path as a block device; a device that
    // failed to open comes back with its error.
    if (std::optional<platform::RootOpener::Opened> drive = opener.openIfBlockDevice(path)) {
        target = std::move(drive->fd);
        error = drive->error;
    } else {
        target = platform::openForMeasuring(path.c_str());
        // errno has to be read before another call can overwrite it.
        error = target ? 0 : errno;
    }
    BenchTarget opened{nullptr, error};
    if (target)
        opened.io = uncachedBenchIo(std::move(target));
    // The path argument is ignored: each call returns the same opened target, or the same error
    // with a null io. The copy in the lambda shares ownership of the target.
    services.openRaw = [opened](const std::string&) { return opened; };
    return services;
}

int runBenchJob(const BenchJob& job, const std::string& jobPath, const helper::Launch& launch)
{
    BenchServices services = BenchServices::system();
    if (launch.opener) {
        // Comes before the opening, so a refused job never touches the drive.
        if (auto why = benchJobRefusal(job, jobPath, launch.user)) {
            std::fprintf(stderr, "%s\n", why->c_str());
            return 2;
        }
        services = openThroughOpener(job, *launch.opener);
    } else if (platform::runningAsRoot()) {
        // Root started it for root itself: nothing to give up, the same
        // rules for the job.
        if (auto why = benchJobRefusal(job, jobPath, launch.user)) {
            std::fprintf(stderr, "%s\n", why->c_str());
            return 2;
        }
    }
    BenchEngine engine(job, std::move(services));
    // run() returns true on failure, which becomes exit code 1.
    return engine.run() ? 1 : 0;
}

}  // namespace

helper::HelperMode benchHelperMode(const std::string& jobPath)
{
    // The path is captured by value because the runner may be called after the caller's string is
    // gone.
    return helper::modeFor(
        [](std::string_view bytes) { return decodeBenchJob(bytes); },
        [jobPath](const BenchJob& job, const helper::Launch& launch) { return runBenchJob(job, jobPath, launch); },
        "Halvora: Benchmark");
}

}  // namespace halvora::diagnostics
