#pragma once

#include "diagnostics/Smartctl.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace halvora::diagnostics {

// The administrator reading of smartctl: the window starts
// `halvora --smart <disk>` with administrator rights and reads the answer
// from its standard output. No shell and no file are involved.

// The mode's own work, run as root: for a whole disk listed in
// <sysfs>/block (no path, no partition), the device-type tries with the
// smartctl found, by absolute path; the output of the first try that holds
// SMART values. None for any other name, without smartctl, or when no try
// answered with SMART values. All tries together end within `budget`, so the
// window's own limit is never what ends them.
std::optional<std::string> smartHelperAnswer(const std::string& diskName,
                                             const std::filesystem::path& sysfsRoot = "/sys",
                                             const std::vector<std::string>& places = defaultSmartctlPlaces(),
                                             std::chrono::milliseconds budget = std::chrono::seconds(170));

// Reads smartctl's answer with administrator rights for one disk: the text
// that the mode printed, or none when the route gave nothing (prompt
// dismissed, not authorised, no answer, time limit).
using AdminSmartReader = std::function<std::optional<std::string>(const std::string& diskName)>;

// A reader that starts `<executable> --smart <disk>` directly when already
// root, else through pkexec with an argument vector; limit 180 s.
AdminSmartReader smartHelperReader(std::string executable);

}  // namespace halvora::diagnostics
