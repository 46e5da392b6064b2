#pragma once

class QWidget;

namespace halvora::imaging_screen {

// Builds the imaging screen with everything it owns (its view model
// included); the main window keeps the returned widget for its whole life.
QWidget* makeImagingScreen(QWidget* parent);

}  // namespace halvora::imaging_screen
