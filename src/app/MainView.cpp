/*
 * Lays out the main window's content: a tab picker above stacked screens, covered by a splash
 * until a click or a delay removes it. A pick goes from m_picker through setTab() to applyTab(),
 * which brings the picker, the screens and the stack in line with m_tab. relabel() renews the tab
 * names when the language changes.
 */
#include "app/MainView.h"

#include "app/SplashView.h"
#include "imaging_screen/ImagingScreen.h"
#include "recovery_screen/RecoveryScreen.h"
#include "test_screen/TestScreen.h"
#include "test_screen/TestView.h"
#include "ui/Brand.h"
#include "ui/LangStore.h"
#include "ui/SegmentedPicker.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace halvora::app {

namespace {

constexpr int kSplashDelayMs = 2200;
constexpr int kFadeAfterClickMs = 400;
constexpr int kFadeAfterDelayMs = 500;

}  // namespace

MainView::MainView(QWidget* parent)
    : QWidget(parent),
      m_picker(new ui::SegmentedPicker({kImagingTab, kRecoveryTab, kTestTab}, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_picker->setFixedWidth(620);
    column->addSpacing(8);
    column->addWidget(m_picker, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    column->addWidget(buildScreens(), 1);

    connect(m_picker, &ui::SegmentedPicker::chosen, this, &MainView::setTab);
    connect(&ui::LangStore::shared(), &ui::LangStore::codeChanged, this, &MainView::relabel);
    // The language signal reports changes only, so the first labels are set by hand, as is the
    // first tab state.
    relabel();
    applyTab();

    m_splash = new SplashView(QColor::fromRgbF(0.23f, 0.24f, 0.26f), QColor::fromRgbF(0.12f, 0.125f, 0.14f), this);
    // The splash is not in the column layout; it lies over the picker and the screens only because
    // it is on top of its siblings.
    m_splash->raise();
    connect(m_splash, &SplashView::clicked, this, [this] { hideSplash(kFadeAfterClickMs); });
    // The delay counts from the splash's firstShown signal, not from construction. After an
    // earlier click the timer still fires, but hideSplash() then returns at once.
    connect(m_splash, &SplashView::firstShown, this,
            [this] { QTimer::singleShot(kSplashDelayMs, this, [this] { hideSplash(kFadeAfterDelayMs); }); });
}

// All three screens are children from the first frame, stacked on top of
// each other: each appears when the window opens and the stack is as large
// as the largest of them. Only the current one is on top and takes input.
QWidget* MainView::buildScreens()
{
    auto* holder = new QWidget(this);
    m_stack = new QStackedLayout(holder);
    m_stack->setStackingMode(QStackedLayout::StackAll);
    m_screens[kImagingTab] = imaging_screen::makeImagingScreen(holder);
    m_screens[kTestTab] = test_screen::makeTestScreen(ui::brandColor(), test_screen::TileColumns{}, holder);
    m_screens[kRecoveryTab] = recovery_screen::makeRecoveryScreen(ui::brandColor(), holder);
    for (int tab : {kImagingTab, kTestTab, kRecoveryTab}) {
        // Opaque, so the screens below never shine through.
        m_screens[tab]->setAutoFillBackground(true);
        m_stack->addWidget(m_screens[tab]);
    }
    return holder;
}

void MainView::setTab(int tab)
{
    // Dropping unknown tags keeps m_tab a valid key; otherwise m_screens[m_tab] in applyTab()
    // would add an empty entry and make it the current screen.
    if (!m_screens.contains(tab))
        return;
    // Compared before m_tab is overwritten: choosing the current tab again reapplies the state but
    // emits no signal.
    const bool changed = tab != m_tab;
    m_tab = tab;
    applyTab();
    if (changed)
        emit tabChanged(tab);
}

void MainView::applyTab()
{
    m_picker->setCurrentTag(m_tab);
    for (auto& [tab, screen] : m_screens) {
        const bool shown = tab == m_tab;
        // Disabling keeps keyboard focus out of a hidden screen; each child's
        // own enabled state comes back unchanged when the screen is shown.
        screen->setEnabled(shown);
        // In StackAll mode the other screens stay visible to Qt, so it is the disabled state and
        // this attribute, not hiding, that keep input on the current one.
        screen->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    }
    m_stack->setCurrentWidget(m_screens[m_tab]);
}

void MainView::relabel()
{
    const bool de = ui::isGerman();
    // The labels must stand in the order of the tags given to the picker in the constructor:
    // imaging, recovery, test.
    m_picker->setLabels(
        {de ? QStringLiteral("Abbild erstellen") : QStringLiteral("Create image"),
         de ? QStringLiteral("Wiederherstellen") : QStringLiteral("Recovery"),
         de ? QStringLiteral("Test: SMART und Benchmark") : QStringLiteral("Test: SMART and benchmark")});
}

void MainView::hideSplash(int fadeMs)
{
    // Click and timer can both get here; the first clears m_showSplash, so only one fade starts.
    if (!m_showSplash || !m_splash)
        return;
    m_showSplash = false;
    auto* effect = new QGraphicsOpacityEffect(m_splash);
    m_splash->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", m_splash);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(fadeMs);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    // The splash owns the effect and the animation, so deleting it frees all three. The deletion
    // is deferred because the animation is still emitting its signal at this point and would
    // otherwise be destroyed in the middle of it.
    connect(fade, &QPropertyAnimation::finished, m_splash, &QObject::deleteLater);
    fade->start();
}

void MainView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout sizes the splash, so without this a resize before the end of the fade would
    // uncover the screens at the edges.
    if (m_splash)
        m_splash->setGeometry(rect());
}

}  // namespace halvora::app
