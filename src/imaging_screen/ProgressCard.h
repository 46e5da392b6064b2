#pragma once

#include "imaging_screen/SectionCard.h"

#include <array>

class QLabel;
class QProgressBar;

namespace halvora::app {
class FullDiskAccessHint;
}

namespace halvora::imaging_screen {

class FigureView;
class RescueViewModel;

// The progress card of the last status: the bar, the amount read, rate,
// elapsed and remaining time, the four whole-source figures and the
// engine's message with the Full Disk Access hint below it.
class ProgressCard : public SectionCard {
    Q_OBJECT
public:
    ProgressCard(RescueViewModel* model, QWidget* parent = nullptr);

    void refresh();

    QProgressBar* bar() const { return m_bar; }
    QLabel* amountLine() const { return m_amount; }
    QLabel* message() const { return m_message; }
    FigureView* figure(int index) const { return m_figures.at(index); }
    app::FullDiskAccessHint* fullDiskAccessHint() const { return m_hint; }

private:
    RescueViewModel* m_model;
    QProgressBar* m_bar;
    QLabel* m_amount;
    std::array<FigureView*, 7> m_figures{};
    QLabel* m_message;
    app::FullDiskAccessHint* m_hint;
};

}  // namespace halvora::imaging_screen
