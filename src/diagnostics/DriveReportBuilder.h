#pragma once

#include "diagnostics/DriveReport.h"
#include "diagnostics/SmartHelper.h"
#include "diagnostics/Smartctl.h"

#include <filesystem>
#include <string>
#include <vector>

namespace halvora::diagnostics {

struct DriveReportRequest {
    std::string diskName{};  // kernel name of a whole disk: "sda", "nvme0n1", "loop0"
    bool german = false;
    // Set: smartctl is read with administrator rights through this reader
    // (called only when smartctl is installed). Empty: as the user.
    AdminSmartReader admin{};
    std::filesystem::path sysfsRoot = "/sys";
    std::vector<std::string> smartctlPlaces = defaultSmartctlPlaces();
};

// Builds the report of one whole drive from smartctl, lsblk and sysfs, one
// source after another. Blocks for as long as the programs run (user mode at
// worst six smartctl tries of 45 s each; administrator mode 180 s), so call
// it on a background thread. Shares no state; never reads the drive itself.
DriveReport buildDriveReport(const DriveReportRequest& request);

// The summary used when smartctl gave none: the model, capacity and
// connection rows of the first section, in their order there.
std::vector<InfoRow> fallbackSummary(const std::vector<InfoSection>& sections, bool german);

}  // namespace halvora::diagnostics
