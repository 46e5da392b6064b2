#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace halvora::app {

// Which role this process takes, decided from the arguments alone.
struct EntryChoice {
    enum class Role { Window, ImagingHelper, BenchHelper };
    Role role = Role::Window;
    std::string jobPath;  // set for the helper roles

    bool operator==(const EntryChoice&) const = default;
};

// Two scans over the whole list, "--helper" first: "--helper <path>" wins
// wherever it stands, then "--bench <path>", else the window. Only exact
// argument equality counts. `args` includes the program path first.
EntryChoice chooseRole(const std::vector<std::string_view>& args);

}  // namespace halvora::app
