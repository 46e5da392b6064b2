/*
 * Gathers one drive's report from smartctl and from the system's own sources, all into one
 * DriveReport passed by reference. The smartctl step runs first, in one of two modes, and either
 * evaluates an answer or leaves notes; a failure there does not end the build. The system sections
 * are then appended in any case, and the summary is filled from the sections if it is still empty.
 * The order of the calls sets the order of the sections.
 */
#include "diagnostics/DriveReportBuilder.h"

#include "diagnostics/Bilingual.h"
#include "diagnostics/SmartReport.h"
#include "diagnostics/SystemSections.h"
#include "platform/SysfsDrive.h"

#include <algorithm>

namespace halvora::diagnostics {

using nlohmann::json;

namespace {

void readAsUser(const std::string& smartctl, const DriveReportRequest& request, DriveReport& report)
{
    SmartctlRun run = runSmartctl(smartctl, request.diskName);
    // With an answer the run's notes are not passed on; without one they come first and the
    // general hint closes the list.
    if (run.answer) {
        applySmartctl(*run.answer, report, request.german);
        return;
    }
    report.notes.insert(report.notes.end(), run.notes.begin(), run.notes.end());
    report.notes.push_back(
        bilingual(request.german,
                  "smartctl could not read any values without administrator rights. Try \u201CRead with "
                  "administrator rights\u201D.",
                  "smartctl konnte ohne Administratorrechte keine Werte lesen. Mit \u201EMit "
                  "Administratorrechten lesen\u201C erneut versuchen."));
}

void readAsAdministrator(const DriveReportRequest& request, DriveReport& report)
{
    std::optional<std::string> text = request.admin(request.diskName);
    // Parsing with exceptions off turns broken text into a discarded value, and no text gives
    // null. Neither is an object, so the one test below catches both, along with valid JSON of
    // another kind such as a list.
    json answer = text ? json::parse(*text, nullptr, false) : json();
    if (answer.is_object()) {
        applySmartctl(answer, report, request.german);
        return;
    }
    // A dismissed prompt, a refusal, the time limit and an answer without
    // SMART values look alike from here: one note says it for all.
    report.notes.push_back(bilingual(request.german,
                                     "Even with administrator rights smartctl could not read any SMART values.",
                                     "Auch mit Administratorrechten konnte smartctl keine SMART-Werte lesen."));
}

void appendSystemSections(const DriveReportRequest& request, DriveReport& report)
{
    const bool de = request.german;
    json info = platform::driveInfoTree(request.diskName, platform::runLsblkInfo(request.diskName), request.sysfsRoot);
    for (InfoSection& section : diskutilSections(info, de))
        report.sections.push_back(std::move(section));
    // The same function serves the NVMe and the USB tree; it gives no section when it has nothing
    // for this disk, and none is added then.
    if (auto nvme =
            profilerSection(platform::nvmeTree(request.sysfsRoot),
                            bilingual(de, "NVMe controller (Linux)", "NVMe-Controller (Linux)"), request.diskName, de))
        report.sections.push_back(std::move(*nvme));
    if (auto usb =
            profilerSection(platform::usbTree(request.sysfsRoot),
                            bilingual(de, "USB connection (Linux)", "USB-Anschluss (Linux)"), request.diskName, de))
        report.sections.push_back(std::move(*usb));
}

}  // namespace

// Rows are found by their shown label, so these words must match those the first section uses, and
// `german` must be the flag it was built with; otherwise the summary stays empty. The rows are
// copied and stay in their section too.
std::vector<InfoRow> fallbackSummary(const std::vector<InfoSection>& sections, bool german)
{
    std::vector<InfoRow> summary;
    if (sections.empty())
        return summary;
    const std::string labels[] = {bilingual(german, "Model", "Modell"), bilingual(german, "Capacity", "Kapazität"),
                                  bilingual(german, "Connection / protocol", "Anschluss / Protokoll")};
    for (const InfoRow& row : sections.front().rows)
        if (std::find(std::begin(labels), std::end(labels), row.key) != std::end(labels))
            summary.push_back(row);
    return summary;
}

DriveReport buildDriveReport(const DriveReportRequest& request)
{
    DriveReport report;
    report.smartctlPath = findSmartctl(request.smartctlPlaces);
    if (report.smartctlPath) {
        // The modes exclude each other: when the administrator's read fails, there is no second
        // try as the user. Without smartctl neither runs and no note is added here.
        if (request.admin)
            readAsAdministrator(request, report);
        else
            readAsUser(*report.smartctlPath, request, report);
    }
    appendSystemSections(request, report);
    // Must follow appendSystemSections: without smartctl there is no section before it to copy
    // from. If smartctl left sections but no summary, the first of those is searched, not the
    // drive section.
    if (report.summary.empty())
        report.summary = fallbackSummary(report.sections, request.german);
    return report;
}

}  // namespace halvora::diagnostics
