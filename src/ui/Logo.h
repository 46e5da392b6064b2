#pragma once

#include <QPixmap>

namespace halvora::ui {

// The application logo ("Logo"), drawn from its vector artwork at
// `logicalSize` points for a screen with `devicePixelRatio`, so it stays
// sharp at every size.
QPixmap logoPixmap(int logicalSize, qreal devicePixelRatio = 1.0);

}  // namespace halvora::ui
