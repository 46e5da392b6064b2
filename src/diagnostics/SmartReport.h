#pragma once

#include "diagnostics/DriveReport.h"
#include "diagnostics/ReportCount.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace halvora::diagnostics {

// Evaluates smartctl's JSON answer into the report: sets smartValuesRead,
// appends "Device (smartctl)", "Health and wear", "SMART attributes (SATA)"
// and "NVMe error log" (each only with rows) and sets the summary. The labels
// are fixed: the drive test screen finds rows by parts of them.
void applySmartctl(const nlohmann::json& answer, DriveReport& report, bool german);

// Keys left out of "Device (smartctl)" at every depth: what other sections
// show or what tells the user nothing.
const std::set<std::string>& deviceSectionSkipKeys();

// Level rules, by the thresholds the health page explains.
Level temperatureLevel(const ReportCount& celsius);  // < 70 good, 70–79 attention, ≥ 80 critical
Level spareLevel(const ReportCount& percent);        // ≥ 31 good, 11–30 attention, ≤ 10 critical
Level wearLevel(const ReportCount& percentUsed);     // < 80 good, 80–99 attention, ≥ 100 critical
Level redUnlessZero(const ReportCount& n);           // 0 good, else critical
Level orangeUnlessZero(const ReportCount& n);        // 0 good, else attention
Level orangeAbove100(const ReportCount& n);          // > 100 attention, else neutral
// A SATA attribute: critical when the threshold is set and the value has
// fallen to it; neutral otherwise.
Level ataAttributeLevel(std::uint64_t value, std::uint64_t threshold);

// "47 h (1 days)" / "47 h (1 Tage)": hours with whole days.
std::string hoursText(const ReportCount& hours, bool german);
// "<bytes> (<n> units)": NVMe data units of 512,000 bytes, the product
// computed in 128 bits and limited for the byte-count formatter.
std::string dataUnitsText(const ReportCount& units, bool german);
std::string numberWithSuffix(const ReportCount& n, const std::string& suffix);

// True when a row's key is the power-on hours label of the language.
bool hasPowerOnHoursRow(const std::vector<InfoRow>& rows, bool german);

}  // namespace halvora::diagnostics
