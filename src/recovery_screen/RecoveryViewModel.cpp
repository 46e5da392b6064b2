#include "recovery_screen/RecoveryViewModel.h"

namespace halvora::recovery_screen {

RecoveryViewModel::RecoveryViewModel(QObject* parent) : QObject(parent) {}

}  // namespace halvora::recovery_screen
