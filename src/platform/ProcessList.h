#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace halvora::platform {

// "/bin/ps -axww -o pid=,command=": one line per process, its id and full
// command line. None when ps cannot be started. Blocks.
std::optional<std::string> processList();

// "/bin/ps -o stat= -p <pid>", trimmed: the state letters of one process,
// empty when there is no such process or ps cannot run. Linux marks an
// uninterruptible wait (a drive access the kernel does not return from) with
// "D"; it is given as "U", the letter the status column knows. Blocks.
std::string processState(std::int32_t pid);

// The letters of `ps -o stat=` with a leading "D" given as "U".
std::string portableProcessState(std::string letters);

// True only when the process surely no longer exists (kill(pid, 0) fails
// with ESRCH); a process of another user (EPERM) still exists.
bool processGone(std::int32_t pid);

}  // namespace halvora::platform
