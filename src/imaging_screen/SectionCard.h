#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace halvora::imaging_screen {

// The titled card every section of the imaging screen sits in: the title in
// the headline font, then the content, 10 pixels apart, 14 pixels of
// padding, on a rounded rectangle in the control background with a faint
// border. It takes the full width it is offered.
class SectionCard : public QWidget {
    Q_OBJECT
public:
    explicit SectionCard(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Where the content goes, below the title.
    QVBoxLayout* content() const { return m_content; }

    // The headline font of titles, for other headings of the screen.
    static QFont headlineFont(const QFont& base);
    // The smaller fonts of notes (caption) and messages (callout).
    static QFont captionFont(const QFont& base);
    static QFont calloutFont(const QFont& base);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QVBoxLayout* m_content;
};

}  // namespace halvora::imaging_screen
