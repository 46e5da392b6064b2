/*
 * Declares the carving page, whose pointers fall into two sets. Those with a nullptr initialiser
 * are filled by buildChecklist() and buildColumn(); the others are set in the constructor itself.
 * relabel() and refresh() use them without null checks, so the whole page must be built before
 * either runs.
 */
#pragma once

#include "recovery_screen/RecoveryParts.h"

#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace halvora::recovery_screen {

class HitTableModel;
class LinkDelegate;
class RecoveryViewModel;

// Page 0: carving by signature. The file-type checklist and the settings
// beside the start, pause and stop buttons, the progress and the finds.
class FindFilesPage : public QWidget {
    Q_OBJECT
public:
    FindFilesPage(RecoveryViewModel* vm, const QColor& brand, RecoveryDesktop desktop, QWidget* parent = nullptr);

    // Reads the view model's present state into the widgets; it changes no settings.
    void refresh();
    // Words the page in the current language, then calls refresh().
    void relabel();

    // For tests.
    QPushButton* startButton() const { return m_start; }
    QPushButton* pauseButton() const { return m_pause; }
    QPushButton* stopButton() const { return m_stop; }
    QTableView* table() const { return m_table; }
    HitTableModel* tableModel() const { return m_model; }
    LinkDelegate* linkDelegate() const { return m_links; }
    const std::vector<QCheckBox*>& typeBoxes() const { return m_boxes; }
    QComboBox* gridPicker() const { return m_grid; }
    QComboBox* minSizePicker() const { return m_minSize; }
    QProgressBar* progressBar() const { return m_bar; }
    QLabel* progressLine() const { return m_progressLine; }
    QLabel* noteLine() const { return m_note; }

private:
    QWidget* buildChecklist();
    QWidget* buildColumn(const QColor& brand);

    RecoveryViewModel* m_vm;
    RecoveryDesktop m_desktop;
    QLabel* m_description;
    QLabel* m_typesTitle = nullptr;
    std::vector<QLabel*> m_groupTitles;
    // Runs parallel to m_groupTitles: entry i is the key of title i.
    std::vector<std::string> m_groupKeys;
    std::vector<QCheckBox*> m_boxes;
    // Runs parallel to m_boxes: entry i is the signature id of box i, so both must grow together.
    std::vector<std::string> m_boxIds;
    QLabel* m_settingsTitle = nullptr;
    QLabel* m_gridTitle = nullptr;
    QComboBox* m_grid = nullptr;
    QLabel* m_minSizeTitle = nullptr;
    QComboBox* m_minSize = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_stop = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_progressLine = nullptr;
    QLabel* m_note = nullptr;
    QTableView* m_table;
    HitTableModel* m_model;
    LinkDelegate* m_links;
};

}  // namespace halvora::recovery_screen
