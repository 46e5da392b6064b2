#pragma once

#include "diagnostics/InfoRow.h"
#include "ui/Card.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <vector>

class QGridLayout;
class QHBoxLayout;
class QPushButton;

namespace halvora::test_screen {

struct TileColumns;

// The level colour of a report row: orange, red, green for attention,
// critical, good; the primary colour for neutral and unknown levels.
QColor levelColor(int level);

// The titled card of every page of the screen: an optional symbol in the
// accent colour before the title, then the content.
class TestCard : public ui::Card {
    Q_OBJECT
public:
    TestCard(const QColor& brand, const char* symbol, QWidget* parent = nullptr);
    void setHeading(const QString& title);
    QString heading() const;

private:
    QLabel* m_icon;
    QLabel* m_heading;
};

// One report row: the key in a column of 230, then a dot and the value in
// the level colour. Even positions are shaded, so a list starts shaded.
class InfoRowView : public QWidget {
    Q_OBJECT
public:
    InfoRowView(int position, const diagnostics::InfoRow& row, QWidget* parent = nullptr);
    bool shaded() const { return m_shaded; }
    const QLabel* valueLabel() const { return m_value; }
    // The dot is shown exactly for a row with a level other than neutral.
    bool hasDot() const { return m_dot != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_shaded;
    QLabel* m_value;
    QWidget* m_dot = nullptr;
};

// A filled dot of `side` pixels, as a label.
QLabel* dotLabel(const QColor& color, int side, QWidget* parent);

// A card without the title line of its own (the owner builds its heading).
ui::Card* untitledCard(QWidget* parent);

// A list of report rows in a frame with rounded corners.
QWidget* rowList(const std::vector<diagnostics::InfoRow>& rows, QWidget* parent);

// One key figure: a symbol and a title on top, the value large below it,
// shrinking to 0.6 of its size before it is cut.
class MetricTile : public QWidget {
    Q_OBJECT
public:
    MetricTile(const QColor& brand, const QString& symbol, const QString& title, const QString& value, int level,
               QWidget* parent = nullptr);
    QString title() const { return m_titleText; }
    QString value() const { return m_valueText; }
    QColor valueColor() const { return m_valueColor; }
    QColor iconColor() const { return m_iconColor; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitValue();

    QLabel* m_title;
    QLabel* m_value;
    QString m_titleText;
    QString m_valueText;
    QColor m_valueColor;
    QColor m_iconColor;
};

// Tiles in as many columns as fit, each at least the rule's minimum wide.
class TileGrid : public QWidget {
    Q_OBJECT
public:
    TileGrid(const TileColumns& columns, QWidget* parent = nullptr);
    void setTiles(std::vector<QWidget*> tiles);
    const std::vector<QWidget*>& tiles() const { return m_tiles; }
    int columnCount() const { return m_columns; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int columnsFor(int width) const;
    void relayout();

    int m_minimumWidth;
    int m_spacing;
    int m_columns = 1;
    std::vector<QWidget*> m_tiles;
};

// A ring gauge: a faint track, an arc from the top clockwise over
// `fraction` (clamped to 0…1) and the big figure with its caption inside.
class RingGauge : public QWidget {
    Q_OBJECT
public:
    RingGauge(int size, qreal lineWidth, QWidget* parent = nullptr);
    void setValues(double fraction, const QColor& color, const QString& text, const QString& caption);
    double fraction() const { return m_fraction; }
    QColor color() const { return m_color; }
    const QString& text() const { return m_text; }
    const QString& caption() const { return m_caption; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
    qreal m_lineWidth;
    double m_fraction = 0;
    QColor m_color;
    QString m_text;
    QString m_caption;
};

// Lets combo boxes, spin boxes and sliders below `root` change by the
// mouse wheel only while they have keyboard focus, so scrolling a page
// never changes a setting on the way. Once per root, after its controls
// are made.
void guardWheel(QWidget* root);

}  // namespace halvora::test_screen

namespace halvora::test_screen {

// The prominent look of a page's main button: filled with the accent colour.
void makeProminent(QPushButton* button, const QColor& brand, const char* symbol, bool large);

}  // namespace halvora::test_screen
