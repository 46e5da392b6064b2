#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace halvora::ui {

// The rounded card every section of a screen sits in: an optional title in
// the headline font, then the content, 10 pixels apart, 14 pixels of
// padding, on a rounded rectangle in the control background with a faint
// border. It takes the full width it is offered.
//
// A raised card (the About window's rows) has a larger corner, a faint
// shadow below and no title of its own: its owner builds the heading.
class Card : public QWidget {
    Q_OBJECT
public:
    enum class Look { Section, Raised };

    explicit Card(QWidget* parent = nullptr, Look look = Look::Section);

    // An empty title takes no space.
    void setTitle(const QString& title);
    QString title() const;
    // Where the content goes, below the title.
    QVBoxLayout* content() const { return m_content; }

    // The headline font of titles, for other headings of a screen.
    static QFont headlineFont(const QFont& base);
    // The smaller fonts of notes (caption) and messages (callout).
    static QFont captionFont(const QFont& base);
    static QFont calloutFont(const QFont& base);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    QLabel* m_title;
    QVBoxLayout* m_content;
};

}  // namespace halvora::ui
