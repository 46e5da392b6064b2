#pragma once

#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace halvora::recovery_screen {

// The note rows of a page, one per note in list order; rebuilt only when
// the notes change. No notes take no space.
class NoteList : public QWidget {
    Q_OBJECT
public:
    explicit NoteList(QWidget* parent = nullptr);
    void setNotes(const QStringList& notes);
    QStringList shownNotes() const { return m_shown; }

private:
    QVBoxLayout* m_rows;
    QStringList m_shown;
};

}  // namespace halvora::recovery_screen
