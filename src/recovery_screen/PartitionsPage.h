#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace halvora::analysis {
struct FoundPartition;
}

namespace halvora::recovery_screen {

class LinkDelegate;
class NoteList;
class PartitionTableModel;
class RecoveryViewModel;

// Page 2: the partition search, its finds, and for each find "View files"
// (to the Deleted files page with its start filled in) and "Save as image".
class PartitionsPage : public QWidget {
    Q_OBJECT
public:
    PartitionsPage(RecoveryViewModel* vm, const QColor& brand, QWidget* parent = nullptr);

    void refresh();
    void relabel();
    // Fills in the start of the partition and shows the Deleted files page;
    // starts nothing.
    void viewFiles(const analysis::FoundPartition& partition);

    // For tests.
    QComboBox* stepPicker() const { return m_step; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* stopButton() const { return m_stop; }
    QTableView* table() const { return m_table; }
    PartitionTableModel* tableModel() const { return m_model; }
    LinkDelegate* linkDelegate() const { return m_links; }
    NoteList* notes() const { return m_notes; }
    QProgressBar* exportBar() const { return m_exportBar; }
    QLabel* exportNote() const { return m_exportNote; }

private:
    RecoveryViewModel* m_vm;
    QLabel* m_description;
    QLabel* m_stepTitle;
    QComboBox* m_step;
    QPushButton* m_start;
    QPushButton* m_stop;
    QProgressBar* m_searchBar;
    NoteList* m_notes;
    QProgressBar* m_exportBar;
    QLabel* m_exportNote;
    QTableView* m_table;
    PartitionTableModel* m_model;
    LinkDelegate* m_links;
    QLabel* m_saveNote;
};

}  // namespace halvora::recovery_screen
