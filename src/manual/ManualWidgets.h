#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QWidget>

class QLabel;

namespace halvora::manual {

// The type scale of the manual, relative to the application font so it
// follows the desktop's size.
enum class TextStyle { Body, Callout, Caption, Headline, Title2, LargeTitle };
QFont manualFont(const QFont& base, TextStyle style);

// Grey of secondary texts, readable on light and dark window colours.
QColor secondaryColor();

// A wrapping, selectable label: rich text built by our inline converter, or
// plain text shown exactly as written.
QLabel* richLabel(const QString& markdown, TextStyle style, QWidget* parent);
QLabel* plainLabel(const QString& text, TextStyle style, QWidget* parent);

// A rounded background (fill, optional border) behind its children.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(const QColor& fill, const QColor& border, qreal radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_border;
    qreal m_radius;
};

// A picture scaled down to the width it gets (never beyond its own size),
// centred, aspect kept, with rounded corners and a hairline border.
class FigureImage : public QWidget {
    Q_OBJECT
public:
    explicit FigureImage(const QPixmap& pixmap, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    const QPixmap& pixmap() const { return m_pixmap; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect imageRect(int width) const;

    QPixmap m_pixmap;
};

}  // namespace halvora::manual
