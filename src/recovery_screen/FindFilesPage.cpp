/*
 * Builds the carving page and keeps it in step with the view model. User input goes straight to
 * the view model through setSigEnabled(), setAlignChoice(), setMinSizeKiB() and the start, pause
 * and stop calls; refresh() then reads the resulting state back into the widgets. The page holds
 * no carving state of its own. The finds reach the table through HitTableModel, and a click on a
 * link in its file column goes through LinkDelegate to the desktop's reveal function.
 */
#include "recovery_screen/FindFilesPage.h"

#include "analysis/FileSig.h"
#include "recovery_screen/HitTableModel.h"
#include "recovery_screen/LinkDelegate.h"
#include "recovery_screen/RecoveryViewModel.h"
#include "recovery_screen/TableLook.h"
#include "ui/ByteCountFormat.h"
#include "ui/Card.h"
#include "ui/LangStore.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"
#include "ui/Wording.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

namespace halvora::recovery_screen {

namespace {

constexpr int kColumnWidth = 330;
// This order is the left-to-right order of the checklist's columns. A signature whose group
// matches none of these keys gets no checkbox.
const char* const kGroups[] = {"img", "av", "doc", "data"};

}  // namespace

FindFilesPage::FindFilesPage(RecoveryViewModel* vm, const QColor& brand, RecoveryDesktop desktop, QWidget* parent)
    : QWidget(parent),
      m_vm(vm),
      m_desktop(std::move(desktop))
{
    // m_description has no value before this call; makePageColumn() fills it in, and relabel()
    // later writes its text.
    QVBoxLayout* page = makePageColumn(this, 12, m_description);
    auto* setup = new QHBoxLayout;
    setup->setSpacing(12);
    setup->addWidget(buildChecklist(), 1, Qt::AlignTop);
    setup->addWidget(buildColumn(brand), 0, Qt::AlignTop);
    page->addLayout(setup);

    m_model = new HitTableModel(vm, this);
    m_table = makeTable(m_model, this, 160, {60, 70, 90, 0, 0});
    m_links = new LinkDelegate(m_table);
    m_table->setItemDelegateForColumn(HitTableModel::File, m_links);
    connect(m_links, &LinkDelegate::linkActivated, this, [this](const QModelIndex& index, int) {
        const auto row = static_cast<std::size_t>(index.row());
        // The row is checked against the finds as they are at the click, because the index comes
        // from the table's model, which keeps its own row count.
        if (row < m_vm->hits().size()) {
            const QString file = QString::fromStdString(m_vm->hits()[row].url.string());
            // The failure callback may run after the view model is gone, so it holds a QPointer,
            // which turns null when the object is destroyed. The path is captured as a copy and so
            // does not depend on the list of finds staying as it is.
            m_desktop.reveal(file, [vm = QPointer<RecoveryViewModel>(m_vm), file] {
                if (vm)
                    vm->noteRevealFailed(file);
            });
        }
    });
    page->addWidget(m_table, 1);
    // This has to come last: relabel() uses the labels, the pickers and m_model, and ends in
    // refresh(), which touches the buttons and the progress widgets as well.
    relabel();
}

// The four groups stand side by side, each a column of its title and its
// boxes: one below the other they would push the finds out of a laptop's
// window.
QWidget* FindFilesPage::buildChecklist()
{
    ui::Card* card = makeCard("checklist", m_typesTitle, this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(4);
    int column = 0;
    for (const char* key : kGroups) {
        QLabel* title = ui::captionLabel(card);
        title->setWordWrap(false);
        QFont font = title->font();
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
        grid->addWidget(title, 0, column);
        // Title and key are appended together, so relabel() can look up the wording of
        // m_groupTitles[i] with m_groupKeys[i].
        m_groupTitles.push_back(title);
        m_groupKeys.emplace_back(key);
        // Row 0 holds the group title, so the boxes start at row 1 in each column.
        int row = 1;
        for (const auto& sig : analysis::FileSig::all()) {
            if (sig.group != key)
                continue;
            auto* box = new QCheckBox(QString::fromStdString(sig.name), card);
            // The handler keeps its own copy of the id, since it runs long after this loop has
            // ended.
            const std::string id = sig.id;
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) { m_vm->setSigEnabled(id, on); });
            grid->addWidget(box, row++, column);
            // Box and id share one index across both vectors; refresh() relies on that to find the
            // state of each box.
            m_boxes.push_back(box);
            m_boxIds.push_back(id);
        }
        ++column;
    }
    // The stretch goes to one row below the longest group and one column right of the last group.
    // With four groups, column is 4 here, one past the used columns 0 to 3. Spare room collects
    // there instead of spreading the boxes apart.
    grid->setRowStretch(grid->rowCount(), 1);
    grid->setColumnStretch(column, 1);
    card->content()->addLayout(grid);
    return card;
}

