#pragma once

#include "platform/ChildProcess.h"

#include <chrono>
#include <string>
#include <vector>

namespace halvora::test {

using platform::ChildResult;
using platform::haveProgram;

// Runs a program for a test with a generous default time limit.
inline ChildResult runProcess(const std::vector<std::string>& argv,
                              std::chrono::milliseconds limit = std::chrono::seconds(120),
                              const std::vector<std::string>& extraEnv = {})
{
    platform::ChildOptions options;
    options.limit = limit;
    options.extraEnv = extraEnv;
    return platform::runChild(argv, options);
}

}  // namespace halvora::test
