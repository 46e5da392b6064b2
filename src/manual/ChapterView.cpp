/*
 * Builds the widgets of one manual chapter in a single column: a header, one widget per content
 * block and a stretch at the end. The constructor does all of this once, with blockView() choosing
 * a builder method by the block's kind. Figure numbers are handed in as a map from block index to
 * number, and the brand colour is stored first because the builders read it. The language for
 * figures is read while building and no signal is connected here, so another language takes a new
 * ChapterView. Tables and heading bars paint themselves through the local classes TableView and
 * BrandBar.
 */
#include "manual/ChapterView.h"

#include "manual/ManualResources.h"
#include "manual/ManualWidgets.h"
#include "ui/LangStore.h"
#include "ui/SymbolIcon.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

namespace halvora::manual {

namespace {

// Works on its own copy, so the caller's colour keeps its alpha.
QColor withAlpha(QColor color, float alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// A fixed-size symbol in one colour; its pixmap follows the screen's pixel
// ratio so the symbol stays sharp.
QLabel* symbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(ui::symbolPixmap(symbol.toStdString(), color, size, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// The table: its rounded frame, brand-coloured header and shaded odd rows
// are painted behind transparent cell labels, row by row.
class TableView : public QWidget {
public:
    // Fills the grid with the head in row 0 and body row r in grid row r + 1, the numbering
    // paintEvent() relies on for its colours.
    TableView(const HelpBlock& block, const QColor& brand, QWidget* parent) : QWidget(parent), m_brand(brand)
    {
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        // The widget takes exactly the size its cells need, so the painted frame fits tightly
        // around them.
        grid->setSizeConstraint(QLayout::SetFixedSize);
        for (qsizetype c = 0; c < block.head.size(); ++c) {
            QLabel* cell = plainLabel(block.head[c], TextStyle::Callout, this);
            QFont bold = cell->font();
            bold.setBold(true);
            cell->setFont(bold);
            QPalette p = cell->palette();
            // White, because paintEvent() fills the band behind the head with the brand colour.
            p.setColor(QPalette::WindowText, Qt::white);
            cell->setPalette(p);
            place(grid, cell, 0, c, block.widths);
        }
        for (std::size_t r = 0; r < block.rows.size(); ++r) {
            // Rows may have different lengths; a missing cell leaves its grid position empty,
            // which rowBand() allows for.
            for (qsizetype c = 0; c < block.rows[r].size(); ++c)
                place(grid, richLabel(block.rows[r][c], TextStyle::Callout, this), static_cast<int>(r) + 1, c,
                      block.widths);
        }
        m_grid = grid;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Clips the square corners of the bands to the rounded frame.
        painter.setClipPath(frame);
        for (int row = 0; row < m_grid->rowCount(); ++row) {
            const QRect band = rowBand(row);
            if (row == 0)
                painter.fillRect(band, m_brand);
            else if (row % 2 == 0)  // the second, fourth … body row
                painter.fillRect(band, withAlpha(secondaryColor(), 0.08f));
        }
        // The clip has to go before the outline is drawn, or it would cut off the outer half of
        // the line.
        painter.setClipping(false);
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.drawPath(frame);
    }

private:
    static void place(QGridLayout* grid, QLabel* cell, int row, qsizetype column, const std::vector<double>& widths)
    {
        cell->setContentsMargins(8, 8, 8, 8);
        // Widths are shares of the table: 0.25 gives a quarter of kTableWidth, cut to whole
        // pixels. A column without an entry gets width 0.
        const double share = column < static_cast<qsizetype>(widths.size()) ? widths[column] : 0.0;
        cell->setFixedWidth(static_cast<int>(ChapterView::kTableWidth * share));
        grid->addWidget(cell, row, static_cast<int>(column));
    }

    // Unites the cells of a row to find its top and height, then stretches the band over the full
    // widget width. Cells at y 30 with height 40 give a band from 0 to width() at the same y and
    // height. A row without cells gives an empty band, which paints nothing.
    QRect rowBand(int row) const
    {
        QRect band;
        for (int c = 0; c < m_grid->columnCount(); ++c) {
            if (QLayoutItem* item = m_grid->itemAtPosition(row, c))
                band = band.united(item->geometry());
        }
        return QRect(0, band.top(), width(), band.height());
    }

    QColor m_brand;
    QGridLayout* m_grid = nullptr;
};

// The corner radius of 2 is half the width of 4, so the bar's ends are fully round.
class BrandBar : public QWidget {
public:
    BrandBar(const QColor& brand, QWidget* parent) : QWidget(parent), m_brand(brand) { setFixedSize(4, 22); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(rect()), 2, 2);
        painter.fillPath(bar, m_brand);
    }

private:
    QColor m_brand;
};

}  // namespace

ChapterView::ChapterView(const HelpChapter& chapter, const std::map<int, int>& figureNumbers, const QColor& brand,
                         QWidget* parent)
    : QWidget(parent),
      m_brand(brand)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(header(chapter));
    for (std::size_t i = 0; i < chapter.blocks.size(); ++i) {
        // The key is the block's position among all blocks of the chapter, not among the figures.
        // Blocks without an entry pass 0, and only figure() makes use of the number.
        const auto number = figureNumbers.find(static_cast<int>(i));
        column->addWidget(blockView(chapter.blocks[i], number == figureNumbers.end() ? 0 : number->second));
    }
    // Takes up spare height, so short chapters stay at the top instead of spreading out.
    column->addStretch(1);
}

QString ChapterView::figureCaption(int number, const QString& caption, bool german)
{
    // The number goes in first and the caption last, so a percent sign with a digit in the caption
    // is not taken for a placeholder. Number 3 with "Main window" gives "Figure 3: Main window".
    return (german ? QStringLiteral("Abbildung %1: %2") : QStringLiteral("Figure %1: %2")).arg(number).arg(caption);
}

QString ChapterView::figurePath(const QString& figureId, bool german)
{
    // Registering here means that whoever asks for a path can also load it. The id "start" in
    // German gives ":/halvora/manual/figures/help_start_de.png".
    registerManualResources();
    // Both values go into one arg() call, which replaces them in a single pass, so the id cannot
    // disturb the language placeholder.
    return QStringLiteral(":/halvora/manual/figures/help_%1_%2.png")
        .arg(figureId, german ? QStringLiteral("de") : QStringLiteral("en"));
}

// Puts the icon tile on the left and gives the title and subtitle the remaining width.
QWidget* ChapterView::header(const HelpChapter& chapter)
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(14);
    auto* tile = new RoundedPanel(withAlpha(m_brand, 0.14f), Qt::transparent, 12, box);
    tile->setFixedSize(46, 46);
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    // A 26-pixel symbol centred in the 46-pixel tile leaves 10 pixels on each side.
    tileLayout->addWidget(symbolLabel(chapter.icon, m_brand, 26, tile), 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(chapter.title, TextStyle::LargeTitle, box));
    QLabel* subtitle = plainLabel(chapter.subtitle, TextStyle::Callout, box);
    QPalette p = subtitle->palette();
    p.setColor(QPalette::WindowText, secondaryColor());
    subtitle->setPalette(p);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    return box;
}

// The kind decides which fields of the block are read: text for running text, headings, notes and
// addresses, items for bullets and code. Figures and tables get the whole block.
QWidget* ChapterView::blockView(const HelpBlock& block, int number)
{
    switch (block.kind) {
    case HelpBlock::Kind::Text:
        return richLabel(block.text, TextStyle::Body, this);
    case HelpBlock::Kind::Heading:
        return heading(block.text);
    case HelpBlock::Kind::Bullets:
        return bullets(block.items);
    case HelpBlock::Kind::Figure:
        return figure(block, number);
    case HelpBlock::Kind::Code:
        return code(block.items);
    case HelpBlock::Kind::Note:
        return note(block.text);
    case HelpBlock::Kind::Address:
        return address(block.text);
    case HelpBlock::Kind::Table:
        return table(block);
    }
    // An empty widget rather than null for a value outside the enum, because the constructor adds
    // the result to its layout unchecked.
    return new QWidget(this);
}

QWidget* ChapterView::heading(const QString& text)
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    // The top margin of 12 adds to the column's spacing of 12, so a heading has 24 pixels above it
    // and 12 below and sits closer to the text it introduces.
    row->setContentsMargins(0, 12, 0, 0);
    row->setSpacing(8);
    row->addWidget(new BrandBar(m_brand, box), 0, Qt::AlignVCenter);
    row->addWidget(plainLabel(text, TextStyle::Title2, box), 1, Qt::AlignVCenter);
    return box;
}

