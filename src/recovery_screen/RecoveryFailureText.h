#pragma once

#include "analysis/RecoveryFailure.h"

#include <QString>

namespace halvora::recovery_screen {

// Why a listed file was not written, as the recovery note says it: the
// place below the run folder in quotes, then the reason; empty for no
// failure.
QString recoveryFailureText(const analysis::RecoveryFailure& failure, bool german);

}  // namespace halvora::recovery_screen
