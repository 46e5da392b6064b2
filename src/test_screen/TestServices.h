#pragma once

#include "diagnostics/DriveReport.h"
#include "diagnostics/DriveReportBuilder.h"
#include "ui/SourceItem.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace halvora::test_screen {

// What the drive test model asks of the system, so a test can hand in its
// own drive list, report builder, folder chooser and clipboard. The list and
// the report are called on a background thread and must not capture the
// model; the rest runs on the main thread.
struct TestServices {
    std::function<std::vector<ui::SourceItem>()> listSources;
    // Blocks while smartctl and lsblk run.
    std::function<diagnostics::DriveReport(const diagnostics::DriveReportRequest&)> buildReport;
    // The reader of the administrator route; made on the main thread.
    std::function<diagnostics::AdminSmartReader()> adminReader;
    // A modal folder chooser with its button text and message; none when
    // the user cancels.
    std::function<std::optional<QString>(const QString& button, const QString& message)> chooseFolder;
    std::function<void(const QString&)> setClipboard;
    // The program the administrator route starts with --bench.
    std::function<QString()> executablePath;
    // The longest a raw-drive run may take, prompt included: then it is
    // asked to stop, and watched no longer once the grace has passed too.
    int rawRunLimitSeconds = 7200;
    int stopGraceSeconds = 30;

    // The real facilities: lsblk, smartctl, QFileDialog, QClipboard.
    static TestServices system();
};

}  // namespace halvora::test_screen
