#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace halvora::platform {

struct ChildResult {
    bool started = false;    // false: the program could not be started (see startError)
    std::string startError;  // strerror text of the failed start
    int exitCode = -1;       // exit status, -1 when it did not exit normally
    int signal = 0;          // terminating signal, 0 when it exited
    bool timedOut = false;   // killed after the time limit
    std::string out;
    std::string err;
};

struct ChildOptions {
    // Killed (SIGTERM, then SIGKILL `killGrace` later) when still running
    // after this long, also when it has closed its output and runs on; none
    // waits without limit.
    std::optional<std::chrono::milliseconds> limit;
    std::chrono::milliseconds killGrace{1000};
    // Extra "NAME=value" entries added to the inherited environment.
    std::vector<std::string> extraEnv;
    // Bytes written to the child's standard input; without it, /dev/null.
    std::optional<std::string> input;
};

// Runs a program from an argument vector (never a shell string), looked up on
// PATH when argv[0] has no slash; standard input is /dev/null unless `input`
// is given. Both output pipes are drained together so a chatty child never
// blocks. Blocks the calling thread until the child ends. Signals go only to a
// child not reaped yet, so a reused process id is never hit.
ChildResult runChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// True when `name` (no slash) is an executable on PATH, or `name` with a
// slash is executable.
bool haveProgram(const std::string& name);

}  // namespace halvora::platform
