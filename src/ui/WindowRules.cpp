#include "ui/WindowRules.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace halvora::ui {

namespace {

// A wheel over a value control without focus goes to its parent instead:
// ignored and not delivered, so the scroll area around it scrolls.
class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        if (event->type() == QEvent::Polish) {
            // A wheel from the window system hands focus to a control that
            // takes wheel focus before any filter sees that wheel, and the
            // focused control then follows it. So the policy goes before the
            // control is first shown; a click and Tab still give focus.
            auto* widget = static_cast<QWidget*>(watched);
            if (valueControlOf(widget) == widget)
                dropWheelFocus(widget);
            return false;
        }
        if (event->type() != QEvent::Wheel)
            return false;
        QWidget* control = valueControlOf(static_cast<QWidget*>(watched));
        if (!control || control->hasFocus())
            return false;
        // A wheel must not hand out focus either: the next turn would then
        // change the value after all.
        dropWheelFocus(control);
        event->ignore();
        return true;
    }

private:
    // The control and the widget it hands its focus to (the line edit of a
    // spin box or an editable combo box).
    static void dropWheelFocus(QWidget* control)
    {
        for (QWidget* w : {control, control->focusProxy()}) {
            if (w && (w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
                w->setFocusPolicy(Qt::StrongFocus);
        }
    }

    // The combo box, spin box or slider `widget` is or belongs to (the line
    // edit inside a spin box, the list inside a combo box).
    static QWidget* valueControlOf(QWidget* widget)
    {
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            // A scroll bar is a slider too, but the wheel is what it is for.
            if (qobject_cast<QScrollBar*>(w))
                return nullptr;
            if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractSlider*>(w))
                return w;
            if (w->isWindow())
                break;
        }
        return nullptr;
    }
};

}  // namespace

bool fitsSmallScreen(QSize minimum)
{
    const QSize framed = minimum + kWindowFrame;
    return framed.width() <= kSmallScreen.width() && framed.height() <= kSmallScreen.height();
}

QSize initialWindowSize(QSize preferred, QSize minimum, const QWidget* window)
{
    QSize size = preferred.expandedTo(minimum);
    const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return size;
    const QSize room = screen->availableGeometry().size() - kWindowFrame;
    return size.boundedTo(room).expandedTo(minimum);
}

void centreOnParent(QWidget* child, const QWidget* parent)
{
    if (!child || !parent)
        return;
    // The size the child will open with, not the one before its layout ran.
    child->ensurePolished();
    if (child->layout())
        child->layout()->activate();
    const QRect frame = parent->frameGeometry();
    QRect placed(QPoint(0, 0), child->frameGeometry().size().expandedTo(child->size()));
    placed.moveCenter(frame.center());
    if (const QScreen* screen = parent->screen()) {
        const QRect room = screen->availableGeometry();
        placed.moveLeft(std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() - placed.width())));
        placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() - placed.height())));
    }
    child->move(placed.topLeft());
}

void dressAlert(QMessageBox& box, int icon)
{
    box.setIcon(static_cast<QMessageBox::Icon>(icon));
    box.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
}

void installWheelGuard(QApplication& app)
{
    static WheelGuard* guard = nullptr;
    if (guard && guard->parent() == &app)
        return;
    guard = new WheelGuard(&app);
    app.installEventFilter(guard);
}

}  // namespace halvora::ui
