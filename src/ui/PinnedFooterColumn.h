#pragma once

#include <QWidget>

class QScrollArea;

namespace halvora::ui {

// A screen's setup column: its sections scroll, its footer (the start
// buttons with the start's error and notes) stays pinned below them, so a
// start button and what a refused start says are always in view, whatever
// the window's height. The column takes ownership of both widgets.
class PinnedFooterColumn : public QWidget {
    Q_OBJECT
public:
    PinnedFooterColumn(QWidget* sections, QWidget* footer, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* footer() const { return m_footer; }

private:
    QScrollArea* m_scroll;
    QWidget* m_footer;
};

// A frameless vertical scroll area around `content` that resizes it to its
// width: how every screen's columns scroll.
QScrollArea* verticalScrollArea(QWidget* content, QWidget* parent);

}  // namespace halvora::ui
