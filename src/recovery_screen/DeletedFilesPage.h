#pragma once

#include <QSet>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace halvora::ui {
class BusySpinner;
}

namespace halvora::recovery_screen {

class FileTableModel;
class NoteList;
class RecoveryViewModel;

// Page 1: listing a file system of the image, filtering and selecting its
// files and recovering them. The table's selection is the model's: the
// page copies it into the table after each change of the rows and back
// after each click, so a filter never loses a selected file.
class DeletedFilesPage : public QWidget {
    Q_OBJECT
public:
    DeletedFilesPage(RecoveryViewModel* vm, const QColor& brand, QWidget* parent = nullptr);

    void refresh();
    void relabel();

    // For tests.
    QLabel* descriptionLine() const { return m_description; }
    QLineEdit* startField() const { return m_start; }
    QCheckBox* includeBox() const { return m_include; }
    QPushButton* readButton() const { return m_read; }
    QPushButton* listStopButton() const { return m_listStop; }
    QLineEdit* searchField() const { return m_search; }
    QCheckBox* deletedOnlyBox() const { return m_deletedOnly; }
    QPushButton* recoverSelectionButton() const { return m_recoverSelection; }
    QPushButton* recoverAllButton() const { return m_recoverAll; }
    QPushButton* recoverStopButton() const { return m_recoverStop; }
    QLabel* detectedLine() const { return m_detected; }
    NoteList* notes() const { return m_notes; }
    QTableView* table() const { return m_table; }
    FileTableModel* tableModel() const { return m_model; }

private:
    QWidget* buildListingControls(const QColor& brand);
    QWidget* buildRecoveryControls(const QColor& brand);
    void showSelection();
    void takeSelection();

    RecoveryViewModel* m_vm;
    QLabel* m_description;
    QLabel* m_startTitle = nullptr;
    QLineEdit* m_start = nullptr;
    QCheckBox* m_include = nullptr;
    QPushButton* m_read = nullptr;
    QPushButton* m_listStop = nullptr;
    ui::BusySpinner* m_spinner = nullptr;
    QLabel* m_records = nullptr;
    QLabel* m_detected;
    NoteList* m_notes;
    QLineEdit* m_search = nullptr;
    QCheckBox* m_deletedOnly = nullptr;
    QProgressBar* m_recoverBar = nullptr;
    QLabel* m_recoverCount = nullptr;
    QPushButton* m_recoverStop = nullptr;
    QPushButton* m_recoverSelection = nullptr;
    QPushButton* m_recoverAll = nullptr;
    QLabel* m_recoverNote;
    QTableView* m_table;
    FileTableModel* m_model;
    QLabel* m_warning;
    bool m_syncing = false;
    // The selection last copied between table and model.
    QSet<std::int64_t> m_syncedSelection;
};

}  // namespace halvora::recovery_screen
