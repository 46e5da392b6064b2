/*
 * Shows the files found in an image's file system and lets the user list, filter, select and
 * recover them. User input goes straight to the view model, and refresh() copies the view model's
 * state back into the widgets, so the page keeps little state of its own. The selection is the
 * exception: it lives both in the view model, by file id, and in the table, by row.
 * showSelection() and takeSelection() carry it between the two, with m_syncing stopping the echo
 * and m_syncedSelection recording what the table last matched.
 */
#include "recovery_screen/DeletedFilesPage.h"

#include "recovery_screen/FileTableModel.h"
#include "recovery_screen/NoteList.h"
#include "recovery_screen/RecoveryParts.h"
#include "recovery_screen/RecoveryViewModel.h"
#include "recovery_screen/TableLook.h"
#include "ui/BusySpinner.h"
#include "ui/Card.h"
#include "ui/LangStore.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"
#include "ui/Wording.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

namespace halvora::recovery_screen {

// Builds the page from top to bottom. relabel() has to come last, because it and the refresh() it
// ends with use the widgets, the model and the table made before.
DeletedFilesPage::DeletedFilesPage(RecoveryViewModel* vm, const QColor& brand, QWidget* parent)
    : QWidget(parent),
      m_vm(vm)
{
    QVBoxLayout* page = makePageColumn(this, 10, m_description);
    page->addWidget(buildListingControls(brand));
    m_detected = new QLabel(this);
    QFont font = ui::Card::calloutFont(m_detected->font());
    font.setWeight(QFont::DemiBold);
    m_detected->setFont(font);
    page->addWidget(m_detected);
    m_notes = new NoteList(this);
    page->addWidget(m_notes);
    page->addWidget(buildRecoveryControls(brand));
    m_recoverNote = ui::calloutLabel(this);
    page->addWidget(m_recoverNote);

    m_model = new FileTableModel(vm, this);
    m_table = makeTable(m_model, this, 200, {0, 0, 90, 130, 80}, true);
    // A reset clears the table's own selection and may change which file is in which row, so the
    // selection is put back by id.
    connect(m_model, &QAbstractItemModel::modelReset, this, &DeletedFilesPage::showSelection);
    // The selection model belongs to the model now set on the table. Setting another model would
    // bring a new selection model, and this connection would have to be made again.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &DeletedFilesPage::takeSelection);
    page->addWidget(m_table, 1);
    m_warning = ui::captionLabel(this);
    page->addWidget(m_warning);
    relabel();
}

QWidget* DeletedFilesPage::buildListingControls(const QColor& brand)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_startTitle = new QLabel(row);
    m_start = new QLineEdit(row);
    m_start->setPlaceholderText(QStringLiteral("0"));
    m_start->setFixedWidth(150);
    m_include = new QCheckBox(row);
    m_read = makeStartButton(brand, "doc.text.magnifyingglass", row);
    m_listStop = new QPushButton(row);
    m_spinner = new ui::BusySpinner(row);
    m_records = ui::captionLabel(row);
    m_records->setWordWrap(false);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_startTitle, m_start, m_include, m_read, m_listStop, m_spinner, m_records})
        layout->addWidget(w);
    layout->addStretch(1);
    // textEdited reports typing only, so the setText() calls in refresh() don't come back to the
    // view model. toggled has no such distinction, which is why refresh() blocks the check boxes'
    // signals.
    connect(m_start, &QLineEdit::textEdited, m_vm, &RecoveryViewModel::setVolumeOffsetText);
    connect(m_include, &QCheckBox::toggled, m_vm, &RecoveryViewModel::setIncludeExisting);
    connect(m_read, &QPushButton::clicked, m_vm, &RecoveryViewModel::startListing);
    // The control is fetched at the click, so the stop reaches the one the view model holds then,
    // not the one from when the page was built.
    connect(m_listStop, &QPushButton::clicked, this, [this] { cancelJob(m_vm->listControl()); });
    return row;
}

