#pragma once

#include <string>
#include <vector>

namespace halvora::diagnostics {

// Runs the program at `path` with `arguments` (an argument vector, never a
// shell) and returns what it wrote on standard output; empty when it cannot
// be started. Standard input is /dev/null; standard error is drained and
// dropped, so a program that writes much there never stalls. At `timeLimit`
// seconds the program gets SIGTERM, and SIGKILL 2 s later if it still runs;
// what it wrote until then is returned. Blocks until the program has ended.
std::string runTool(const std::string& path, const std::vector<std::string>& arguments, double timeLimit);

}  // namespace halvora::diagnostics
