#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::app {

// Which role this process takes, decided from the arguments alone.
struct EntryChoice {
    enum class Role { Window, ImagingHelper, BenchHelper, SmartReader };
    Role role = Role::Window;
    std::string jobPath;  // the helper roles' job file; the SMART reader's disk name

    bool operator==(const EntryChoice&) const = default;
};

// Scans over the whole list, "--helper" first: "--helper <path>" wins
// wherever it stands, then "--bench <path>", then "--smart <disk>", else the
// window. Only exact argument equality counts. `args` includes the program
// path first.
EntryChoice chooseRole(const std::vector<std::string_view>& args);

// The same for a process that a launcher raised to root (pkexec, sudo): a
// rule that names one of these modes may still pass whatever else the
// caller adds (sudo's "*" matches blanks inside one argument, pkexec's
// policy pins only the first). Only the exact vectors [exe, "--helper",
// job], [exe, "--bench", job] and [exe, "--smart", disk] count; anything
// else is none, and the window never starts.
std::optional<EntryChoice> chooseElevatedRole(const std::vector<std::string_view>& args);

// The one line an elevated process with any other arguments prints before
// it ends with 2.
std::string elevatedRefusal(bool german);

}  // namespace halvora::app
