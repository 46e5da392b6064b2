#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace halvora::imaging_screen {

class RescueViewModel;

// The start and control buttons below the options: "Create image" and
// "Copy command for Terminal" while no run is under way; Pause or Resume
// (by the last status) and Stop while one is; and the note on stopping.
class ActionFooter : public QWidget {
    Q_OBJECT
public:
    ActionFooter(RescueViewModel* model, QWidget* parent = nullptr);

    void refresh();

    QPushButton* createButton() const { return m_create; }
    QPushButton* copyCommandButton() const { return m_copyCommand; }
    QPushButton* pauseButton() const { return m_pause; }
    QPushButton* resumeButton() const { return m_resume; }
    QPushButton* stopButton() const { return m_stop; }

private:
    RescueViewModel* m_model;
    QPushButton* m_create;
    QPushButton* m_copyCommand;
    QPushButton* m_pause;
    QPushButton* m_resume;
    QPushButton* m_stop;
    QLabel* m_note;
};

}  // namespace halvora::imaging_screen
