/*
 * Creates the drive test screen as a TestView, so callers need only QWidget.
 */
#include "test_screen/TestScreen.h"

#include "test_screen/TestView.h"

namespace halvora::test_screen {

QWidget* makeTestScreen(const QColor& brand, const TileColumns& tileColumns, QWidget* parent)
{
    return new TestView(brand, tileColumns, parent);
}

}  // namespace halvora::test_screen
