/*
 * Runs an outside program through platform::runChild and hands back only its standard output, so a
 * failed start and a silent program look the same to the caller.
 */
#include "diagnostics/ToolRunner.h"

#include "platform/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace halvora::diagnostics {

std::string runTool(const std::string& path, const std::vector<std::string>& arguments, double timeLimit)
{
    if (path.empty())
        return {};
    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    // A bare name would be looked up on PATH; the callers mean a file.
    argv.push_back(path.find('/') == std::string::npos ? "./" + path : path);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    platform::ChildOptions options;
    // NaN or an infinite limit becomes the 1e12 ms ceiling, which keeps the integer cast defined;
    // 1.5 s gives 1500 ms.
    const double ms = std::isfinite(timeLimit) ? std::clamp(timeLimit * 1000.0, 0.0, 1e12) : 1e12;
    options.limit = std::chrono::milliseconds(static_cast<long long>(ms));
    options.killGrace = std::chrono::seconds(2);
    return platform::runChild(argv, options).out;
}

}  // namespace halvora::diagnostics
