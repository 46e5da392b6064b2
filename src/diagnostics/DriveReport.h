#pragma once

#include "diagnostics/InfoSection.h"

#include <optional>
#include <string>
#include <vector>

namespace halvora::diagnostics {

// The report of one whole drive, built afresh on every request and handed
// over by value. It is never stored and never read back.
struct DriveReport {
    // Key rows shown first; from smartctl, else copied from the first section.
    std::vector<InfoRow> summary;
    // smartctl's sections first, then "Drive (Linux)", then the NVMe
    // controller and the USB connection, each only when present.
    std::vector<InfoSection> sections;
    // Where smartctl was found; none when it is not installed.
    std::optional<std::string> smartctlPath;
    // True once a smartctl answer with SMART values was evaluated.
    bool smartValuesRead = false;
    // Hints for the user, in the order added.
    std::vector<std::string> notes;
};

// The report as plain text for the clipboard: "Key values" with the summary,
// then each section's title and rows ("  key: value"), each block followed by
// an empty line. Levels, notes and the smartctl facts are not part of it.
std::string reportText(const DriveReport& report, bool german);

}  // namespace halvora::diagnostics
