// halvora-diagnose report DEVICE [--admin] [--json] [--german]
//
// Builds the drive report of one whole disk (a kernel name such as "sda" or
// "loop0") exactly as the drive test screen does, and prints it as the
// clipboard text, or with --json as one object.

#include "diagnostics/DriveReportBuilder.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

using halvora::diagnostics::DriveReport;
using halvora::diagnostics::InfoRow;
using nlohmann::json;

json rowsJson(const std::vector<InfoRow>& rows)
{
    json out = json::array();
    for (const InfoRow& row : rows)
        out.push_back({{"key", row.key}, {"value", row.value}, {"level", static_cast<int>(row.level)}});
    return out;
}

json reportJson(const DriveReport& report)
{
    json sections = json::array();
    for (const auto& section : report.sections)
        sections.push_back({{"title", section.title}, {"rows", rowsJson(section.rows)}});
    return {
        {"summary", rowsJson(report.summary)},
        {"sections", std::move(sections)},
        {"notes", report.notes},
        {"smartctlPath", report.smartctlPath ? json(*report.smartctlPath) : json()},
        {"smartValuesRead", report.smartValuesRead},
    };
}

int usage()
{
    std::cerr << "usage: halvora-diagnose report DEVICE [--admin] [--json] [--german]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2 || args[0] != "report")
        return usage();
    halvora::diagnostics::DriveReportRequest request;
    request.diskName = args[1];
    bool asJson = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--admin")
            request.admin = halvora::diagnostics::smartHelperReader(HALVORA_EXE);
        else if (args[i] == "--json")
            asJson = true;
        else if (args[i] == "--german")
            request.german = true;
        else
            return usage();
    }
    DriveReport report = halvora::diagnostics::buildDriveReport(request);
    if (asJson)
        std::cout << reportJson(report).dump(2) << "\n";
    else
        std::cout << halvora::diagnostics::reportText(report, request.german);
    std::cout.flush();
    return std::cout ? 0 : 1;
}
