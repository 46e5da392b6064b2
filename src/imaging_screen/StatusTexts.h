#pragma once

#include "imaging/RescueState.h"

#include <QString>

#include <string_view>

namespace halvora::imaging_screen {

// "Running" / "Läuft", "Stopped (resumable)" / "Gestoppt (fortsetzbar)" ...
QString stateTitle(imaging::RescueState state, bool german);
// "Pass 1 · Copying" ... for "copy" to "retry"; "Completed" for any other
// phase text, "done" included.
QString phaseTitle(std::string_view phase, bool german);
// What the helper's `ps` state letters mean, by their first letter. Linux
// prints "D" for the uninterruptible wait that other systems print as "U";
// both read as a drive access.
QString processStateText(const QString& procStat, bool german);
// True when the state letters show the helper stuck inside a drive access.
bool inDriveAccess(const QString& procStat);

}  // namespace halvora::imaging_screen