QWidget* ChapterView::bullets(const QStringList& items)
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (const QString& item : items) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel* dot = plainLabel(QStringLiteral("\u2022"), TextStyle::Body, box);
        // The dot never wraps and is aligned to the top, so it stays beside the first line of an
        // item that runs over several.
        dot->setWordWrap(false);
        QPalette p = dot->palette();
        p.setColor(QPalette::WindowText, m_brand);
        dot->setPalette(p);
        row->addWidget(dot, 0, Qt::AlignTop);
        row->addWidget(richLabel(item, TextStyle::Body, box), 1);
        column->addLayout(row);
    }
    return box;
}

QWidget* ChapterView::figure(const HelpBlock& block, int number)
{
    // Read once for both uses below, so picture and caption are in the same language.
    const bool german = ui::isGerman();
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    QPixmap image(figurePath(block.figureId, german));
    // A picture 1200 pixels wide thus takes 600 on screen. The ratio must be set before the pixmap
    // is passed to FigureImage.
    image.setDevicePixelRatio(2.0);  // drawn at twice the size it is meant to be shown at
    column->addWidget(new FigureImage(image, box));
    QLabel* caption = plainLabel(figureCaption(number, block.text, german), TextStyle::Caption, box);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette p = caption->palette();
    p.setColor(QPalette::WindowText, secondaryColor());
    caption->setPalette(p);
    column->addWidget(caption);
    return box;
}

