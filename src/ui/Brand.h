#pragma once

#include <QColor>

namespace halvora::ui {

// The accent colour of the About window, the manual and the recovery and
// drive test screens, and of the logo.
inline constexpr float kBrandRed = 0.22f;
inline constexpr float kBrandGreen = 1.0f;
inline constexpr float kBrandBlue = 0.08f;

inline QColor brandColor()
{
    return QColor::fromRgbF(kBrandRed, kBrandGreen, kBrandBlue, 1.0f);
}

}  // namespace halvora::ui
