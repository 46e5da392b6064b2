/*
 * Holds the widget builders and small helpers of the recovery pages, so that cards, buttons, notes
 * and progress bars look alike. The builders pass a Qt parent to what they make, and callers work
 * with plain pointers. A label handed back through a reference parameter is already placed in its
 * layout but has no text yet. PathLabel keeps a full path and shows as much of it as fits.
 */
#include "recovery_screen/RecoveryParts.h"

#include "analysis/JobControl.h"
#include "ui/Card.h"
#include "ui/DesktopActions.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace halvora::recovery_screen {

RecoveryDesktop systemDesktop()
{
    // The first function hands the failure callback on; the second learns the outcome at once and
    // calls it itself, if one was given.
    return {
        [](const QString& file, RecoveryDesktop::Failed failed) { ui::revealInFileManager(file, std::move(failed)); },
        [](const QString& folder, const RecoveryDesktop::Failed& failed) {
            if (!ui::openInFileManager(folder) && failed)
                failed();
        }};
}

ui::Card* makeCard(std::string_view symbol, QLabel*& title, QWidget* parent)
{
    auto* card = new ui::Card(parent);
    card->content()->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* icon = new QLabel(card);
    // Drawn at the card's pixel ratio so that the 16-pixel symbol stays sharp on a high-density
    // display.
    icon->setPixmap(ui::symbolPixmap(symbol, ui::labelColor(), 16, card->devicePixelRatioF()));
    row->addWidget(icon);
    title = new QLabel(card);
    QFont font = ui::Card::calloutFont(card->font());
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    row->addWidget(title, 1);
    card->content()->addLayout(row);
    return card;
}

QPushButton* makeStartButton(const QColor& brand, std::string_view symbol, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIcon(QIcon(ui::symbolPixmap(symbol, Qt::black, 18, button->devicePixelRatioF())));
    button->setIconSize(QSize(18, 18));
    // The disabled colour is written as #AARRGGBB because plain name() leaves out the alpha, and
    // the 40 percent opacity would be lost.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: black; border: none; border-radius: 6px;"
                       " padding: 7px 16px; font-weight: 600; }"
                       "QPushButton:pressed { background: %2; }"
                       "QPushButton:disabled { background: %3; color: #555; }")
            .arg(brand.name(), brand.darker(120).name(), ui::withOpacity(brand, 0.4).name(QColor::HexArgb)));
    return button;
}

QVBoxLayout* makePageColumn(QWidget* page, int spacing, QLabel*& description)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    description = ui::calloutLabel(page);
    ui::setTextColor(description, ui::secondaryColor());
    column->addWidget(description);
    return column;
}

QLabel* makeNoteRow(const QString& text, QWidget* parent)
{
    QLabel* label = ui::captionLabel(parent);
    label->setText(text);
    return label;
}

QProgressBar* makeProgressBar(const QColor& brand, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, kProgressRange);
    bar->setTextVisible(false);
    bar->setMaximumHeight(8);
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: %1; }"
                                      "QProgressBar::chunk { border-radius: 3px; background: %2; }")
                           .arg(ui::withOpacity(ui::labelColor(), 0.12).name(QColor::HexArgb), brand.name()));
    return bar;
}

int scaledProgress(std::int64_t done, std::int64_t total)
{
    // A total of 0 or less becomes 1, which avoids a division by zero: 5 of 0 turns into 1 of 1, a
    // full bar.
    total = std::max<std::int64_t>(total, 1);
    done = std::clamp<std::int64_t>(done, 0, total);
    // The product can exceed 64 bits for large counts, so it is formed in 128; the quotient is at
    // most kProgressRange.
    return static_cast<int>(static_cast<__int128>(done) * kProgressRange / total);
}

void setProgress(QProgressBar* bar, std::int64_t done, std::int64_t total)
{
    bar->setValue(scaledProgress(done, total));
}

void cancelJob(const std::shared_ptr<analysis::JobControl>& token)
{
    // An empty pointer means there is no job to cancel.
    if (token)
        token->cancel();
}

PathLabel::PathLabel(QWidget* parent) : QLabel(parent)
{
    // Ignored keeps a long path from widening the page: the label takes the width its layout gives
    // it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void PathLabel::setPath(const QString& path)
{
    // The full path is kept apart from the label's text, which may be shortened, so that a wider
    // label can show more again.
    m_path = path;
    setToolTip(path);
    elide();
}

QSize PathLabel::minimumSizeHint() const
{
    return {40, QLabel::minimumSizeHint().height()};
}

void PathLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void PathLabel::elide()
{
    const QString shown = fontMetrics().elidedText(m_path, Qt::ElideMiddle, std::max(width(), 40));
    // Setting a text makes the label ask for a new layout, which can resize it and lead back here,
    // so an unchanged text is left alone.
    if (shown != text())
        setText(shown);
}

}  // namespace halvora::recovery_screen
