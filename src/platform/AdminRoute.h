#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace halvora::platform {

// How the window starts a helper with administrator rights: directly when it
// already runs as root, otherwise through pkexec, which asks for the password
// and then replaces itself with the helper. Always an argument vector: no
// shell ever sees the paths.
struct HelperLaunch {
    std::vector<std::string> argv;
    bool throughPrompt = false;  // pkexec asks; its exit status 126 = dismissed
};

// `mode` is "--helper" or "--bench".
HelperLaunch helperLaunch(const std::string& executable, const std::string& mode, const std::string& jobPath,
                          bool asRoot);
HelperLaunch helperLaunch(const std::string& executable, const std::string& mode, const std::string& jobPath);

// pkexec's exit status when the user dismissed the password prompt.
constexpr int kPromptDismissedExit = 126;
bool promptDismissed(const HelperLaunch& launch, int exitCode);

// POSIX single quoting: 'it'\''s' — the shell sees the text unchanged.
std::string shellQuote(std::string_view text);

// The command a user pastes into a terminal to start the helper by hand.
std::string sudoCommand(const std::string& executable, const std::string& mode, const std::string& jobPath);

}  // namespace halvora::platform
