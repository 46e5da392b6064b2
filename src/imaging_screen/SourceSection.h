#pragma once

#include "ui/Card.h"
#include "ui/DriveList.h"

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace halvora::ui {
class BusySpinner;
}  // namespace halvora::ui

namespace halvora::imaging_screen {

class RescueViewModel;
class SourceRow;

// Section 1: the drive list with Refresh and Unmount, the field for a device
// path typed by hand and the hint below it. Everything that picks the source
// is disabled while a run is under way; the choice stays visible.
class SourceSection : public ui::Card {
    Q_OBJECT
public:
    SourceSection(RescueViewModel* model, QWidget* parent = nullptr);

    void refresh();

    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* unmountButton() const { return m_unmount; }
    QLineEdit* manualPathField() const { return m_manualPath; }
    ui::BusySpinner* spinner() const { return m_spinner; }
    QLabel* emptyText() const { return m_empty; }
    const std::vector<SourceRow*>& rows() const { return m_rows; }

private:
    void refreshRows();

    RescueViewModel* m_model;
    QWidget* m_header;
    QPushButton* m_refresh;
    ui::BusySpinner* m_spinner;
    QPushButton* m_unmount;
    QVBoxLayout* m_list;
    QLabel* m_empty;
    std::vector<SourceRow*> m_rows;
    QLineEdit* m_manualPath;
    QLabel* m_hint;
};

using ui::refreshButtonLabel;

}  // namespace halvora::imaging_screen
