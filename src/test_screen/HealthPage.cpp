/*
 * Shows a drive's health as a fixed card with the read buttons and, below it, a report area that
 * is thrown away and built anew. Button clicks only call the view model; its changed signal and
 * the language store's signal both lead back to refresh. That method updates texts and button
 * states each time, but calls rebuildReport only if the report generation or the language differs
 * from what was last built. The rebuild fills one vertical stack from top to bottom, so the order
 * in which its blocks are created is the order on the page.
 */
#include "test_screen/HealthPage.h"

#include "test_screen/HealthFigures.h"
#include "test_screen/TestParts.h"
#include "test_screen/TestView.h"
#include "test_screen/TestViewModel.h"
#include "ui/BusySpinner.h"
#include "ui/LangStore.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"
#include "ui/SymbolIcon.h"
#include "ui/Wording.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvora::test_screen {

namespace {

// Takes the codes of worstLevel. Rating 0 falls to the brand colour, so a report without any rated
// row gets a neutral head instead of a warning or a healthy green.
QColor ratingColor(int rating, const QColor& brand)
{
    switch (rating) {
    case 1:
        return ui::orangeColor();
    case 2:
        return ui::redColor();
    case 3:
        return ui::greenColor();
    default:
        return brand;
    }
}

// The dashboard head: a card of its own in the rating colour.
class SummaryCard : public QWidget {
public:
    SummaryCard(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color)
    {
        setObjectName(QStringLiteral("driveSummaryCard"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is 1 wide and centred on the outline. Moving each edge in by half of that keeps
        // the whole line inside the widget; on the bare rectangle its outer half would be cut off.
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(card.topLeft(), card.bottomRight());
        fill.setColorAt(0, ui::withOpacity(m_color, 0.18));
        fill.setColorAt(1, ui::withOpacity(m_color, 0.04));
        painter.setPen(QPen(ui::withOpacity(m_color, 0.35), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(card, 16, 16);
    }

private:
    QColor m_color;
};

QLabel* wrapped(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

// `vm` must not be null, as the constructor already connects to it and reads from it.
// `tileColumns` is kept as a reference, so the caller's object has to outlive the page. The labels
// and buttons take m_readCard as parent, and the report stack takes m_reportArea, so those members
// must stay declared ahead of the ones that use them: members are initialised in order of
// declaration.
HealthPage::HealthPage(TestViewModel* vm, const QColor& brand, const TileColumns& tileColumns, QWidget* parent)
    : QWidget(parent),
      m_vm(vm),
      m_brand(brand),
      m_tileColumns(tileColumns),
      m_readCard(new TestCard(brand, "stethoscope", this)),
      m_explanation(wrapped(QString(), ui::Card::calloutFont(font()), m_readCard)),
      m_read(new QPushButton(m_readCard)),
      m_admin(new QPushButton(m_readCard)),
      m_copy(new QPushButton(m_readCard)),
      m_spinner(new ui::BusySpinner(m_readCard)),
      m_reportArea(new QWidget(this)),
      m_reportStack(new QVBoxLayout(m_reportArea))
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);
    ui::setTextColor(m_explanation, ui::secondaryColor());
    m_readCard->content()->addWidget(m_explanation);
    auto* buttons = new QHBoxLayout;
    makeProminent(m_read, brand, "stethoscope", false);
    m_admin->setIcon(ui::symbolIcon("lock.open"));
    m_copy->setIcon(ui::symbolIcon("doc.on.doc"));
    buttons->addWidget(m_read);
    buttons->addWidget(m_admin);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_spinner);
    buttons->addStretch(1);
    m_readCard->content()->addLayout(buttons);
    page->addWidget(m_readCard);
    m_reportStack->setContentsMargins(0, 0, 0, 0);
    m_reportStack->setSpacing(16);
    page->addWidget(m_reportArea);

    // The view model is the context object, so these connections end when it is destroyed; they
    // also end with the buttons, which are children of the page, so the captured `this` can't be
    // used after the page is gone.
    connect(m_read, &QPushButton::clicked, m_vm, [this] { m_vm->readReport(false); });
    connect(m_admin, &QPushButton::clicked, m_vm, [this] { m_vm->readReport(true); });
    connect(m_copy, &QPushButton::clicked, m_vm, [this] { m_vm->copyReport(); });
    connect(m_vm, &TestViewModel::changed, this, &HealthPage::refresh);
    connect(&ui::LangStore::shared(), &ui::LangStore::codeChanged, this, &HealthPage::refresh);
    // The buttons and the explanation were created without text, so this first call fills them and
    // sets their state before any signal arrives.
    refresh();
}

// Can be called at any time and as often as needed: the read card is updated in place, and the
// costly report part is skipped while it is up to date. All texts are set here and not in the
// constructor, so that a change of language reaches them.
void HealthPage::refresh()
{
    m_readCard->setHeading(ui::wording("Read drive data", "Laufwerksdaten lesen"));
    m_explanation->setText(ui::wording(
        "Shows as much as possible: model, connection, capacity, SMART health, temperature, wear, data written, "
        "power-on hours, error counters. For USB enclosures the data from Linux is often not enough, then smartctl "
        "helps (see below).",
        "Zeigt so viele Angaben wie möglich: Modell, Anschluss, Kapazität, SMART-Zustand, Temperatur, Verschleiß, "
        "geschriebene Datenmenge, Betriebsstunden, Fehlerzähler. Bei USB-Gehäusen reichen die Angaben von Linux oft "
        "nicht, dann hilft smartctl (siehe unten)."));
    // Both read buttons need a selected source and stay disabled while a read is running, so a
    // second read can't be started from this page during the first.
    const bool canRead = m_vm->selectedSource() != nullptr && !m_vm->reading();
    m_read->setText(ui::wording("Read data", "Daten lesen"));
    m_read->setEnabled(canRead);
    m_admin->setText(ui::wording("With administrator rights", "Mit Administratorrechten"));
    m_admin->setToolTip(ui::wording("Only needed if smartctl returns no values without administrator rights.",
                                    "Nur nötig, wenn smartctl ohne Administratorrechte keine Werte liefert."));
    m_admin->setEnabled(canRead);
    m_copy->setText(ui::wording("Copy", "Kopieren"));
    m_copy->setVisible(m_vm->report().has_value());
    m_spinner->setVisible(m_vm->reading());
    // The generation and language start as 0 and false, which may equal the real values on the
    // first call. The null marker forces that first build, which also hides the area while there
    // is no report.
    if (m_shownGeneration != m_vm->reportGeneration() || m_shownGerman != ui::isGerman() || !m_shownReport)
        rebuildReport();
}

// Relies on children being listed in the order they were created, which matches the page because
// rebuildReport adds each card to the stack right after making it. The summary head and the tile
// grid are direct children too, but no TestCard, so they are left out.
std::vector<TestCard*> HealthPage::reportCards() const
{
    const auto found = m_reportArea->findChildren<TestCard*>(QString(), Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
}

void HealthPage::rebuildReport()
{
    // What is being built is recorded before the early return below, so having no report also
    // counts as built and isn't repeated on each refresh.
    m_shownGeneration = m_vm->reportGeneration();
    m_shownGerman = ui::isGerman();
    // Serves only as a mark that a build has run; it is compared with null and never dereferenced.
    m_shownReport = this;
    // takeAt hands the item over, so both the item and its widget have to be deleted here. The
    // widget goes at once, together with its children; with a delayed deletion reportCards would
    // still find the old cards.
    while (QLayoutItem* item = m_reportStack->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These pointed into the widgets just deleted. They are cleared before the early return, so
    // the accessors give null when there is no report.
    m_ring = nullptr;
    m_rating = nullptr;
    m_tiles = nullptr;
    const auto& report = m_vm->report();
    m_reportArea->setVisible(report.has_value());
    if (!report)
        return;

    // The rating covers the sections as well, so one critical row deep in a section turns the head
    // red. Life, model and capacity are looked up in the summary alone.
    const std::vector<InfoRow> rows = allRows(*report);
    const int rating = worstLevel(rows);
    const QColor color = ratingColor(rating, m_brand);
    const auto life = lifeFigure(report->summary);

    auto* summary = new SummaryCard(color, m_reportArea);
    auto* head = new QHBoxLayout(summary);
    head->setContentsMargins(18, 18, 18, 18);
    head->setSpacing(22);
    m_ring = new RingGauge(128, 14.08, summary);
    // Three cases: a life of 97 fills 0.97 of the ring and reads "97 %"; without a life figure a
    // rated report gets a full ring with a tick in the rating colour; with neither, the ring stays
    // empty around a question mark. The tick stands for any rating, so only its colour and the
    // text beside it tell healthy from critical.
    if (life)
        m_ring->setValues(*life / 100, color, QString::asprintf("%.0f %%", *life),
                          ui::wording("Life left", "Lebensdauer"));
    else if (rating != 0)
        m_ring->setValues(1, color, QStringLiteral("✓"), QString());
    else
        m_ring->setValues(0, color, QStringLiteral("?"), QString());
    head->addWidget(m_ring);

    auto* facts = new QVBoxLayout;
    facts->setSpacing(6);
    auto* ratingRow = new QHBoxLayout;
    ratingRow->setSpacing(8);
    ratingRow->addWidget(dotLabel(color, 12, summary));
    m_rating = new QLabel(ratingText(rating, ui::isGerman()), summary);
    QFont title2 = font();
    title2.setPointSizeF(font().pointSizeF() * 1.5);
    title2.setBold(true);
    m_rating->setFont(title2);
    m_rating->setObjectName(QStringLiteral("rating"));
    ratingRow->addWidget(m_rating);
    ratingRow->addStretch(1);
    facts->addLayout(ratingRow);

    const InfoRow* model = findRow(report->summary, {QStringLiteral("modell"), QStringLiteral("model")});
    // Without a model row the name of the drive the report was read from takes its place, so the
    // headline isn't missing; that name then also appears in the small line below.
    auto* modelLabel = wrapped(model ? QString::fromStdString(model->value) : m_vm->reportDrive(),
                               ui::Card::headlineFont(font()), summary);
    modelLabel->setObjectName(QStringLiteral("model"));
    facts->addWidget(modelLabel);
    if (const InfoRow* capacity = findRow(report->summary, {QStringLiteral("kapazität"), QStringLiteral("capacity")})) {
        auto* capacityLabel = wrapped(QString::fromStdString(capacity->value), ui::Card::calloutFont(font()), summary);
        capacityLabel->setObjectName(QStringLiteral("capacity"));
        ui::setTextColor(capacityLabel, ui::secondaryColor());
        facts->addWidget(capacityLabel);
    }
    QFont mono = ui::Card::captionFont(font());
    // The style hint lets Qt choose a fixed-width substitute if no family of this name is found.
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    auto* driveLabel = wrapped(m_vm->reportDrive(), mono, summary);
    driveLabel->setObjectName(QStringLiteral("drive"));
    ui::setTextColor(driveLabel, ui::secondaryColor());
    facts->addWidget(driveLabel);
    // Separate from the smartctl hint further down: this line depends on whether SMART values were
    // read, the hint on whether the report has a path to smartctl. Either can appear without the
    // other.
    if (!report->smartValuesRead) {
        auto* limited =
            wrapped(ui::wording("Limited data without smartctl.", "Ohne smartctl nur eingeschränkte Angaben."),
                    ui::Card::captionFont(font()), summary);
        limited->setObjectName(QStringLiteral("limited"));
        ui::setTextColor(limited, ui::orangeColor());
        facts->addWidget(limited);
    }
    head->addLayout(facts, 1);
    m_reportStack->addWidget(summary);

    m_tiles = new TileGrid(m_tileColumns, m_reportArea);
    std::vector<QWidget*> tiles;
    for (const Tile& tile : keyTiles(rows))
        tiles.push_back(new MetricTile(m_brand, tile.symbol, tile.title, tile.value, tile.level, m_tiles));
    // The grid takes over the tiles and deletes them itself when it is given new ones, so they
    // must not be deleted or kept elsewhere.
    m_tiles->setTiles(std::move(tiles));
    m_reportStack->addWidget(m_tiles);

    if (!report->notes.empty()) {
        auto* notes = new TestCard(m_brand, "info.circle.fill", m_reportArea);
        notes->setHeading(ui::wording("Notes", "Hinweise"));
        for (const std::string& note : report->notes)
            notes->content()->addWidget(wrapped(QString::fromStdString(note), ui::Card::calloutFont(font()), notes));
        m_reportStack->addWidget(notes);
    }
    if (!report->smartctlPath) {
        auto* hint = new TestCard(m_brand, "wrench.and.screwdriver", m_reportArea);
        hint->setHeading(ui::wording("More SMART values with smartctl", "Mehr SMART-Werte mit smartctl"));
        hint->content()->addWidget(wrapped(
            ui::wording("Linux does not provide temperature, wear, data written, power-on hours, unsafe shutdowns and "
                        "media errors on its own, particularly not for NVMe drives in USB enclosures. For these, "
                        "Halvora uses the free program smartctl (smartmontools) as soon as it is installed on this "
                        "computer; the app detects it automatically. smartctl is not part of this app.",
                        "Temperatur, Verschleiß, geschriebene Datenmenge, Betriebsstunden, unsichere Abschaltungen und "
                        "Medienfehler liefert Linux nicht von sich aus, besonders nicht bei NVMe-Laufwerken in "
                        "USB-Gehäusen. Dafür nutzt Halvora das kostenlose Programm smartctl (smartmontools), sobald es "
                        "auf diesem Rechner installiert ist; die App erkennt es automatisch. smartctl ist kein Teil "
                        "dieser App."),
            ui::Card::calloutFont(font()), hint));
        auto* install = wrapped(
            ui::wording("Installation for example with apt: sudo apt install smartmontools – or with the source "
                        "package from https://www.smartmontools.org, if your distribution does not offer one.",
                        "Installation zum Beispiel mit apt: sudo apt install smartmontools – oder mit dem Quellpaket "
                        "von https://www.smartmontools.org, falls deine Distribution keines anbietet."),
            ui::Card::captionFont(font()), hint);
        ui::setTextColor(install, ui::secondaryColor());
        hint->content()->addWidget(install);
        m_reportStack->addWidget(hint);
    }
    if (!report->summary.empty()) {
        auto* card = new TestCard(m_brand, "list.bullet.rectangle", m_reportArea);
        card->setHeading(ui::wording("Key values", "Wichtigste Werte"));
        card->content()->addWidget(rowList(report->summary, card));
        m_reportStack->addWidget(card);
    }
    for (const diagnostics::InfoSection& section : report->sections) {
        // A section without rows would leave a card with nothing but a heading.
        if (section.rows.empty())
            continue;
        auto* card = new TestCard(m_brand, "chevron.right.circle", m_reportArea);
        card->setHeading(QString::fromStdString(section.title));
        card->content()->addWidget(rowList(section.rows, card));
        m_reportStack->addWidget(card);
    }
}

}  // namespace halvora::test_screen
