#pragma once

#include "ui/Card.h"

class QLabel;
class QPushButton;

namespace halvora::imaging_screen {

class RescueViewModel;

// Section 2: the image file the run writes or continues, the buttons that
// choose it, the summary of an earlier run at that target and the hint.
class TargetSection : public ui::Card {
    Q_OBJECT
public:
    TargetSection(RescueViewModel* model, QWidget* parent = nullptr);

    void refresh();

    QLabel* targetText() const { return m_target; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* resumeExistingButton() const { return m_resumeExisting; }
    QLabel* existingText() const { return m_existing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RescueViewModel* m_model;
    QLabel* m_target;
    QPushButton* m_choose;
    QPushButton* m_resumeExisting;
    QLabel* m_existing;
    QLabel* m_hint;
};

}  // namespace halvora::imaging_screen
