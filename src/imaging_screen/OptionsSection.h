#pragma once

#include "ui/Card.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;

namespace halvora::ui {
class CheckRow;
class SegmentedPicker;
}  // namespace halvora::ui

namespace halvora::imaging_screen {

class RescueViewModel;

// Section 3: block size, retries, sparse writing, read direction, skip size,
// the stuck-read limit and the optional range. Every control is disabled
// while a run is under way and keeps showing its value.
class OptionsSection : public ui::Card {
    Q_OBJECT
public:
    OptionsSection(RescueViewModel* model, QWidget* parent = nullptr);

    void refresh();
    // The stuck-read limit as the stepper and the slider write it: clamped
    // to 1 ... 360 seconds, then handed to the view model, which keeps it as
    // the user default too.
    void writeReadTimeout(int seconds);

    QComboBox* blockSize() const { return m_blockSize; }
    QSpinBox* retries() const { return m_retries; }
    QCheckBox* sparse() const;
    QComboBox* direction() const { return m_direction; }
    QComboBox* skip() const { return m_skip; }
    QSpinBox* readTimeoutStepper() const { return m_timeoutStepper; }
    QSlider* readTimeoutSlider() const { return m_timeoutSlider; }
    QCheckBox* rangeEnabled() const;
    QLineEdit* rangeStart() const { return m_rangeStart; }
    QLineEdit* rangeEnd() const { return m_rangeEnd; }
    ui::SegmentedPicker* rangeUnit() const { return m_rangeUnit; }

private:
    void buildChoices();
    void buildStuckRead();
    void buildRange();
    void connectControls();
    void relabel();

    RescueViewModel* m_model;
    QLabel* m_blockSizeLabel;
    QComboBox* m_blockSize;
    QSpinBox* m_retries;
    ui::CheckRow* m_sparse;
    QLabel* m_sparseNote;
    QLabel* m_directionLabel;
    QComboBox* m_direction;
    QLabel* m_skipLabel;
    QComboBox* m_skip;
    QWidget* m_stuckRead;
    QLabel* m_timeoutLabel;
    QSpinBox* m_timeoutStepper;
    QSlider* m_timeoutSlider;
    QLabel* m_timeoutNote;
    ui::CheckRow* m_rangeEnabled;
    QWidget* m_rangeFields;
    QLineEdit* m_rangeStart;
    QLineEdit* m_rangeEnd;
    ui::SegmentedPicker* m_rangeUnit;
    QLabel* m_rangeNote;
};

}  // namespace halvora::imaging_screen
