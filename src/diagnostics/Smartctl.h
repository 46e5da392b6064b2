#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace halvora::diagnostics {

// Where smartctl is looked for, in this order.
std::vector<std::string> defaultSmartctlPlaces();

// The first of `places` that is a regular file the user may execute; none
// when no place has one. Looked up anew for every report.
std::optional<std::string> findSmartctl(const std::vector<std::string>& places = defaultSmartctlPlaces());

// The device types tried one after another: smartctl's own guess, NVMe, the
// three NVMe-to-USB bridges, then SAT (most SATA-to-USB bridges).
const std::vector<std::vector<std::string>>& smartctlDeviceTypes();

// True when the answer's top level holds one of the keys that carry SMART
// values, whatever their value.
bool hasSmartValues(const nlohmann::json& answer);

// What the device-type tries came to: the first answer with SMART values
// (then no notes), else smartctl's own distinct messages of all tries.
struct SmartctlRun {
    std::optional<nlohmann::json> answer;
    std::string answerText;  // the program's output that gave `answer`
    std::vector<std::string> notes;
};

// Runs `<smartctl> -a -j [device type] /dev/<disk>` for each device type in
// turn, each with a limit of 45 s, and stops at the first answer with SMART
// values. `budget` bounds all tries together: a try gets no more than what is
// left of it, and none is started once it is spent.
SmartctlRun runSmartctl(const std::string& smartctl, const std::string& diskName,
                        std::optional<std::chrono::milliseconds> budget = std::nullopt);

}  // namespace halvora::diagnostics
