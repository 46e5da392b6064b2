/*
 * Lets callers create the screen without knowing its concrete view class.
 */
#include "imaging_screen/ImagingScreen.h"

#include "imaging_screen/ImagingView.h"

namespace halvora::imaging_screen {

QWidget* makeImagingScreen(QWidget* parent)
{
    return new ImagingView(parent);
}

}  // namespace halvora::imaging_screen
