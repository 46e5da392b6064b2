#pragma once

#include "platform/RootOpener.h"
#include "platform/UserId.h"

#include <functional>
#include <string>
#include <string_view>

namespace halvora::helper {

// What the frame hands to a mode's work.
struct Launch {
    // The user who started the helper: every file the work writes belongs to
    // them, and a job must name that same user.
    platform::UserId user;
    // Prints one line of the log on standard output, flushed at once. A
    // reader that went away makes it fail silently, never end the run.
    std::function<void(const std::string&)> log;
    // Opens drives for the work, which runs as `user` by then, when the
    // helper was started as root for another user; null otherwise (the
    // work then runs with the rights it was started with).
    platform::RootOpener* opener = nullptr;
};

// One mode of a root helper (`--helper`, `--bench`, …): how its job file
// becomes work, and that work. The frame owns everything around it.
struct HelperMode {
    using Work = std::function<int(const Launch&)>;
    // The work the job file's bytes ask for, or an empty function when they
    // are no valid job.
    std::function<Work(std::string_view bytes)> decode;
    // Shown by the desktop while the machine is kept awake for the work.
    std::string sleepReason;
};

// A mode from a job decoder (bytes → std::optional<Job>) and a run function
// (const Job&, const Launch&) → exit code.
template <typename Decode, typename Run> HelperMode modeFor(Decode decode, Run run, std::string sleepReason)
{
    HelperMode mode;
    mode.decode = [decode, run](std::string_view bytes) -> HelperMode::Work {
        auto job = decode(bytes);
        if (!job)
            return {};
        return [run, job = std::move(*job)](const Launch& launch) { return run(job, launch); };
    };
    mode.sleepReason = std::move(sleepReason);
    return mode;
}

// Runs a helper process to its end. It looks the job file up once (a
// regular file, no link) and takes everything from that node: started as
// root, the launching user (the launchers' variables, else the node's
// owner; a variable naming a uid without an account ends with 2), and,
// after it has forked the drive opener and dropped to that user for good
// (see platform/RootOpener.h and platform/DropToUser.h), the job's bytes,
// read with the user's own rights like everything after. A job that is no
// regular file of at most 1 MiB (never a FIFO that could hang) ends with 2
// and "Auftrag nicht lesbar: <path>" on standard error. It makes SIGINT and
// SIGTERM set the stop flag and SIGPIPE
// harmless; prints log lines with their control characters escaped, so a
// path from a job can neither forge a line nor steer a terminal;
// keeps the machine awake while the work runs; and ends the process with
// the work's exit code. It never returns, and it never waits for a thread
// the work left behind (one may hang in a read of a dying drive).
// A log line with every control character (C0, DEL and C1) written as
// "\xNN" or "\u00NN"; all other text, UTF-8 included, as it stands.
std::string escapeControls(const std::string& line);

[[noreturn]] void runHelper(const std::string& jobPath, const HelperMode& mode);

}  // namespace halvora::helper
