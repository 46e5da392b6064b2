/*
 * Builds the page that searches an image for partitions and passes the user's choices to the view
 * model, which holds the state. Clicks and the step picker call into the view model, refresh()
 * copies its state back into the widgets, and relabel() sets the texts and ends with a refresh().
 * Nothing here listens for changes in the view model, so the page's owner has to call refresh()
 * after them.
 */
#include "recovery_screen/PartitionsPage.h"

#include "recovery_screen/LinkDelegate.h"
#include "recovery_screen/NoteList.h"
#include "recovery_screen/PartitionTableModel.h"
#include "recovery_screen/RecoveryParts.h"
#include "recovery_screen/RecoveryViewModel.h"
#include "recovery_screen/TableLook.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"
#include "ui/Wording.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace halvora::recovery_screen {

PartitionsPage::PartitionsPage(RecoveryViewModel* vm, const QColor& brand, QWidget* parent) : QWidget(parent), m_vm(vm)
{
    QVBoxLayout* page = makePageColumn(this, 10, m_description);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_stepTitle = new QLabel(this);
    m_step = new QComboBox(this);
    // The texts stay empty until relabel() fills them in by index, so both places must keep the
    // same order. The item data is the step in bytes, with 0 for "Off".
    for (long long step : {0LL, 1048576LL, 4096LL})
        m_step->addItem(QString(), QVariant::fromValue(step));
    m_start = makeStartButton(brand, "magnifyingglass", this);
    m_stop = new QPushButton(this);
    m_searchBar = makeProgressBar(brand, this);
    m_searchBar->setFixedWidth(140);
    row->addWidget(m_stepTitle);
    row->addWidget(m_step);
    row->addWidget(m_start);
    row->addWidget(m_stop);
    row->addWidget(m_searchBar);
    row->addStretch(1);
    page->addLayout(row);
    // activated() fires when the user picks an entry, not on setCurrentIndex(), so refresh() does
    // not write back to the view model.
    connect(m_step, &QComboBox::activated, this,
            [this](int i) { m_vm->setPartStep(m_step->itemData(i).toLongLong()); });
    connect(m_start, &QPushButton::clicked, m_vm, &RecoveryViewModel::startPartitionScan);
    // The token is fetched at the click, so the button acts on whichever job the view model holds
    // by then.
    connect(m_stop, &QPushButton::clicked, this, [this] { cancelJob(m_vm->partControl()); });

    m_notes = new NoteList(this);
    page->addWidget(m_notes);
    m_exportBar = makeProgressBar(brand, this);
    page->addWidget(m_exportBar);
    m_exportNote = ui::calloutLabel(this);
    page->addWidget(m_exportNote);

    m_model = new PartitionTableModel(vm, this);
    m_table = makeTable(m_model, this, 180, {130, 90, 0, 120, 110, 250});
    m_links = new LinkDelegate(m_table);
    m_table->setItemDelegateForColumn(PartitionTableModel::Action, m_links);
    connect(m_links, &LinkDelegate::linkActivated, this, [this](const QModelIndex& index, int link) {
        // A negative row becomes a huge unsigned value and so fails the range check below as well.
        const auto row = static_cast<std::size_t>(index.row());
        if (row >= m_vm->parts().size())
            return;
        // Taken by value, so the calls below do not depend on this row staying in the list.
        const analysis::FoundPartition partition = m_vm->parts()[row];
        if (link == PartitionTableModel::ViewFiles)
            viewFiles(partition);
        else
            m_vm->exportPartition(partition);
    });
    page->addWidget(m_table, 1);
    m_saveNote = ui::captionLabel(this);
    page->addWidget(m_saveNote);
    // relabel() and the refresh() it calls touch the widgets and the table model, so this runs
    // once they exist.
    relabel();
}

void PartitionsPage::viewFiles(const analysis::FoundPartition& partition)
{
    // The offset goes in as decimal text, such as "1048576", a form that parseOffset() reads, and
    // is in place before the page switches.
    m_vm->setVolumeOffsetText(QString::number(partition.offset));
    m_vm->setPage(1);
}

void PartitionsPage::relabel()
{
    m_description->setText(ui::wording(
        "Shows which partitions are in the image. It reads the GPT (including the backup header at the end), the MBR "
        "and optionally searches for file systems without an entry. Nothing is written.",
        "Zeigt, welche Partitionen im Abbild liegen. Gelesen werden die GPT (auch der Sicherungs-Kopf am Ende), die "
        "MBR und optional eine Suche nach Dateisystemen ohne Eintrag. Es wird nichts geschrieben."));
    m_stepTitle->setText(ui::wording("Search for file systems", "Suche nach Dateisystemen"));
    m_step->setItemText(0, ui::wording("Off", "Aus"));
    m_step->setItemText(1, ui::wording("Every 1 MiB (fast)", "Alle 1 MiB (schnell)"));
    m_step->setItemText(2, ui::wording("Every 4 KiB (thorough, slow)", "Alle 4 KiB (gründlich, langsam)"));
    m_start->setText(ui::wording("Find partitions", "Partitionen suchen"));
    m_stop->setText(ui::wording("Stop", "Stopp"));
    m_saveNote->setText(ui::wording(
        "“Save as image” copies the partition into a file of its own in the destination folder. You can open it "
        "under “Mount”. A partition table is not rewritten.",
        "„Als Abbild sichern“ kopiert die Partition in eine eigene Datei im Zielordner. Diese lässt sich unter "
        "„Einhängen“ öffnen. Eine Partitionstabelle wird nicht neu geschrieben."));
    m_model->relabel();
    refresh();
}

void PartitionsPage::refresh()
{
    // The items store long long, so the value sought is cast to the same type. A step not among
    // them gives -1, which leaves the picker without a selection.
    m_step->setCurrentIndex(m_step->findData(QVariant::fromValue(static_cast<long long>(m_vm->partStep()))));
    const bool scanning = m_vm->scanningParts();
    m_step->setEnabled(!scanning);
    // Start and Stop take turns, so a second search cannot be started with the button while one
    // runs.
    m_start->setVisible(!scanning);
    m_stop->setVisible(scanning);
    m_searchBar->setVisible(scanning);
    // The bars run from 0 to kProgressRange, so a fraction of 0.5 lands in the middle.
    m_searchBar->setValue(static_cast<int>(m_vm->partProgress() * kProgressRange));
    m_notes->setNotes(m_vm->partNotes());
    m_exportBar->setVisible(m_vm->exporting());
    m_exportBar->setValue(static_cast<int>(m_vm->exportProgress() * kProgressRange));
    m_exportNote->setVisible(!m_vm->exportNote().isEmpty());
    m_exportNote->setText(m_vm->exportNote());
    m_model->refresh();
}

}  // namespace halvora::recovery_screen
