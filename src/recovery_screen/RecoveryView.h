#pragma once

#include "recovery_screen/RecoveryParts.h"
#include "recovery_screen/RecoveryServices.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace halvora::ui {
class SegmentedPicker;
}

namespace halvora::recovery_screen {

class DeletedFilesPage;
class FindFilesPage;
class MountPage;
class PartitionsPage;
class PathLabel;
class RecoveryViewModel;

// The root view of the recovery screen: the source and destination cards,
// the page picker and the four pages. It makes its view model once and
// keeps it for its whole life; every widget is set from the model on each
// change, and every text follows the language setting at once.
class RecoveryView : public QWidget {
    Q_OBJECT
public:
    RecoveryView(const QColor& brand, QWidget* parent = nullptr);
    RecoveryView(RecoveryServices services, RecoveryDesktop desktop, const QColor& brand, QWidget* parent = nullptr);
    ~RecoveryView() override;

    RecoveryViewModel* vm() const { return m_vm; }
    QColor brand() const { return m_brand; }

    // For tests and screenshots.
    ui::SegmentedPicker* pagePicker() const { return m_picker; }
    QWidget* currentPage() const;
    FindFilesPage* findFilesPage() const { return m_find; }
    DeletedFilesPage* deletedFilesPage() const { return m_deleted; }
    PartitionsPage* partitionsPage() const { return m_partitions; }
    MountPage* mountPage() const { return m_mount; }
    QPushButton* chooseImageButton() const { return m_chooseImage; }
    QPushButton* chooseFolderButton() const { return m_chooseFolder; }
    QLabel* infoLine() const { return m_info; }
    QLabel* sameDriveWarning() const { return m_sameDrive; }

private:
    QWidget* buildHeader();
    QWidget* buildSourceCard();
    QWidget* buildDestinationCard();
    QScrollArea* scrolling(QWidget* page);
    void refresh();
    void relabel();

    RecoveryViewModel* m_vm;
    QColor m_brand;
    RecoveryDesktop m_desktop;
    QLabel* m_sourceTitle = nullptr;
    PathLabel* m_sourcePath = nullptr;
    QLabel* m_sourceSize = nullptr;
    QPushButton* m_chooseImage = nullptr;
    QLabel* m_destTitle = nullptr;
    PathLabel* m_destPath = nullptr;
    QLabel* m_sameDrive = nullptr;
    QWidget* m_sameDriveRow = nullptr;
    QPushButton* m_chooseFolder = nullptr;
    QLabel* m_info = nullptr;
    QLabel* m_notice = nullptr;
    ui::SegmentedPicker* m_picker = nullptr;
    QStackedWidget* m_stack = nullptr;
    FindFilesPage* m_find = nullptr;
    DeletedFilesPage* m_deleted = nullptr;
    PartitionsPage* m_partitions = nullptr;
    MountPage* m_mount = nullptr;
};

}  // namespace halvora::recovery_screen
