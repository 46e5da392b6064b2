#include "diagnostics/DriveReport.h"

namespace halvora::diagnostics {

namespace {

void appendRows(std::string& text, const std::vector<InfoRow>& rows)
{
    for (const InfoRow& row : rows)
        text += "  " + row.key + ": " + row.value + "\n";
}

}  // namespace

std::string reportText(const DriveReport& report, bool german)
{
    // Every block ends with an empty line; joining the lines with line feeds
    // leaves exactly one line feed after the last row.
    std::string text;
    if (!report.summary.empty()) {
        text += german ? "Wichtigste Werte\n" : "Key values\n";
        appendRows(text, report.summary);
        text += "\n";
    }
    for (const InfoSection& section : report.sections) {
        text += section.title + "\n";
        appendRows(text, section.rows);
        text += "\n";
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

}  // namespace halvora::diagnostics