QWidget* ChapterView::code(const QStringList& lines)
{
    auto* panel = new RoundedPanel(withAlpha(secondaryColor(), 0.12f), Qt::transparent, 8, this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 10, 10, 10);
    QLabel* text = plainLabel(lines.join(QLatin1Char('\n')), TextStyle::Callout, panel);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font brings its own size, so it takes over the label's; this has to
    // happen before setFont() replaces the font it is read from.
    mono.setPointSizeF(text->font().pointSizeF());
    text->setFont(mono);
    // Each code line stays on one line, as a wrapped one would look like two.
    text->setWordWrap(false);
    column->addWidget(text);
    return panel;
}

QWidget* ChapterView::note(const QString& text)
{
    auto* panel = new RoundedPanel(withAlpha(m_brand, 0.08f), withAlpha(m_brand, 0.25f), 12, this);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    // Aligned to the top, so the symbol stays beside the first line of a long note.
    row->addWidget(symbolLabel(QStringLiteral("info.circle.fill"), m_brand, 18, panel), 0, Qt::AlignTop);
    row->addWidget(richLabel(text, TextStyle::Body, panel), 1);
    return panel;
}

QWidget* ChapterView::address(const QString& text)
{
    QLabel* label = plainLabel(text, TextStyle::Body, this);
    // The left indent sets the address off from the body text, whose style it shares.
    label->setContentsMargins(12, 0, 0, 0);
    return label;
}

QWidget* ChapterView::table(const HelpBlock& block)
{
    // The table keeps its own fixed size, so this box takes the column's width and centres the
    // table within it.
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new TableView(block, m_brand, box), 0, Qt::AlignHCenter | Qt::AlignTop);
    return box;
}

}  // namespace halvora::manual
