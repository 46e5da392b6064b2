#pragma once

#include "app/SplashView.h"

#include <QPointer>
#include <QWidget>

#include <map>

class QStackedLayout;

namespace halvora::ui {
class SegmentedPicker;
}  // namespace halvora::ui

namespace halvora::app {

// The main window's content: the tab picker over the three screens, which
// all live as long as the view and keep working while hidden, and the
// start-up splash over everything.
class MainView : public QWidget {
    Q_OBJECT
public:
    // Tab values; the picker shows them in the order imaging, recovery, test.
    static constexpr int kImagingTab = 0;
    static constexpr int kTestTab = 1;
    static constexpr int kRecoveryTab = 2;

    explicit MainView(QWidget* parent = nullptr);

    int tab() const { return m_tab; }
    void setTab(int tab);
    bool showSplash() const { return m_showSplash; }
    // Fades the splash out over `fadeMs`; nothing when it is already going.
    void hideSplash(int fadeMs);

    ui::SegmentedPicker* picker() const { return m_picker; }
    QWidget* screen(int tab) const { return m_screens.at(tab); }
    SplashView* splash() const { return m_splash; }

signals:
    void tabChanged(int tab);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildScreens();
    void relabel();
    void applyTab();

    int m_tab = kImagingTab;
    bool m_showSplash = true;
    ui::SegmentedPicker* m_picker;
    QStackedLayout* m_stack = nullptr;
    std::map<int, QWidget*> m_screens;
    QPointer<SplashView> m_splash;
};

}  // namespace halvora::app
