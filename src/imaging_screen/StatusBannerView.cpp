/*
 * Shows a composed StatusBanner as a tinted rounded panel, with a spinner or symbol on the left
 * and up to four stacked texts beside it. Model changes, language changes and a one-second timer
 * all end in refresh(), which gathers the facts through bannerAt(), lets StatusBanner::compose()
 * decide the content and copies the result into the child widgets. refresh() also stores the
 * tone's colour in m_color, which paintEvent() reads for fill and outline. The timer is started by
 * showEvent() and stopped by hideEvent(), so a hidden banner follows the signals alone.
 */
#include "imaging_screen/StatusBannerView.h"

#include "imaging_screen/RescueViewModel.h"
#include "ui/BusySpinner.h"
#include "ui/Card.h"
#include "ui/LangStore.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"
#include "ui/SymbolIcon.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace halvora::imaging_screen {

namespace {

constexpr int kLeadSize = 22;

// Gives fractional seconds, the unit of StatusBanner::Facts: 1500 ms become 1.5. An unset time
// stays unset.
std::optional<double> secondsOf(const std::optional<QDateTime>& at)
{
    if (!at)
        return std::nullopt;
    return at->toMSecsSinceEpoch() / 1000.0;
}

}  // namespace

StatusBannerView::StatusBannerView(RescueViewModel* model, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_tick(new QTimer(this)),
      m_spinner(new ui::BusySpinner(this)),
      m_symbol(new QLabel(this)),
      m_title(new QLabel(this)),
      m_subtitle(ui::calloutLabel(this)),
      m_detail(ui::calloutLabel(this)),
      m_statusLine(ui::captionLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto* lead = new QWidget(this);
    // The fixed square keeps the texts in place when spinner and symbol swap or both are hidden.
    lead->setFixedSize(kLeadSize, kLeadSize);
    auto* leadLayout = new QHBoxLayout(lead);
    leadLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner->setParent(lead);
    m_symbol->setParent(lead);
    m_spinner->setFixedSize(18, 18);
    leadLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    leadLayout->addWidget(m_symbol, 0, Qt::AlignCenter);
    row->addWidget(lead, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title->setFont(ui::Card::headlineFont(font()));
    m_title->setWordWrap(true);
    for (QLabel* label : {m_title, m_subtitle, m_detail, m_statusLine})
        texts->addWidget(label);
    row->addLayout(texts, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &StatusBannerView::refresh);
    connect(m_model, &RescueViewModel::changed, this, &StatusBannerView::refresh);
    connect(&ui::LangStore::shared(), &ui::LangStore::codeChanged, this, &StatusBannerView::refresh);
    refresh();
}

QColor StatusBannerView::toneColor(StatusBanner::Tone tone)
{
    switch (tone) {
    case StatusBanner::Tone::Green:
        return ui::greenColor();
    case StatusBanner::Tone::Orange:
        return ui::orangeColor();
    case StatusBanner::Tone::Red:
        return ui::redColor();
    case StatusBanner::Tone::Secondary:
        return ui::secondaryColor();
    }
    // The switch has no default, so a compiler can warn about a tone without a case; this return
    // catches values outside the enum.
    return ui::secondaryColor();
}

StatusBanner StatusBannerView::bannerAt(double now) const
{
    StatusBanner::Facts facts;
    // Points into the model's own optional, so the facts must not outlive this call.
    facts.status = m_model->status() ? &*m_model->status() : nullptr;
    facts.now = now;
    facts.startedAt = secondsOf(m_model->startedAt());
    facts.stopRequestedAt = secondsOf(m_model->stopRequestedAt());
    facts.procStat = m_model->procStat();
    facts.german = ui::isGerman();
    return StatusBanner::compose(facts);
}

void StatusBannerView::refresh()
{
    const StatusBanner banner = bannerAt(QDateTime::currentMSecsSinceEpoch() / 1000.0);
    // Set before the symbol and the texts, which are coloured with it below.
    m_color = toneColor(banner.tone);
    m_spinner->setVisible(banner.spinner);
    m_symbol->setVisible(!banner.spinner && !banner.symbol.empty());
    if (!banner.symbol.empty())
        m_symbol->setPixmap(ui::symbolPixmap(banner.symbol, m_color, 20, devicePixelRatioF()));
    m_title->setText(banner.title);
    // With the Secondary tone the title keeps the normal label colour, while detail, fill and
    // outline still take the tone's colour.
    ui::setTextColor(m_title, banner.tone == StatusBanner::Tone::Secondary ? ui::labelColor() : m_color);
    m_subtitle->setText(banner.subtitle);
    m_subtitle->setVisible(!banner.subtitle.isEmpty());
    m_detail->setText(banner.detail);
    ui::setTextColor(m_detail, m_color);
    m_detail->setVisible(!banner.detail.isEmpty());
    m_statusLine->setText(banner.statusLine);
    m_statusLine->setVisible(!banner.statusLine.isEmpty());
    // The labels repaint themselves, but the panel behind them needs this to pick up a new
    // m_color.
    update();
}

void StatusBannerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-pixel outline inside the widget: its centre runs at 0.5, so
    // it covers 0 to 1.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(shape, ui::withOpacity(m_color, 0.1));
    painter.setPen(QPen(ui::withOpacity(m_color, 0.35), 1));
    painter.drawPath(shape);
}

void StatusBannerView::showEvent(QShowEvent*)
{
    // The ages may be old after a hidden spell, and the first tick comes only a second later.
    refresh();
    m_tick->start();
}

void StatusBannerView::hideEvent(QHideEvent*)
{
    m_tick->stop();
}

}  // namespace halvora::imaging_screen