QWidget* FindFilesPage::buildColumn(const QColor& brand)
{
    auto* column = new QWidget(this);
    column->setFixedWidth(kColumnWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    ui::Card* settings = makeCard("slider.horizontal.3", m_settingsTitle, column);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_gridTitle = new QLabel(settings);
    m_grid = new QComboBox(settings);
    // The entries start without text because relabel() words them by index, 0 and 1, so their
    // order must match there. The item data carries the grid in bytes, which is what the view
    // model receives.
    m_grid->addItem(QString(), 512);
    m_grid->addItem(QString(), 4096);
    form->addRow(m_gridTitle, m_grid);
    m_minSizeTitle = new QLabel(settings);
    m_minSize = new QComboBox(settings);
    // These texts read the same in both languages, so they are set once here and relabel() leaves
    // them alone. The item data is the size in KiB.
    for (int kib : {1, 4, 32, 256})
        m_minSize->addItem(QStringLiteral("%1 KiB").arg(kib), kib);
    form->addRow(m_minSizeTitle, m_minSize);
    settings->content()->addLayout(form);
    m_hint = ui::captionLabel(settings);
    settings->content()->addWidget(m_hint);
    // QComboBox::activated fires only on a choice by the user, so the setCurrentIndex() calls in
    // refresh() do not come back here as new settings.
    connect(m_grid, &QComboBox::activated, this, [this](int i) { m_vm->setAlignChoice(m_grid->itemData(i).toInt()); });
    connect(m_minSize, &QComboBox::activated, this,
            [this](int i) { m_vm->setMinSizeKiB(m_minSize->itemData(i).toInt()); });
    stack->addWidget(settings);

    auto* buttons = new QHBoxLayout;
    m_start = makeStartButton(brand, "magnifyingglass", column);
    m_pause = new QPushButton(column);
    m_stop = new QPushButton(column);
    buttons->addWidget(m_start);
    buttons->addWidget(m_pause);
    buttons->addWidget(m_stop);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    connect(m_start, &QPushButton::clicked, m_vm, &RecoveryViewModel::startCarving);
    connect(m_pause, &QPushButton::clicked, m_vm, &RecoveryViewModel::toggleCarvePause);
    // The control is fetched at the moment of the click, so the button acts on what carveControl()
    // returns then, not on what it returned when the page was built.
    connect(m_stop, &QPushButton::clicked, this, [this] { cancelJob(m_vm->carveControl()); });

    m_bar = makeProgressBar(brand, column);
    stack->addWidget(m_bar);
    m_progressLine = ui::captionLabel(column);
    stack->addWidget(m_progressLine);
    m_note = ui::calloutLabel(column);
    stack->addWidget(m_note);
    return column;
}

// Rewrites the texts that depend on the language, including the heads and cells of the table. The
// pause button and the progress line depend on the run as well, so refresh() words those, and it
// is called at the end for that reason.
void FindFilesPage::relabel()
{
    m_description->setText(ui::wording(
        "Searches the image for files by their signature and writes them to the destination folder. This works even "
        "if the file system is destroyed. Names and folders are lost; files are named by number and position.",
        "Sucht im Abbild nach Dateien anhand ihrer Kennung und schreibt sie in den Zielordner. Das klappt auch, wenn "
        "das Dateisystem zerstört ist. Namen und Ordner gehen dabei verloren, die Dateien heißen nach Nummer und "
        "Fundstelle."));
    m_typesTitle->setText(ui::wording("File types", "Dateitypen"));
    for (std::size_t i = 0; i < m_groupTitles.size(); ++i)
        m_groupTitles[i]->setText(QString::fromUtf8(analysis::groupTitle(m_groupKeys[i], ui::isGerman())));
    m_settingsTitle->setText(ui::wording("Settings", "Einstellungen"));
    m_gridTitle->setText(ui::wording("Search grid", "Suchraster"));
    m_grid->setItemText(0, ui::wording("512 bytes (thorough)", "512 Byte (gründlich)"));
    m_grid->setItemText(1, ui::wording("4 KiB (faster)", "4 KiB (schneller)"));
    m_minSizeTitle->setText(ui::wording("Minimum size", "Mindestgröße"));
    m_hint->setText(ui::wording("A larger value hides small finds such as icons and thumbnails.",
                                "Ein größerer Wert blendet kleine Funde wie Symbole und Vorschaubilder aus."));
    m_start->setText(ui::wording("Start search", "Suche starten"));
    m_stop->setText(ui::wording("Stop", "Stopp"));
    m_model->relabel();
    refresh();
}

// Copies the view model's state into the widgets and can be called at any time after construction.
// While carving runs, the file types and settings are locked and the start button gives way to
// pause and stop.
void FindFilesPage::refresh()
{
    const bool carving = m_vm->carving();
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        // Without the blocker, setChecked() would emit toggled and send the value just read back
        // into setSigEnabled().
        QSignalBlocker block(m_boxes[i]);
        m_boxes[i]->setChecked(m_vm->enabledSigs().count(m_boxIds[i]) > 0);
        m_boxes[i]->setEnabled(!carving);
    }
    // findData() gives -1 for a value that has no entry, which leaves the picker with nothing
    // selected.
    m_grid->setCurrentIndex(m_grid->findData(m_vm->alignChoice()));
    m_minSize->setCurrentIndex(m_minSize->findData(m_vm->minSizeKiB()));
    m_grid->setEnabled(!carving);
    m_minSize->setEnabled(!carving);
    m_start->setVisible(!carving);
    m_pause->setVisible(carving);
    m_stop->setVisible(carving);
    m_pause->setText(m_vm->carvePaused() ? ui::wording("Resume", "Fortsetzen") : QStringLiteral("Pause"));

    // A total above zero keeps the bar and its line visible once carving has ended, so the last
    // figures can still be read.
    const bool showProgress = carving || m_vm->carveTotal() > 0;
    m_bar->setVisible(showProgress);
    m_progressLine->setVisible(showProgress);
    if (showProgress) {
        setProgress(m_bar, m_vm->carveScanned(), m_vm->carveTotal());
        const bool german = ui::isGerman();
        m_progressLine->setText(ui::wording(german, "Read: ", "Gelesen: ") +
                                ui::formatByteCount(static_cast<std::uint64_t>(m_vm->carveScanned()), german) +
                                ui::wording(german, " of ", " von ") +
                                ui::formatByteCount(static_cast<std::uint64_t>(m_vm->carveTotal()), german) +
                                ui::wording(german, " · Finds: ", " · Funde: ") + QString::number(m_vm->hits().size()));
    }
    m_note->setVisible(!m_vm->carveNote().isEmpty());
    m_note->setText(m_vm->carveNote());
}

}  // namespace halvora::recovery_screen
