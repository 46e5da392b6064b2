/*
 * Asks ps for command lines and process states under a ten-second limit, and the kernel directly
 * whether a process is gone.
 */
#include "platform/ProcessList.h"

#include "platform/ChildProcess.h"

#include <signal.h>

#include <cerrno>

namespace halvora::platform {

namespace {

// ps reads /proc; a process stuck on a dying drive can make reading its
// command line hang.
ChildResult runPs(const std::vector<std::string>& argv)
{
    ChildOptions options;
    options.limit = std::chrono::seconds(10);
    return runChild(argv, options);
}

}  // namespace

std::optional<std::string> processList()
{
    ChildResult r = runPs({"/bin/ps", "-axww", "-o", "pid=,command="});
    if (!r.started || r.timedOut)
        return std::nullopt;
    return r.out;
}

std::string portableProcessState(std::string letters)
{
    const char* blanks = " \t\r\n";
    auto first = letters.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    // Trims both ends, then maps only the first letter: " Ds+\n" becomes "Us+".
    letters = letters.substr(first, letters.find_last_not_of(blanks) - first + 1);
    if (letters.front() == 'D')
        letters.front() = 'U';
    return letters;
}

std::string processState(std::int32_t pid)
{
    if (pid <= 0)
        return {};
    // For an unknown pid ps prints no line, which ends up as the empty state.
    ChildResult r = runPs({"/bin/ps", "-o", "stat=", "-p", std::to_string(pid)});
    if (!r.started || r.timedOut)
        return {};
    return portableProcessState(r.out);
}

bool processGone(std::int32_t pid)
{
    // kill() takes zero and negative numbers as process groups, so they would not answer for a
    // single process.
    if (pid <= 0)
        return false;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace halvora::platform
