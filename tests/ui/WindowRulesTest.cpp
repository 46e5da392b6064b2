#include "ui/WindowRules.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace halvora::ui {
namespace {

// One notch of the wheel towards the user, over the middle of `widget`.
// True when the widget left the event to what holds it: the application
// then hands a wheel from the window system on to the parents, up to the
// scroll area. (A test cannot send a window-system event itself.)
bool turnWheel(QWidget* widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    return !wheel.isAccepted();
}

TEST(WindowRules, TheWheelChangesAValueOnlyWithKeyboardFocus)
{
    installWheelGuard(*qApp);
    QWidget window;
    auto* outer = new QVBoxLayout(&window);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* combo = new QComboBox;
    combo->addItems({"1 MiB", "2 MiB", "4 MiB", "16 MiB"});
    combo->setCurrentIndex(1);
    auto* spin = new QSpinBox;
    spin->setRange(0, 100);
    spin->setValue(50);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(50);
    auto* focusTaker = new QSpinBox;
    column->addWidget(focusTaker);
    for (QWidget* w : {static_cast<QWidget*>(combo), static_cast<QWidget*>(spin), static_cast<QWidget*>(slider)}) {
        column->addWidget(w);
        column->addSpacing(400);  // room to scroll
    }
    auto* area = new QScrollArea;
    area->setWidget(content);
    area->setWidgetResizable(true);
    outer->addWidget(area);
    window.resize(300, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Row {
        const char* name;
        QWidget* control;
        std::function<int()> value;
    };
    const Row rows[] = {
        {"combo box", combo, [combo] { return combo->currentIndex(); }},
        {"spin box", spin, [spin] { return spin->value(); }},
        {"slider", slider, [slider] { return slider->value(); }},
    };
    for (const Row& row : rows) {
        area->ensureWidgetVisible(row.control);
        focusTaker->setFocus();
        const int before = row.value();
        EXPECT_TRUE(turnWheel(row.control)) << row.name << ": the wheel goes on to the column";
        EXPECT_EQ(row.value(), before) << row.name << " changed without focus";
        EXPECT_FALSE(row.control->hasFocus()) << row.name << " took focus from the wheel";
        EXPECT_NE(row.control->focusPolicy(), Qt::WheelFocus) << row.name;

        row.control->setFocus();
        ASSERT_TRUE(row.control->hasFocus()) << row.name;
        EXPECT_FALSE(turnWheel(row.control)) << row.name;
        EXPECT_NE(row.value(), before) << row.name << " with focus follows the wheel";
    }
}

// A wheel from the window system hands focus to the control under the
// pointer whose focus policy takes wheel focus, before any filter of that
// control sees the wheel (a test cannot send such a wheel itself). So no value
// control may take wheel focus from the moment it is shown; a click and the
// Tab key still give it focus.
TEST(WindowRules, NoValueControlTakesFocusFromTheWheelOnceShown)
{
    installWheelGuard(*qApp);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* combo = new QComboBox;
    auto* editableCombo = new QComboBox;
    editableCombo->setEditable(true);
    auto* spin = new QSpinBox;
    auto* doubleSpin = new QDoubleSpinBox;
    auto* slider = new QSlider(Qt::Horizontal);
    const std::pair<const char*, QWidget*> rows[] = {
        {"combo box", combo}, {"editable combo box", editableCombo},
        {"spin box", spin},   {"double spin box", doubleSpin},
        {"slider", slider},
    };
    for (const auto& [name, control] : rows)
        column->addWidget(control);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const auto& [name, control] : rows) {
        for (QWidget* w = control; w; w = w->focusProxy()) {
            EXPECT_NE(w->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus) << name << " takes focus from a wheel";
            EXPECT_EQ(w->focusPolicy() & Qt::StrongFocus, Qt::StrongFocus) << name << " lost click or Tab focus";
            if (w->focusProxy() == w)
                break;
        }
    }
    // A scroll bar is left as it is: the wheel is what it is for.
    QScrollArea area;
    const Qt::FocusPolicy barPolicy = QScrollBar(Qt::Vertical).focusPolicy();
    area.show();
    EXPECT_EQ(area.verticalScrollBar()->focusPolicy(), barPolicy);
}

TEST(WindowRules, AScrollBarStillScrollsByTheWheel)
{
    installWheelGuard(*qApp);
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 100);
    bar.resize(20, 200);
    bar.show();
    EXPECT_FALSE(turnWheel(&bar));
    EXPECT_GT(bar.value(), 0);
}

TEST(WindowRules, SizesFitASmallLaptopScreenWithAPanel)
{
    struct Row {
        QSize minimum;
        bool fits;
    } rows[] = {
        {{1100, 660}, true}, {{1358, 670}, true}, {{1359, 670}, false}, {{1100, 671}, false}, {{1100, 765}, false}};
    for (const Row& row : rows)
        EXPECT_EQ(fitsSmallScreen(row.minimum), row.fits) << row.minimum.width() << "x" << row.minimum.height();

    // The default size where the screen has room; never below the minimum.
    QWidget window;
    const QSize room = window.screen()->availableGeometry().size() - kWindowFrame;
    EXPECT_EQ(initialWindowSize({400, 300}, {200, 100}, &window), QSize(400, 300));
    EXPECT_EQ(initialWindowSize({100, 50}, {200, 100}, &window), QSize(200, 100));
    EXPECT_EQ(initialWindowSize(room + QSize(500, 500), {200, 100}, &window), room);
}

TEST(WindowRules, ChildWindowsOpenCentredAndAlertsLookLikeTheDesktopsOwn)
{
    QWidget parent;
    parent.setGeometry(100, 100, 800, 600);
    parent.show();
    QWidget child;
    child.resize(200, 100);
    centreOnParent(&child, &parent);
    const QPoint centre = parent.frameGeometry().center();
    EXPECT_LE(std::abs(child.x() + child.width() / 2 - centre.x()), 2);
    EXPECT_LE(std::abs(child.y() + child.height() / 2 - centre.y()), 2);

    QMessageBox box;
    dressAlert(box, QMessageBox::Warning);
    EXPECT_EQ(box.icon(), QMessageBox::Warning);
    EXPECT_FALSE(box.iconPixmap().isNull()) << "the style's standard icon";
    const Qt::WindowFlags flags = box.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

}  // namespace
}  // namespace halvora::ui
