#pragma once

#include "ui/Card.h"

#include <array>

class QLabel;
class QProgressBar;

namespace halvora::ui {
class FigureView;
class FullDiskAccessHint;
}  // namespace halvora::ui

namespace halvora::imaging_screen {

class RescueViewModel;

// The progress card of the last status: the bar, the amount read, rate,
// elapsed and remaining time, the four whole-source figures and the
// engine's message with the Full Disk Access hint below it.
class ProgressCard : public ui::Card {
    Q_OBJECT
public:
    ProgressCard(RescueViewModel* model, QWidget* parent = nullptr);

    void refresh();

    QProgressBar* bar() const { return m_bar; }
    QLabel* amountLine() const { return m_amount; }
    QLabel* message() const { return m_message; }
    ui::FigureView* figure(int index) const { return m_figures.at(index); }
    ui::FullDiskAccessHint* fullDiskAccessHint() const { return m_hint; }

private:
    RescueViewModel* m_model;
    QProgressBar* m_bar;
    QLabel* m_amount;
    std::array<ui::FigureView*, 7> m_figures{};
    QLabel* m_message;
    ui::FullDiskAccessHint* m_hint;
};

}  // namespace halvora::imaging_screen
