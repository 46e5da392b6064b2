/*
 * Lays out the recovery screen and keeps it in step with one view model. Clicks and page choices
 * go to the model, which answers with changed; refresh then sets the widgets anew from its
 * getters, so the view keeps no copy of that state. A language change runs relabel, which words
 * the fixed texts and ends in refresh for those that depend on state. The cards, picker and pages
 * have to exist before the first relabel, since it touches them all.
 */
#include "recovery_screen/RecoveryView.h"

#include "recovery_screen/DeletedFilesPage.h"
#include "recovery_screen/FindFilesPage.h"
#include "recovery_screen/MountPage.h"
#include "recovery_screen/PartitionsPage.h"
#include "recovery_screen/RecoveryViewModel.h"
#include "ui/ByteCountFormat.h"
#include "ui/Card.h"
#include "ui/LangStore.h"
#include "ui/PinnedFooterColumn.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"
#include "ui/SegmentedPicker.h"
#include "ui/SymbolIcon.h"
#include "ui/Wording.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace halvora::recovery_screen {

namespace {

// Index of the mount page in both the picker's tags and the stack, and the fallback for page
// numbers outside 0 to 2.
constexpr int kMountIndex = 3;

}  // namespace

RecoveryView::RecoveryView(const QColor& brand, QWidget* parent)
    : RecoveryView(systemServices(), systemDesktop(), brand, parent)
{}

// The model is made in the initializer list because the cards, the picker and the pages built
// below connect to it or take a pointer to it.
RecoveryView::RecoveryView(RecoveryServices services, RecoveryDesktop desktop, const QColor& brand, QWidget* parent)
    : QWidget(parent),
      m_vm(new RecoveryViewModel(std::move(services), this)),
      m_brand(brand),
      m_desktop(std::move(desktop))
{
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(buildHeader());
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.35);"));
    body->addWidget(divider);

    m_picker = new ui::SegmentedPicker({0, 1, 2, 3}, this);
    m_picker->setFixedWidth(560);
    body->addSpacing(10);
    body->addWidget(m_picker, 0, Qt::AlignHCenter);
    body->addSpacing(10);
    connect(m_picker, &ui::SegmentedPicker::chosen, m_vm, &RecoveryViewModel::setPage);

    m_find = new FindFilesPage(m_vm, brand, m_desktop);
    m_deleted = new DeletedFilesPage(m_vm, brand);
    m_partitions = new PartitionsPage(m_vm, brand);
    m_mount = new MountPage(m_vm, brand, m_desktop);
    m_stack = new QStackedWidget(this);
    // This order fixes the stack's indices: 0 find, 1 deleted, 2 partitions, 3 mount. It has to
    // match the picker's tags and the label order in relabel, because refresh gives the same
    // number to both.
    for (QWidget* page : std::initializer_list<QWidget*>{m_find, m_deleted, m_partitions, m_mount})
        m_stack->addWidget(scrolling(page));
    body->addWidget(m_stack, 1);

    connect(m_vm, &RecoveryViewModel::changed, this, &RecoveryView::refresh);
    connect(&ui::LangStore::shared(), &ui::LangStore::codeChanged, this, &RecoveryView::relabel);
    relabel();
}

// The pages and their connections go before the model.
RecoveryView::~RecoveryView()
{
    // The stack owns the pages through their scroll areas, so they are deleted with it. Left to
    // the base class, the model could be deleted while pages still hold a pointer to it.
    delete m_stack;
    m_stack = nullptr;
}

// Puts the page in a padded frame and the frame in a scroll area. The layout makes the page a
// direct child of the frame, which currentPage relies on. The area has no parent until the stack
// takes it.
QScrollArea* RecoveryView::scrolling(QWidget* page)
{
    auto* frame = new QWidget;
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 0, 16, 16);
    layout->addWidget(page);
    return ui::verticalScrollArea(frame, nullptr);
}

QWidget* RecoveryView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* stack = new QVBoxLayout(header);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(10);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    // Both cards get stretch 1, so they share the width equally; the top alignment keeps one card
    // from growing when the other shows its warning row.
    cards->addWidget(buildSourceCard(), 1, Qt::AlignTop);
    cards->addWidget(buildDestinationCard(), 1, Qt::AlignTop);
    stack->addLayout(cards);
    m_info = ui::calloutLabel(header);
    ui::setTextColor(m_info, ui::orangeColor());
    stack->addWidget(m_info);
    m_notice = ui::captionLabel(header);
    stack->addWidget(m_notice);
    return header;
}

// Builds the card without wording: relabel sets the title and button text, refresh the path and
// size.
QWidget* RecoveryView::buildSourceCard()
{
    ui::Card* card = makeCard("externaldrive.fill", m_sourceTitle, this);
    m_sourcePath = new PathLabel(card);
    m_sourcePath->setFont(ui::Card::calloutFont(m_sourcePath->font()));
    card->content()->addWidget(m_sourcePath);
    m_sourceSize = ui::captionLabel(card);
    card->content()->addWidget(m_sourceSize);
    m_chooseImage = new QPushButton(card);
    card->content()->addWidget(m_chooseImage, 0, Qt::AlignLeft);
    connect(m_chooseImage, &QPushButton::clicked, m_vm, &RecoveryViewModel::chooseImage);
    return card;
}

