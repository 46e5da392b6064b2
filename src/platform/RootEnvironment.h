#pragma once

#include <string>
#include <vector>

namespace halvora::platform {

// The search path a root mode runs with, whatever it was started with.
inline constexpr const char* kRootModePath = "/usr/sbin:/usr/bin:/sbin:/bin";

// What a root mode keeps of `current` ("NAME=value" entries): the locale
// variables (LANG, LANGUAGE, LC_*) and the launchers' user ids (PKEXEC_UID,
// SUDO_UID, SUDO_GID), followed by the fixed PATH. A launcher that keeps the
// caller's environment would otherwise let them steer root: a library path,
// a system bus address that runs a program, a PATH with their own tools.
std::vector<std::string> confinedEnvironment(const std::vector<std::string>& current);

// Replaces this process's environment by confinedEnvironment() of it. Call
// before anything else runs, while the process has one thread.
void confineEnvironment();

}  // namespace halvora::platform
