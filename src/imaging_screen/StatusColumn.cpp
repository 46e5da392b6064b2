/*
 * Stacks the banner, an introductory card and four status cards in one column and switches between
 * them as the model changes. The constructor builds every card once; refresh() runs at its end and
 * on each model or language change, and from then on only visibility, texts and data change.
 * Whether the model has a status decides between the introduction and the four cards. Chart, block
 * map and log get their data pushed from here, while the banner and the progress card are handed
 * the model itself.
 */
#include "imaging_screen/StatusColumn.h"

#include "imaging_screen/BlockMapView.h"
#include "imaging_screen/LegendItem.h"
#include "imaging_screen/LogList.h"
#include "imaging_screen/ProgressCard.h"
#include "imaging_screen/RateChartView.h"
#include "imaging_screen/RescueViewModel.h"
#include "imaging_screen/StatusBannerView.h"
#include "ui/Card.h"
#include "ui/LangStore.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"
#include "ui/Wording.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace halvora::imaging_screen {

namespace {
constexpr int kMapColumns = 64;
}

// Members are initialised in the order the header declares them, so each card must stay declared
// before the widget created inside it.
StatusColumn::StatusColumn(RescueViewModel* model, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_banner(new StatusBannerView(model, this)),
      m_ready(new ui::Card(this)),
      m_intro(ui::calloutLabel(m_ready)),
      m_progress(new ProgressCard(model, this)),
      m_rateCard(new ui::Card(this)),
      m_rateChart(new RateChartView(m_rateCard)),
      m_mapCard(new ui::Card(this)),
      m_blockMap(new BlockMapView(m_mapCard)),
      m_logCard(new ui::Card(this)),
      m_log(new LogList(m_logCard))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    ui::setTextColor(m_intro, ui::secondaryColor());
    m_ready->content()->addWidget(m_intro);
    m_rateCard->content()->addWidget(m_rateChart);
    m_mapCard->content()->addWidget(m_blockMap);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(14);
    // The order must match the texts refresh() sets by index: 0 pending, 1 read, 2 being rescued,
    // 3 unreadable.
    const std::array<QColor, 4> colors{ui::withOpacity(ui::secondaryColor(), 0.18), ui::greenColor(), ui::orangeColor(),
                                       ui::redColor()};
    for (std::size_t i = 0; i < m_legend.size(); ++i) {
        m_legend[i] = new LegendItem(colors[i], m_mapCard);
        legend->addWidget(m_legend[i]);
    }
    legend->addStretch(1);
    m_mapCard->content()->addLayout(legend);
    m_logCard->content()->addWidget(m_log);
    // The list order is the order on screen. The element type is spelled out because the members
    // are pointers to different classes.
    for (QWidget* w : std::initializer_list<QWidget*>{m_banner, m_ready, m_progress, m_rateCard, m_mapCard, m_logCard})
        column->addWidget(w);
    column->addStretch(1);

    connect(m_model, &RescueViewModel::changed, this, &StatusColumn::refresh);
    connect(&ui::LangStore::shared(), &ui::LangStore::codeChanged, this, &StatusColumn::refresh);
    refresh();
}

void StatusColumn::refresh()
{
    const auto& status = m_model->status();
    // A run that has not delivered a status yet shows the banner and the "Ready" card together,
    // since the card depends on the status alone.
    m_banner->setVisible(m_model->running() || status.has_value());
    m_ready->setVisible(!status);
    for (QWidget* card : std::initializer_list<QWidget*>{m_progress, m_rateCard, m_mapCard, m_logCard})
        card->setVisible(status.has_value());

    // Texts are set for hidden cards too, so a card that appears later is already in the current
    // language.
    m_ready->setTitle(ui::wording("Ready", "Bereit"));
    m_intro->setText(ui::wording(
        "Choose source and target on the left and start the image. The app reads the drive block by block through "
        "the raw device without mounting or writing it. Unreadable areas are skipped, examined more finely later and "
        "stored as zeros in the image; the mapfile remembers everything and allows resuming at any time.",
        "Wähle links Quelle und Ziel und starte das Abbild. Die App liest das Laufwerk Block für Block über das "
        "Rohgerät, ohne es einzuhängen oder zu beschreiben. Nicht lesbare Stellen werden übersprungen, später feiner "
        "untersucht und im Abbild als Nullen abgelegt; das Mapfile merkt sich alles und erlaubt jederzeit das "
        "Fortsetzen."));
    m_rateCard->setTitle(ui::wording("Data rate", "Datenrate"));
    m_mapCard->setTitle(ui::wording("Block map", "Blockkarte"));
    m_logCard->setTitle(ui::wording("Log", "Protokoll"));
    m_legend[0]->setText(ui::wording("pending", "offen"));
    m_legend[1]->setText(ui::wording("read", "gelesen"));
    m_legend[2]->setText(ui::wording("being rescued", "wird gerettet"));
    m_legend[3]->setText(ui::wording("unreadable", "nicht lesbar"));
    // Without a status there are no cells or log to read, and dereferencing the empty optional
    // would be undefined. The hidden cards keep their last contents.
    if (!status)
        return;
    m_rateChart->setSamples(m_model->samples());
    m_blockMap->setCells(status->cells, kMapColumns);
    m_log->setEntries(status->log);
}

}  // namespace halvora::imaging_screen
