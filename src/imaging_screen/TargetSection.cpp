/*
 * Shows the chosen image path, the buttons that pick a target or an earlier run, and a summary of
 * what already exists there. The buttons only call the model; its changed signal then leads to
 * refresh(), which rewrites texts, colours and enabled states from the model. The path is
 * shortened to the label's current width, so eventFilter() repeats that step whenever the label is
 * resized.
 */
#include "imaging_screen/TargetSection.h"

#include "imaging_screen/RescueViewModel.h"
#include "ui/LangStore.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"
#include "ui/SymbolIcon.h"
#include "ui/Wording.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace halvora::imaging_screen {

namespace {

// A path in at most two lines, shortened in the middle so the file name
// stays. Paths have no blanks to wrap at, so the break is placed here.
QString twoLinesOf(const QString& path, const QLabel* label)
{
    const QFontMetrics fm(label->font());
    // The floor of 120 pixels keeps the path legible while the label is still very narrow, for
    // example before its layout has settled.
    const int width = std::max(label->width(), 120);
    if (fm.horizontalAdvance(path) <= width)
        return path;
    // Room for two lines, less two average characters as a reserve for the uneven break: width 200
    // and 7 pixels per character give 400 - 14 = 386.
    const QString shortened = fm.elidedText(path, Qt::ElideMiddle, width * 2 - fm.averageCharWidth() * 2);
    qsizetype split = shortened.size();
    // Moves the break left until the first line fits, keeping at least one character on it; the
    // rest goes to the second line.
    while (split > 1 && fm.horizontalAdvance(shortened.left(split)) > width)
        --split;
    return shortened.left(split) + QLatin1Char('\n') + shortened.mid(split);
}

}  // namespace

TargetSection::TargetSection(RescueViewModel* model, QWidget* parent)
    : ui::Card(parent),
      m_model(model),
      m_target(ui::calloutLabel(this)),
      m_choose(new QPushButton(this)),
      m_resumeExisting(new QPushButton(this)),
      m_existing(ui::captionLabel(this)),
      m_hint(ui::captionLabel(this))
{
    // The line break is already placed in the text by twoLinesOf(), so the label must not add
    // others.
    m_target->setWordWrap(false);
    m_target->installEventFilter(this);
    // Ignored stops the text from setting the label's width. Otherwise a long path would widen the
    // column, and the shortening would depend on a width that it changes itself.
    m_target->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(m_target, 1);
    targetRow->addWidget(m_choose, 0, Qt::AlignVCenter);
    content()->addLayout(targetRow);
    auto* resumeRow = new QHBoxLayout;
    resumeRow->addWidget(m_resumeExisting);
    resumeRow->addStretch(1);
    content()->addLayout(resumeRow);
    content()->addWidget(m_existing);
    content()->addWidget(m_hint);
    m_resumeExisting->setIcon(ui::symbolIcon("arrow.clockwise.circle"));

    // With the model as context object, Qt drops the connection when the model is destroyed.
    connect(m_choose, &QPushButton::clicked, m_model, [this] { m_model->chooseTarget(); });
    connect(m_resumeExisting, &QPushButton::clicked, m_model, [this] { m_model->chooseExistingRun(); });
    connect(m_model, &RescueViewModel::changed, this, &TargetSection::refresh);
    connect(&ui::LangStore::shared(), &ui::LangStore::codeChanged, this, &TargetSection::refresh);
    refresh();
}

void TargetSection::refresh()
{
    const bool running = m_model->running();
    setTitle(ui::wording("2 · Image (target)", "2 · Abbild (Ziel)"));
    const auto& target = m_model->targetURL();
    m_target->setText(target ? twoLinesOf(*target, m_target)
                             : ui::wording("No target chosen", "Noch kein Ziel gewählt"));
    // The tooltip holds the full path, since the label may show it shortened.
    m_target->setToolTip(target ? *target : QString());
    ui::setTextColor(m_target, target ? ui::labelColor() : ui::secondaryColor());
    m_choose->setText(ui::wording("Choose …", "Wählen …"));
    // Neither button can switch the target while a run is under way.
    m_choose->setEnabled(!running);
    m_resumeExisting->setText(ui::wording("Resume an existing run …", "Vorhandenen Stand fortsetzen …"));
    m_resumeExisting->setToolTip(ui::wording(
        "Chooses an unfinished image with its mapfile, for example after an interruption or after the drive "
        "was reconnected.",
        "Wählt ein unfertiges Abbild samt Mapfile, zum Beispiel nach einem Abbruch oder nachdem das Laufwerk "
        "neu angeschlossen wurde."));
    m_resumeExisting->setEnabled(!running);

    const auto existing = m_model->existingStateText();
    // Without an earlier state the label is hidden and its old text simply stays in it.
    m_existing->setVisible(existing.has_value());
    if (existing) {
        m_existing->setText(existing->text);
        ui::setTextColor(m_existing, existing->warning ? ui::orangeColor() : ui::secondaryColor());
    }
    m_hint->setText(ui::wording("The target must be on a different drive and at least as large as the source.",
                                "Das Ziel muss auf einem anderen Laufwerk liegen und mindestens so groß sein wie die "
                                "Quelle."));
}

bool TargetSection::eventFilter(QObject* watched, QEvent* event)
{
    // The shortening depends on the label's width: redo it when that changes.
    if (watched == m_target && event->type() == QEvent::Resize)
        if (const auto& target = m_model->targetURL())
            m_target->setText(twoLinesOf(*target, m_target));
    // The event is only observed; the base class decides whether it goes on, so the label still
    // handles its own resize.
    return ui::Card::eventFilter(watched, event);
}

}  // namespace halvora::imaging_screen