QWidget* RecoveryView::buildDestinationCard()
{
    ui::Card* card = makeCard("folder.fill", m_destTitle, this);
    m_destPath = new PathLabel(card);
    m_destPath->setFont(ui::Card::calloutFont(m_destPath->font()));
    card->content()->addWidget(m_destPath);
    // Icon and text share one row widget, so refresh shows or hides the whole warning with one
    // call.
    m_sameDriveRow = new QWidget(card);
    auto* warning = new QHBoxLayout(m_sameDriveRow);
    warning->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(m_sameDriveRow);
    icon->setPixmap(ui::symbolPixmap("exclamationmark.triangle.fill", ui::orangeColor(), 14, devicePixelRatioF()));
    warning->addWidget(icon, 0, Qt::AlignTop);
    m_sameDrive = ui::captionLabel(m_sameDriveRow);
    ui::setTextColor(m_sameDrive, ui::orangeColor());
    warning->addWidget(m_sameDrive, 1);
    card->content()->addWidget(m_sameDriveRow);
    m_chooseFolder = new QPushButton(card);
    card->content()->addWidget(m_chooseFolder, 0, Qt::AlignLeft);
    connect(m_chooseFolder, &QPushButton::clicked, m_vm, &RecoveryViewModel::chooseDestination);
    return card;
}

// Walks back through what scrolling built: the scroll area, its frame, then the page inside. Gives
// null when the stack has no current scroll area.
QWidget* RecoveryView::currentPage() const
{
    auto* area = qobject_cast<QScrollArea*>(m_stack->currentWidget());
    return area ? area->widget()->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void RecoveryView::relabel()
{
    m_sourceTitle->setText(ui::wording("Source: image file", "Quelle: Abbild-Datei"));
    m_chooseImage->setText(ui::wording("Choose image …", "Abbild wählen …"));
    m_destTitle->setText(ui::wording("Destination: folder for recovered files", "Ziel: Ordner für gerettete Dateien"));
    m_sameDrive->setText(ui::wording("Destination and source are on the same drive. Better choose another drive.",
                                     "Ziel und Quelle liegen auf demselben Laufwerk. Besser ein anderes Laufwerk "
                                     "wählen."));
    m_chooseFolder->setText(ui::wording("Choose folder …", "Ordner wählen …"));
    m_notice->setText(ui::wording(
        "These functions only read the image file. The drive itself is not changed. Always work on a copy and save "
        "results to another, healthy drive.",
        "Diese Funktionen lesen nur an der Abbild-Datei. Das Laufwerk selbst wird nicht verändert. Arbeite immer an "
        "einer Kopie und speichere Ergebnisse auf einem anderen, gesunden Laufwerk."));
    m_picker->setLabels({ui::wording("Find files", "Dateien finden"), ui::wording("Deleted files", "Gelöschte Dateien"),
                         ui::wording("Partitions", "Partitionen"), ui::wording("Mount", "Einhängen")});
    m_find->relabel();
    m_deleted->relabel();
    m_partitions->relabel();
    m_mount->relabel();
    // The placeholders and the byte count depend on the language too, and refresh is what sets
    // them.
    refresh();
}

void RecoveryView::refresh()
{
    const bool haveSource = !m_vm->sourcePath().isEmpty();
    m_sourcePath->setPath(haveSource ? m_vm->sourcePath()
                                     : ui::wording("No image chosen yet", "Noch kein Abbild gewählt"));
    // setPath makes its text the tooltip as well, so the tooltip of a placeholder has to be
    // cleared after that call, not before.
    if (!haveSource)
        m_sourcePath->setToolTip(QString());
    ui::setTextColor(m_sourcePath, haveSource ? ui::labelColor() : ui::secondaryColor());
    // The model stores 0 both for an empty file and for a size it could not read; the row is
    // hidden in either case.
    m_sourceSize->setVisible(m_vm->sourceSize() >= 1);
    // The clamp to 0 comes before the cast to unsigned, where a negative number would turn into a
    // huge one.
    m_sourceSize->setText(
        ui::formatByteCount(static_cast<std::uint64_t>(std::max<std::int64_t>(m_vm->sourceSize(), 0)), ui::isGerman()));
    // The image stays while a job reads it.
    m_chooseImage->setEnabled(!m_vm->sourceLocked());

    const bool haveDest = m_vm->destURL().has_value();
    m_destPath->setPath(haveDest ? *m_vm->destURL()
                                 : ui::wording("No destination folder chosen yet", "Noch kein Zielordner gewählt"));
    if (!haveDest)
        m_destPath->setToolTip(QString());
    ui::setTextColor(m_destPath, haveDest ? ui::labelColor() : ui::secondaryColor());
    // The volume test runs anew on each refresh, so the warning follows the current paths without
    // a stored flag. With the system services that means two stat calls on the main thread once
    // both paths are set.
    m_sameDriveRow->setVisible(m_vm->destinationOnSourceVolume());

    m_info->setVisible(!m_vm->infoMessage().isEmpty());
    m_info->setText(m_vm->infoMessage());

    const int page = m_vm->page();
    // Pages 0, 1 and 2 map to themselves and other numbers to the mount page, so 7 and -1 both
    // give 3. The stack below uses the same rule, which keeps picker and page together.
    m_picker->setCurrentTag(page >= 0 && page <= 2 ? page : kMountIndex);
    m_stack->setCurrentIndex(page >= 0 && page <= 2 ? page : kMountIndex);
    // Hidden pages are refreshed too, so switching to one shows the current state at once.
    m_find->refresh();
    m_deleted->refresh();
    m_partitions->refresh();
    m_mount->refresh();
}

}  // namespace halvora::recovery_screen
