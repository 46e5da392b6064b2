/*
 * Shows a list of notes as stacked labels, swapping the whole set at once and staying hidden while
 * the list is empty.
 */
#include "recovery_screen/NoteList.h"

#include "recovery_screen/RecoveryParts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace halvora::recovery_screen {

NoteList::NoteList(QWidget* parent) : QWidget(parent), m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    hide();
}

void NoteList::setNotes(const QStringList& notes)
{
    if (notes == m_shown)
        return;
    m_shown = notes;
    // takeAt() hands over the layout item but not its widget, so both are deleted.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& note : notes)
        m_rows->addWidget(makeNoteRow(note, this));
    setVisible(!notes.isEmpty());
}

}  // namespace halvora::recovery_screen
