/*
 * Shows the row of job buttons with a note below and passes clicks on to the view model. It keeps
 * no job state of its own: whenever the model or the language changes, `refresh` reads the model
 * again and sets visibility and texts anew. The constructor does the one-time work of layout,
 * icons, styles and connections, then calls `refresh` for the first display.
 */
#include "imaging_screen/ActionFooter.h"

#include "imaging_screen/RescueViewModel.h"
#include "ui/LangStore.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"
#include "ui/SymbolIcon.h"
#include "ui/Wording.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvora::imaging_screen {

namespace {

// The prominent style: filled with the accent colour, white text and symbol.
void makeProminent(QPushButton* button, bool large)
{
    // The colour is read once and written into the style sheet as a fixed value; `refresh` does
    // not renew it. `large` changes only the vertical padding, 7 instead of 4 pixels.
    const QColor accent = ui::accentColor();
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                       " padding: %2px 14px; font-weight: 600; }"
                       "QPushButton:pressed { background: %3; }")
            .arg(accent.name(), large ? QStringLiteral("7") : QStringLiteral("4"), accent.darker(120).name()));
    button->setIcon(QIcon(ui::symbolPixmap("play.fill", Qt::white, 14, button->devicePixelRatioF())));
}

}  // namespace

ActionFooter::ActionFooter(RescueViewModel* model, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_create(new QPushButton(this)),
      m_copyCommand(new QPushButton(this)),
      m_pause(new QPushButton(this)),
      m_resume(new QPushButton(this)),
      m_stop(new QPushButton(this)),
      m_note(ui::captionLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Created without a parent; `addLayout` below hands it to the column.
    auto* buttons = new QHBoxLayout;
    // This order is the order on screen. Resume and Pause are neighbours and never visible
    // together, so one takes the other's place when the job pauses or continues.
    for (QPushButton* b : {m_create, m_copyCommand, m_resume, m_pause, m_stop})
        buttons->addWidget(b, 0, Qt::AlignVCenter);
    // The stretch takes up the spare width, so the buttons stay together at the leading edge.
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addWidget(m_note);

    makeProminent(m_create, true);
    makeProminent(m_resume, false);
    m_pause->setIcon(ui::symbolIcon("pause.fill"));
    m_stop->setIcon(QIcon(ui::symbolPixmap("stop.fill", ui::redColor(), 14, devicePixelRatioF())));
    // The destructive role: drawn in the warning colour.
    m_stop->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(ui::redColor().name()));

    // The model is the context object, so these connections end with it. The lambdas capture the
    // footer, which is fine because the sending buttons are its children and go when it goes. Both
    // start buttons call the same method; only the flag differs.
    connect(m_create, &QPushButton::clicked, m_model, [this] { m_model->startRescue(false); });
    connect(m_copyCommand, &QPushButton::clicked, m_model, [this] { m_model->startRescue(true); });
    connect(m_pause, &QPushButton::clicked, m_model, [this] { m_model->pauseJob(); });
    connect(m_resume, &QPushButton::clicked, m_model, [this] { m_model->resumeJob(); });
    connect(m_stop, &QPushButton::clicked, m_model, [this] { m_model->stopJob(); });
    connect(m_model, &RescueViewModel::changed, this, &ActionFooter::refresh);
    connect(&ui::LangStore::shared(), &ui::LangStore::codeChanged, this, &ActionFooter::refresh);
    // The buttons have no text until this call, so it has to come after they are set up.
    refresh();
}

void ActionFooter::refresh()
{
    using imaging::RescueState;
    const bool running = m_model->running();
    const auto& status = m_model->status();
    // A missing status counts as not paused, so a running job that has not reported yet shows
    // Pause and Stop. Both kinds of pause offer Resume.
    const bool paused = status && (status->state == RescueState::Paused || status->state == RescueState::PausedAuto);
    m_create->setVisible(!running);
    m_copyCommand->setVisible(!running);
    // The running test comes first: a paused status left over after the job has ended shows
    // neither Resume nor Pause, only the two start buttons.
    m_resume->setVisible(running && paused);
    m_pause->setVisible(running && !paused);
    m_stop->setVisible(running);

    m_create->setText(ui::wording("Create image", "Abbild erstellen"));
    m_copyCommand->setText(ui::wording("Copy command for Terminal", "Befehl für Terminal kopieren"));
    m_resume->setText(ui::wording("Resume", "Fortsetzen"));
    // The word is the same in both languages, so it needs no `wording` call.
    m_pause->setText(QStringLiteral("Pause"));
    m_stop->setText(ui::wording("Stop", "Stopp"));
    m_note->setText(
        ui::wording("Stop saves progress in the mapfile; you can continue later with “Create image” using "
                    "the same target.",
                    "Stopp sichert den Stand im Mapfile; später lässt sich mit „Abbild erstellen“ am selben "
                    "Ziel fortsetzen."));
}

}  // namespace halvora::imaging_screen
