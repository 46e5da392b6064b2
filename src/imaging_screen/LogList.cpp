/*
 * Shows the tail of a log in a fixed set of labels that are created once, hidden, and then reused.
 * setEntries() refills them from the newest entry backwards and hides the rest, so updates create
 * no widgets; lines() reads back whichever labels are in use.
 */
#include "imaging_screen/LogList.h"

#include "ui/Card.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"

#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

namespace halvora::imaging_screen {

LogList::LogList(QWidget* parent) : QWidget(parent), m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(ui::Card::captionFont(font()).pointSizeF());
    for (std::size_t i = 0; i < kShown; ++i) {
        auto* label = new QLabel(this);
        label->setFont(mono);
        // Plain text keeps angle brackets in a log line from being read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setWordWrap(true);
        label->hide();
        m_rows->addWidget(label);
        m_labels.push_back(label);
    }
}

void LogList::setEntries(const std::vector<imaging::RescueLogEntry>& log)
{
    const std::size_t shown = std::min(log.size(), kShown);
    for (std::size_t i = 0; i < kShown; ++i) {
        QLabel* label = m_labels[i];
        if (i >= shown) {
            label->hide();
            continue;
        }
        // Counts back from the end: with 20 entries, label 0 gets entry 19 and label 13 gets entry
        // 6. The check above keeps i below the log size, so the unsigned index cannot wrap.
        const imaging::RescueLogEntry& entry = log[log.size() - 1 - i];
        label->setText(QString::fromStdString(entry.text));
        ui::setTextColor(label, entry.isError ? ui::redColor() : ui::labelColor());
        label->show();
    }
}

QStringList LogList::lines() const
{
    QStringList out;
    // isHidden() reflects the label's own state, so the result is right even while the window
    // itself is not on screen.
    for (const QLabel* label : m_labels)
        if (!label->isHidden())
            out << label->text();
    return out;
}

}  // namespace halvora::imaging_screen
