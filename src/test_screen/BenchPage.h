#pragma once

#include "diagnostics/BenchStatus.h"

#include <QColor>
#include <QWidget>

#include <map>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace halvora::ui {
class AreaLineChart;
class FullDiskAccessHint;
}  // namespace halvora::ui

namespace halvora::test_screen {

class TestViewModel;
class TestCard;
class RingGauge;
class TileGrid;
struct TileColumns;

// The benchmark's one short name in both languages: the profile toggle,
// the profile card and the manual's test chapter use it alike.
QString fourProfileTestName(bool german);

// The fill of the speed gauge: the current rate over the highest point of
// the curve (at least 1 MB/s), clamped to 0…1 by the gauge.
double gaugeFraction(const diagnostics::BenchStatus& status);

// The benchmark page: the setup card with the mode, its settings and the
// start/stop button; while a status is known, the status box, the speed
// curve, the sequential tiles, the profile table and the list of results.
class BenchPage : public QWidget {
    Q_OBJECT
public:
    BenchPage(TestViewModel* vm, const QColor& brand, const TileColumns& tileColumns, QWidget* parent = nullptr);
    // The page column's scroll area, so a start error can be brought into view.
    void setScrollArea(QScrollArea* area) { m_scroll = area; }

    // Does nothing while a benchmark runs.
    void selectMode(const QString& mode);

    QPushButton* rawModeCard() const { return m_rawCard; }
    QPushButton* fileModeCard() const { return m_fileCard; }
    QSpinBox* positionsStepper() const { return m_positions; }
    QComboBox* readAmountPicker() const { return m_amount; }
    QComboBox* fileSizePicker() const { return m_fileSize; }
    QComboBox* durationPicker() const { return m_duration; }
    QPushButton* folderButton() const { return m_folderButton; }
    QLabel* folderLabel() const { return m_folderPath; }
    QCheckBox* profileToggle() const { return m_profiles; }
    QPushButton* startStopButton() const { return m_startStop; }
    QLabel* errorLabel() const { return m_error; }
    ui::FullDiskAccessHint* errorHint() const { return m_errorHint; }
    QWidget* statusBox() const { return m_statusBox; }
    RingGauge* speedGauge() const { return m_gauge; }
    QLabel* stageLabel() const { return m_stage; }
    QLabel* percentLabel() const { return m_percent; }
    QLabel* stoppedLabel() const { return m_stopped; }
    QLabel* finishedLabel() const { return m_finished; }
    QLabel* messageLabel() const { return m_message; }
    TestCard* curveCard() const { return m_curveCard; }
    ui::AreaLineChart* chart() const { return m_chart; }
    // Null while not shown.
    TestCard* sequentialCard() const { return m_sequentialCard; }
    TileGrid* sequentialTiles() const { return m_sequentialTiles; }
    TestCard* profileCard() const { return m_profileCard; }
    QWidget* resultList() const { return m_resultBox; }
    QToolButton* resultListToggle() const { return m_resultToggle; }
    QPushButton* copyResultsButton() const { return m_copyResults; }

    void refresh();

private:
    QWidget* buildSetup();
    QWidget* buildStatusBox();
    QWidget* buildResultList();
    void refreshSetup();
    void refreshStatus(const diagnostics::BenchStatus& status);
    void refreshCurve(const diagnostics::BenchStatus& status);
    void rebuildResults(const diagnostics::BenchStatus& status);
    QWidget* profileTable(const std::map<std::string, double>& metrics, QWidget* parent);

    TestViewModel* m_vm;
    QColor m_brand;
    const TileColumns& m_tileColumns;
    QScrollArea* m_scroll = nullptr;

    TestCard* m_setupCard = nullptr;
    QPushButton* m_rawCard = nullptr;
    QPushButton* m_fileCard = nullptr;
    QWidget* m_rawSettings = nullptr;
    QLabel* m_positionsLabel = nullptr;
    QSpinBox* m_positions = nullptr;
    QLabel* m_amountLabel = nullptr;
    QComboBox* m_amount = nullptr;
    QWidget* m_fileSettings = nullptr;
    QPushButton* m_folderButton = nullptr;
    QLabel* m_folderPath = nullptr;
    QLabel* m_fileSizeLabel = nullptr;
    QComboBox* m_fileSize = nullptr;
    QCheckBox* m_profiles = nullptr;
    QWidget* m_durationRow = nullptr;
    QLabel* m_durationLabel = nullptr;
    QComboBox* m_duration = nullptr;
    QPushButton* m_startStop = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_error = nullptr;
    ui::FullDiskAccessHint* m_errorHint = nullptr;

    QWidget* m_statusBox = nullptr;
    RingGauge* m_gauge = nullptr;
    QLabel* m_stage = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_percent = nullptr;
    QLabel* m_stopped = nullptr;
    QLabel* m_finished = nullptr;
    QLabel* m_message = nullptr;
    ui::FullDiskAccessHint* m_messageHint = nullptr;

    TestCard* m_curveCard = nullptr;
    ui::AreaLineChart* m_chart = nullptr;

    QWidget* m_resultArea = nullptr;
    QVBoxLayout* m_resultStack = nullptr;
    TestCard* m_sequentialCard = nullptr;
    TileGrid* m_sequentialTiles = nullptr;
    TestCard* m_profileCard = nullptr;
    QWidget* m_resultBox = nullptr;
    QToolButton* m_resultToggle = nullptr;
    QWidget* m_resultRowsHolder = nullptr;
    QVBoxLayout* m_resultRows = nullptr;
    QPushButton* m_copyResults = nullptr;

    // What the result cards were built from.
    std::optional<diagnostics::BenchStatus> m_shownStatus;
    bool m_shownGerman = false;
    QString m_lastError;
};

}  // namespace halvora::test_screen
