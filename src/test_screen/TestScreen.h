#pragma once

class QColor;
class QWidget;

namespace halvora::test_screen {

struct TileColumns;

// Builds the drive test screen with its view model; the main window keeps
// the returned widget for its whole life.
QWidget* makeTestScreen(const QColor& brand, const TileColumns& tileColumns, QWidget* parent);

}  // namespace halvora::test_screen
