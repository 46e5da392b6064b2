#pragma once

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

}  // namespace halvora::app
