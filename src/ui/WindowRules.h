#pragma once

#include <QSize>

class QApplication;
class QMessageBox;
class QWidget;

namespace halvora::ui {

// The smallest screen every window must fit: a 1366×768 laptop with a
// 60-pixel panel.
inline constexpr QSize kSmallScreen{1366, 768 - 60};
// What the window manager's title bar and frame take around a window.
inline constexpr QSize kWindowFrame{8, 38};

// True when a window whose content needs `minimum` fits kSmallScreen with
// its title bar and frame.
bool fitsSmallScreen(QSize minimum);

// `preferred`, grown to `minimum`, but never larger than the screen the
// window opens on (its free area without panels): the default size where
// the screen is large enough.
QSize initialWindowSize(QSize preferred, QSize minimum, const QWidget* window);

// Moves `child` so that it opens centred over `parent` (kept on the
// parent's screen).
void centreOnParent(QWidget* child, const QWidget* parent);

// Makes an alert look like the desktop's own: the style's standard icon for
// `icon`, a dialog's title bar without minimise and maximise buttons.
void dressAlert(QMessageBox& box, int icon);

// Application-wide: a combo box, spin box or slider changes its value by
// the mouse wheel only while it has keyboard focus; otherwise the wheel
// scrolls what holds it. Installed once on the application.
void installWheelGuard(QApplication& app);

}  // namespace halvora::ui
