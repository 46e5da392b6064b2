/*
 * Shows the model's current status by copying a freshly composed ProgressSummary into widgets that
 * the constructor creates once. The refresh at the end of construction fills them, and further
 * ones follow a change of the model or of the language, so a language switch needs no new status.
 * The order of m_figures links layout and values: slots 0 to 2 form the upper row of times, slots
 * 3 to 6 the lower row of counts.
 */
#include "imaging_screen/ProgressCard.h"

#include "imaging_screen/ProgressSummary.h"
#include "imaging_screen/RescueViewModel.h"
#include "ui/FigureView.h"
#include "ui/FullDiskAccessHint.h"
#include "ui/LangStore.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace halvora::imaging_screen {

namespace {

// One step is 0.01 %, so a fraction of 0.1234 sets the bar to 1234.
constexpr int kBarSteps = 10000;

QColor colorOf(ProgressSummary::Tone tone)
{
    switch (tone) {
    case ProgressSummary::Tone::Orange:
        return ui::orangeColor();
    case ProgressSummary::Tone::Red:
        return ui::redColor();
    case ProgressSummary::Tone::Primary:
        break;
    }
    return ui::labelColor();
}

}  // namespace

ProgressCard::ProgressCard(RescueViewModel* model, QWidget* parent)
    : ui::Card(parent),
      m_model(model),
      m_bar(new QProgressBar(this)),
      m_amount(ui::calloutLabel(this)),
      m_message(ui::calloutLabel(this)),
      m_hint(new ui::FullDiskAccessHint(this))
{
    m_bar->setRange(0, kBarSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    content()->addWidget(m_bar);
    content()->addWidget(m_amount);
    for (std::size_t i = 0; i < m_figures.size(); ++i)
        m_figures[i] = new ui::FigureView(this);
    auto* timing = new QHBoxLayout;
    for (int i = 0; i < 3; ++i)
        timing->addWidget(m_figures[i], 1, Qt::AlignTop);
    timing->addStretch(0);
    auto* counts = new QHBoxLayout;
    for (int i = 3; i < 7; ++i)
        counts->addWidget(m_figures[i], 1, Qt::AlignTop);
    content()->addLayout(timing);
    content()->addLayout(counts);
    content()->addWidget(m_message);
    content()->addWidget(m_hint);
    connect(m_model, &RescueViewModel::changed, this, &ProgressCard::refresh);
    connect(&ui::LangStore::shared(), &ui::LangStore::codeChanged, this, &ProgressCard::refresh);
    refresh();
}

void ProgressCard::refresh()
{
    const auto& status = m_model->status();
    // With no status yet nothing is written, and the widgets keep what they last held.
    if (!status)
        return;
    const ProgressSummary p = ProgressSummary::compose(*status, m_model->smoothedRate(), ui::isGerman());
    setTitle(p.title);
    // Only the bar is clamped: at a fraction of 1.02 it stands at 10000 while the amount line
    // reads 102.00 %.
    const double shown = std::clamp(p.fraction, 0.0, 1.0);
    m_bar->setValue(static_cast<int>(std::lround(shown * kBarSteps)));
    m_amount->setText(p.amountLine);
    // Must keep the slot order of the constructor, or a figure lands in the wrong row.
    const std::array<const ProgressSummary::Figure*, 7> figures{&p.rate,     &p.elapsed,    &p.remaining, &p.notRead,
                                                                &p.examined, &p.unreadable, &p.readErrors};
    for (std::size_t i = 0; i < figures.size(); ++i)
        m_figures[i]->setFigure(figures[i]->label, figures[i]->value, colorOf(figures[i]->tone));
    m_message->setVisible(!p.message.isEmpty());
    m_message->setText(p.message);
    ui::setTextColor(m_message, colorOf(p.messageTone));
    m_hint->setMessage(p.message);
}

}  // namespace halvora::imaging_screen
