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

// `mode` is "--helper", "--smart" or "--bench".
HelperLaunch helperLaunch(const std::string& executable, const std::string& mode, const std::string& jobPath,
                          bool asRoot);
// The same for the window's own executable, named as adminExecutable says,
// as root or not as the process runs.
HelperLaunch helperLaunch(const std::string& executable, const std::string& mode, const std::string& jobPath);

// The executable where `cmake --install` puts it; the installed polkit
// actions name exactly this path and one mode each.
std::string installedExecutable();
// The path the administrator route gives pkexec for the running executable:
// the installed path when `running` is that very file under any spelling (a
// link, "..", another mount of it), so pkexec matches our action and shows
// its prompt; otherwise `running` unchanged (a build tree: pkexec's generic
// prompt).
std::string adminExecutable(const std::string& running, const std::string& installed = installedExecutable());

// pkexec's exit status when the user dismissed the password prompt.
constexpr int kPromptDismissedExit = 126;
bool promptDismissed(const HelperLaunch& launch, int exitCode);

// How the way through pkexec failed. pkexec ends with 126 when the prompt
// was dismissed and with 127 for every other refusal, telling which on
// standard error; any other status is the helper's own.
enum class PromptFailure {
    None,           // the helper ran (or no prompt was involved)
    Missing,        // pkexec is not installed
    NoAgent,        // no polkit daemon or authentication agent answers
    NotAuthorized,  // polkit refused this user
    Dismissed,      // the user cancelled the prompt
    Other,          // pkexec refused for another reason (its text says why)
};
PromptFailure promptFailure(bool throughPrompt, int exitCode, std::string_view errorText);

// POSIX single quoting: 'it'\''s' — the shell sees the text unchanged.
std::string shellQuote(std::string_view text);

// The command a user pastes into a terminal to start the helper by hand.
std::string sudoCommand(const std::string& executable, const std::string& mode, const std::string& jobPath);

}  // namespace halvora::platform