QWidget* DeletedFilesPage::buildRecoveryControls(const QColor& brand)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_search = new QLineEdit(row);
    m_search->setFixedWidth(260);
    m_search->setClearButtonEnabled(true);
    m_deletedOnly = new QCheckBox(row);
    m_recoverBar = makeProgressBar(brand, row);
    m_recoverBar->setFixedWidth(160);
    m_recoverCount = ui::captionLabel(row);
    m_recoverCount->setWordWrap(false);
    m_recoverStop = new QPushButton(row);
    m_recoverSelection = new QPushButton(row);
    m_recoverAll = new QPushButton(row);
    layout->addWidget(m_search);
    layout->addWidget(m_deletedOnly);
    layout->addStretch(1);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_recoverBar, m_recoverCount, m_recoverStop, m_recoverSelection, m_recoverAll})
        layout->addWidget(w);
    connect(m_search, &QLineEdit::textEdited, m_vm, &RecoveryViewModel::setSearch);
    connect(m_deletedOnly, &QCheckBox::toggled, m_vm, &RecoveryViewModel::setOnlyDeleted);
    connect(m_recoverStop, &QPushButton::clicked, this, [this] { cancelJob(m_vm->recoverControl()); });
    // The flag tells the two buttons apart: false recovers the selection, true the files shown.
    connect(m_recoverSelection, &QPushButton::clicked, this, [this] { m_vm->recoverFiles(false); });
    connect(m_recoverAll, &QPushButton::clicked, this, [this] { m_vm->recoverFiles(true); });
    return row;
}

// The model's selection into the table, for the rows it shows now.
void DeletedFilesPage::showSelection()
{
    // Selecting rows below emits selectionChanged, which calls takeSelection() at once. The flag
    // makes it return, so the view model isn't written to while its own state is being shown.
    m_syncing = true;
    QItemSelection shown;
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (!m_vm->selection().contains(m_model->idAt(row)))
            continue;
        // Neighbouring chosen rows are joined into one range, which keeps the selection small when
        // many rows are chosen. With rows 1, 2, 3 and 5 chosen, the ranges are 1 to 3 and 5 to 5;
        // setting `row` to the end of a range lets the outer loop go on behind it.
        int last = row;
        while (last + 1 < rows && m_vm->selection().contains(m_model->idAt(last + 1)))
            ++last;
        shown.select(m_model->index(row, 0), m_model->index(last, FileTableModel::ColumnCount - 1));
        row = last;
    }
    // ClearAndSelect also drops rows that are no longer chosen, and an empty selection clears the
    // table.
    m_table->selectionModel()->select(shown, QItemSelectionModel::ClearAndSelect);
    // The full selection is recorded, with ids that have no row at present. refresh() compares
    // against it, so leaving out the hidden ids would make the two differ each time.
    m_syncedSelection = m_vm->selection();
    m_syncing = false;
}

// A click in the table: the shown rows take the table's choice, the hidden
// ones keep theirs.
void DeletedFilesPage::takeSelection()
{
    if (m_syncing)
        return;
    // Starts from the whole selection, takes out every id that has a row, then adds the rows
    // chosen in the table. With ids 1, 2 and 9 selected, rows for 1, 2 and 3, and only 3 chosen in
    // the table, the result is 9 and 3: the hidden 9 survives.
    QSet<std::int64_t> chosen = m_vm->selection();
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows; ++row)
        chosen.remove(m_model->idAt(row));
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        chosen.insert(m_model->idAt(index.row()));
    // Recorded before the view model is told, so a refresh() that follows finds both equal and
    // doesn't rebuild the selection the user has just made.
    m_syncedSelection = chosen;
    m_vm->setSelection(chosen);
}

