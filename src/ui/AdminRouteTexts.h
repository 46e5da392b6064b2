#pragma once

#include "platform/AdminRoute.h"

#include <QString>

namespace halvora::ui {

// What the window says when the administrator route failed, and what to
// do instead: start the helper from a terminal with sudo. `said` is what
// pkexec wrote (shown for a failure we do not know). Empty for
// PromptFailure::None.
QString promptFailureText(platform::PromptFailure failure, const QString& said, bool german);

}  // namespace halvora::ui
