#pragma once

class QColor;
class QWidget;

namespace halvora::recovery_screen {

// Builds the recovery screen with its view model; the main window keeps the
// returned widget for its whole life.
QWidget* makeRecoveryScreen(const QColor& brand, QWidget* parent);

}  // namespace halvora::recovery_screen