// Sets the fixed texts in the current language. It can run again at any time, since it only
// replaces texts and creates nothing.
void DeletedFilesPage::relabel()
{
    m_description->setText(ui::wording(
        "Reads the file system (FAT, exFAT, NTFS) in the image and shows files with names and folders, including "
        "deleted ones. The file system must still be largely readable. The Linux file systems (ext2/3/4, XFS, Btrfs), "
        "APFS and HFS+ are not supported.",
        "Liest das Dateisystem (FAT, exFAT, NTFS) im Abbild und zeigt Dateien mit Namen und Ordnern, auch gelöschte. "
        "Das Dateisystem muss noch weitgehend lesbar sein. Die Linux-Dateisysteme (ext2/3/4, XFS, Btrfs), APFS und "
        "HFS+ "
        "werden nicht unterstützt."));
    m_startTitle->setText(ui::wording("Start in image (byte)", "Beginn im Abbild (Byte)"));
    m_include->setText(ui::wording("Include existing files", "Auch vorhandene Dateien"));
    m_read->setText(ui::wording("Read file system", "Dateisystem lesen"));
    m_listStop->setText(ui::wording("Stop", "Stopp"));
    m_recoverStop->setText(ui::wording("Stop", "Stopp"));
    m_search->setPlaceholderText(ui::wording("Search names and folders", "Suchen in Namen und Ordnern"));
    m_deletedOnly->setText(ui::wording("Deleted only", "Nur gelöschte"));
    m_recoverSelection->setText(ui::wording("Recover selection", "Auswahl wiederherstellen"));
    m_recoverAll->setText(ui::wording("Recover all shown", "Alle angezeigten wiederherstellen"));
    m_warning->setText(ui::wording(
        "Note: deleted files may be wholly or partly overwritten. A warning symbol marks a detected suspicion. Check "
        "every recovered file.",
        "Hinweis: Gelöschte Dateien können ganz oder teilweise überschrieben sein. Ein Warnsymbol zeigt einen "
        "erkannten Verdacht. Prüfe jede gerettete Datei."));
    m_model->relabel();
    // Texts that join words with numbers, such as the count of records, are put together in
    // refresh(), so it must run for them to change language too.
    refresh();
}

// Brings the widgets in line with the view model. It may run at any moment, even while the user is
// typing, so the steps that would disturb input or cost much are skipped when nothing has changed.
void DeletedFilesPage::refresh()
{
    // setText() moves the cursor to the end and clears the undo history even for the same text,
    // which would disturb typing in the middle of the field.
    if (m_start->text() != m_vm->volumeOffsetText())
        m_start->setText(m_vm->volumeOffsetText());
    if (m_search->text() != m_vm->search())
        m_search->setText(m_vm->search());
    {
        // setChecked() emits toggled when the state changes, which would send the value back to
        // the view model. The blockers end with this block, so clicks are heard again afterwards.
        QSignalBlocker a(m_include), b(m_deletedOnly);
        m_include->setChecked(m_vm->includeExisting());
        m_deletedOnly->setChecked(m_vm->onlyDeleted());
    }
    const bool listing = m_vm->listing();
    m_read->setVisible(!listing);
    // A listing would replace the records the recovery is reading.
    m_read->setEnabled(!m_vm->recovering());
    m_listStop->setVisible(listing);
    m_spinner->setVisible(listing);
    m_records->setVisible(listing);
    m_records->setText(QString::number(m_vm->listCount()) + ui::wording(" records read", " Sätze gelesen"));

    m_detected->setVisible(!m_vm->fsName().isEmpty());
    m_detected->setText(ui::wording("Detected: ", "Erkannt: ") + m_vm->fsName() + QStringLiteral(" · ") +
                        QString::number(m_vm->files().size()) + ui::wording(" entries", " Einträge"));
    m_notes->setNotes(m_vm->fsNotes());
    // showSelection() walks all rows, so it runs only when the selection was changed from outside
    // the table. Changed rows are handled by the modelReset connection instead.
    if (m_syncedSelection != m_vm->selection())
        showSelection();

    const bool recovering = m_vm->recovering();
    m_recoverBar->setVisible(recovering);
    m_recoverCount->setVisible(recovering);
    m_recoverStop->setVisible(recovering);
    m_recoverSelection->setVisible(!recovering);
    m_recoverAll->setVisible(!recovering);
    // The whole selection counts, so this button can be enabled while the chosen files are hidden
    // by the search or the filter.
    m_recoverSelection->setEnabled(!m_vm->selection().isEmpty());
    m_recoverAll->setEnabled(!m_vm->files().empty());
    setProgress(m_recoverBar, m_vm->recoverDone(), m_vm->recoverTotal());
    m_recoverCount->setText(QStringLiteral("%1 / %2").arg(m_vm->recoverDone()).arg(m_vm->recoverTotal()));
    m_recoverNote->setVisible(!m_vm->recoverNote().isEmpty());
    m_recoverNote->setText(m_vm->recoverNote());
}

}  // namespace halvora::recovery_screen
