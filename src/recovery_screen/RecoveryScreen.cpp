/*
 * Hides the concrete view class behind a plain QWidget, owned by the given parent.
 */
#include "recovery_screen/RecoveryScreen.h"

#include "recovery_screen/RecoveryView.h"

namespace halvora::recovery_screen {

QWidget* makeRecoveryScreen(const QColor& brand, QWidget* parent)
{
    return new RecoveryView(brand, parent);
}

}  // namespace halvora::recovery_screen
