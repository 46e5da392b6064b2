/*
 * Holds the widgets and helpers that the test screen's pages are put together from: titled cards,
 * striped row lists, metric tiles in a wrapping grid, a ring gauge, a guard against stray wheel
 * turns and the style of the main button. Rows and tiles take their level colours from levelColor.
 * A tile fits its text to its own width, while TileGrid decides that width and gives the tiles of
 * a row one height. The ring only stores what setValues gives it and draws it at the next paint.
 * Widgets made here belong to the parent passed in.
 */
#include "test_screen/TestParts.h"

#include "test_screen/TestView.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"
#include "ui/SymbolIcon.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QConicalGradient>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace halvora::test_screen {

// Level 0 and unknown levels get the normal text colour, so an unrated value looks like plain
// text. MetricTile treats unknown levels differently and shows them in the brand colour.
QColor levelColor(int level)
{
    switch (level) {
    case 1:
        return ui::orangeColor();
    case 2:
        return ui::redColor();
    case 3:
        return ui::greenColor();
    default:
        return ui::labelColor();
    }
}

QLabel* dotLabel(const QColor& color, int side, QWidget* parent)
{
    auto* dot = new QLabel(parent);
    // Drawn at twice the size for sharp edges on dense screens: a side of 8 makes 16 x 16 pixels.
    // With the ratio set before the painter starts, drawing still uses coordinates from 0 to 8.
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined content, so without this the corners around the dot could show
    // garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, side, side));
    // Painting has to end before the pixmap is handed to the label, because a pixmap must not be
    // shared while a painter is active on it.
    painter.end();
    dot->setPixmap(pixmap);
    dot->setFixedSize(side, side);
    return dot;
}

namespace {

// The card's own title line is the first label it makes; an owner with a
// heading of its own hides it so it takes no room.
void hideOwnTitle(ui::Card* card)
{
    if (auto* title = card->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        title->hide();
}

}  // namespace

ui::Card* untitledCard(QWidget* parent)
{
    auto* card = new ui::Card(parent);
    hideOwnTitle(card);
    return card;
}

TestCard::TestCard(const QColor& brand, const char* symbol, QWidget* parent)
    : ui::Card(parent),
      m_icon(new QLabel(this)),
      m_heading(new QLabel(this))
{
    // The base class has already made its title when m_icon and m_heading are created, so the
    // first label found is that title and not one of these two.
    hideOwnTitle(this);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // A null pointer and an empty string both mean a card without a symbol; null is tested first
    // because the second test reads through the pointer.
    bool withSymbol = symbol && *symbol;
    if (withSymbol) {
        const int side = QFontMetrics(ui::Card::calloutFont(font())).height();
        const QPixmap pixmap = ui::symbolPixmap(symbol, brand, side, devicePixelRatioF());
        withSymbol = !pixmap.isNull();  // a symbol we have no drawing of leaves no gap
        m_icon->setPixmap(pixmap);
        row->addWidget(m_icon);
    }
    // Hiding serves both cases. An icon that is in the row but has no drawing takes no room there,
    // and one that was never added to the row doesn't appear loose in the card's corner.
    m_icon->setVisible(withSymbol);
    m_heading->setFont(ui::Card::headlineFont(font()));
    m_heading->setWordWrap(true);
    row->addWidget(m_heading, 1);
    content()->addLayout(row);
    content()->setSpacing(12);
}

void TestCard::setHeading(const QString& title)
{
    m_heading->setText(title);
}

QString TestCard::heading() const
{
    return m_heading->text();
}

InfoRowView::InfoRowView(int position, const diagnostics::InfoRow& row, QWidget* parent)
    : QWidget(parent),
      m_shaded(position % 2 == 0),
      m_value(new QLabel(QString::fromStdString(row.value), this))
{
    const int level = static_cast<int>(row.level);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(8, 5, 8, 5);
    line->setSpacing(10);
    auto* key = new QLabel(QString::fromStdString(row.key), this);
    key->setFont(ui::Card::calloutFont(font()));
    // One fixed width for every key makes the values start at the same place in all rows; long
    // keys wrap instead of pushing the value aside.
    key->setFixedWidth(230);
    key->setWordWrap(true);
    key->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui::setTextColor(key, ui::secondaryColor());
    line->addWidget(key, 0, Qt::AlignTop);
    const QColor color = levelColor(level);
    // Level 0 gets no dot, and its value moves left into the free space.
    if (level != 0) {
        auto* dot = dotLabel(color, 8, this);
        m_dot = dot;
        line->addWidget(dot, 0, Qt::AlignVCenter);
    }
    QFont valueFont = ui::Card::calloutFont(font());
    valueFont.setWeight(QFont::DemiBold);
    m_value->setFont(valueFont);
    m_value->setWordWrap(true);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui::setTextColor(m_value, color);
    line->addWidget(m_value, 1);
}

void InfoRowView::paintEvent(QPaintEvent*)
{
    if (!m_shaded)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), ui::withOpacity(ui::secondaryColor(), 0.07));
}

namespace {

// Clips its rows to a rounded rectangle of radius 8.
class RoundedList : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The mask is a fixed shape that doesn't follow the widget, so it is worked out again for each
    // new size.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

}  // namespace

QWidget* rowList(const std::vector<diagnostics::InfoRow>& rows, QWidget* parent)
{
    auto* list = new RoundedList(parent);
    list->setObjectName(QStringLiteral("rowList"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    // No gap between the rows, so the shaded bands meet the plain ones and the list reads as one
    // block.
    column->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        column->addWidget(new InfoRowView(static_cast<int>(i), rows[i], list));
    return list;
}

MetricTile::MetricTile(const QColor& brand, const QString& symbol, const QString& title, const QString& value,
                       int level, QWidget* parent)
    : QWidget(parent),
      m_title(new QLabel(title, this)),
      m_value(new QLabel(this)),
      m_titleText(title),
      m_valueText(value)
{
    // Level 0 colours only the icon and leaves the value in the text colour; levels 1 to 3 colour
    // both alike; any other level shows both in the brand colour.
    switch (level) {
    case 0:
        m_iconColor = brand;
        m_valueColor = ui::labelColor();
        break;
    case 1:
    case 2:
    case 3:
        m_iconColor = m_valueColor = levelColor(level);
        break;
    default:
        m_iconColor = m_valueColor = brand;
        break;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* icon = new QLabel(this);
    const int side = QFontMetrics(ui::Card::captionFont(font())).height();
    const QPixmap pixmap = ui::symbolPixmap(symbol.toStdString(), m_iconColor, side, devicePixelRatioF());
    icon->setPixmap(pixmap);
    icon->setVisible(!pixmap.isNull());
    head->addWidget(icon);
    m_title->setFont(ui::Card::captionFont(font()));
    ui::setTextColor(m_title, ui::secondaryColor());
    // A label without word wrap otherwise asks for at least the width of its text, which would
    // stop the layout from making it narrower. The same holds for the value below.
    m_title->setMinimumWidth(1);
    head->addWidget(m_title, 1);
    column->addLayout(head);
    ui::setTextColor(m_value, m_valueColor);
    m_value->setMinimumWidth(1);
    column->addWidget(m_value);
    // The layout hasn't placed the labels yet, so this result is provisional; resizeEvent fits the
    // text again to the real widths.
    fitValue();
}

// Works from the stored full texts and the labels' present widths, so repeated calls don't shorten
// a text that was already shortened. The tooltip keeps a cut title readable.
void MetricTile::fitValue()
{
    QFont big = font();
    big.setPointSizeF(font().pointSizeF() * 1.45);
    big.setWeight(QFont::DemiBold);
    const int room = std::max(m_value->width(), 1);
    m_title->setText(m_title->fontMetrics().elidedText(m_titleText, Qt::ElideRight, std::max(m_title->width(), 1)));
    m_title->setToolTip(m_titleText);
    // Shrink to at most 0.6 of the size; what still does not fit is cut
    // with an ellipsis.
    for (double scale = 1.0; scale >= 0.6; scale -= 0.05) {
        QFont f = big;
        f.setPointSizeF(big.pointSizeF() * scale);
        // The second condition makes the last step that isn't below 0.6 final, so the loop always
        // sets a font and a text. If a value is 120 wide at full size and the room is 100, a scale
        // of 0.85 still needs about 102 and 0.8 about 96, so 0.8 is used and nothing is cut.
        if (QFontMetrics(f).horizontalAdvance(m_valueText) <= room || scale - 0.05 < 0.6) {
            m_value->setFont(f);
            m_value->setText(QFontMetrics(f).elidedText(m_valueText, Qt::ElideRight, room));
            return;
        }
    }
}

void MetricTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitValue();
}

void MetricTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::withOpacity(ui::labelColor(), 0.05));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

TileGrid::TileGrid(const TileColumns& columns, QWidget* parent)
    : QWidget(parent),
      m_minimumWidth(columns.minimumWidth),
      m_spacing(columns.spacing)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Takes ownership. The old tiles are deleted first, so the new list must not contain any of them.
void TileGrid::setTiles(std::vector<QWidget*> tiles)
{
    for (QWidget* tile : m_tiles)
        delete tile;
    m_tiles = std::move(tiles);
    for (QWidget* tile : m_tiles) {
        tile->setParent(this);
        // A widget that gets a new parent is hidden by Qt and has to be shown again.
        tile->show();
    }
    relayout();
    updateGeometry();
}

int TileGrid::columnsFor(int width) const
{
    // n columns need n minimum widths and n - 1 gaps; adding one gap to the width turns this into
    // a plain division. With a minimum of 150, a gap of 12 and a width of 500, 512 / 162 gives 3.
    // A grid narrower than one tile still gets one column.
    return std::max(1, (width + m_spacing) / (m_minimumWidth + m_spacing));
}

// Adds up the tallest tile of each row and the gaps between rows. Five tiles in three columns form
// rows of three and two; at heights of 60 and a gap of 12 that makes 132. relayout splits the rows
// in the same way, and the two must stay in step, or the reserved height won't fit the placed
// tiles.
int TileGrid::heightForWidth(int width) const
{
    if (m_tiles.empty())
        return 0;
    const int columns = columnsFor(width);
    int height = 0;
    for (std::size_t row = 0; row * columns < m_tiles.size(); ++row) {
        int tallest = 0;
        for (std::size_t i = row * columns; i < std::min(m_tiles.size(), (row + 1) * columns); ++i)
            tallest = std::max(tallest, m_tiles[i]->sizeHint().height());
        height += tallest + (row > 0 ? m_spacing : 0);
    }
    return height;
}

void TileGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TileGrid::relayout()
{
    m_columns = columnsFor(width());
    // With a width of 500, 3 columns and a gap of 12, a cell is (500 - 24) / 3 = 158 wide; the 2
    // pixels lost in rounding stay free on the right.
    const int cell = std::max((width() - (m_columns - 1) * m_spacing) / m_columns, 1);
    int y = 0;
    for (std::size_t row = 0; row * m_columns < m_tiles.size(); ++row) {
        int tallest = 0;
        // The height of a row is known only after all its tiles have been asked, so placing them
        // takes a second pass. It gives each tile the tallest height, which lines up their
        // backgrounds.
        for (std::size_t i = row * m_columns; i < std::min(m_tiles.size(), (row + 1) * m_columns); ++i)
            tallest = std::max(tallest, m_tiles[i]->sizeHint().height());
        for (std::size_t i = row * m_columns; i < std::min(m_tiles.size(), (row + 1) * m_columns); ++i) {
            const int column = static_cast<int>(i - row * m_columns);
            m_tiles[i]->setGeometry(column * (cell + m_spacing), y, cell, tallest);
        }
        y += tallest + m_spacing;
    }
    // A new width can change the number of columns and so the height needed; this asks the
    // parent's layout to measure the grid again.
    if (heightForWidth(width()) != height())
        updateGeometry();
}

RingGauge::RingGauge(int size, qreal lineWidth, QWidget* parent) : QWidget(parent), m_size(size), m_lineWidth(lineWidth)
{
    setFixedSize(size, size);
}

void RingGauge::setValues(double fraction, const QColor& color, const QString& text, const QString& caption)
{
    // std::clamp returns a NaN unchanged, so values that aren't finite are turned into 0 first. An
    // infinite value thus gives an empty ring, not a full one.
    m_fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    m_color = color;
    m_text = text;
    m_caption = caption;
    update();
}

void RingGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the circle, so half its width is taken off on each side to keep the
    // stroke inside the widget. A size of 128 with a line of 14.08 leaves a circle 113.92 across.
    const qreal inset = m_lineWidth / 2;
    const QRectF circle = QRectF(0, 0, m_size, m_size).adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(ui::withOpacity(ui::labelColor(), 0.1), m_lineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(circle);
    if (m_fraction > 0) {
        // The gradient also begins at the top but runs counter-clockwise, against the arc. The arc
        // therefore starts in the darker shade and gets lighter towards its end.
        QConicalGradient gradient(circle.center(), 90);
        gradient.setColorAt(0, m_color.lighter(115));
        gradient.setColorAt(1, m_color.darker(115));
        painter.setPen(QPen(QBrush(gradient), m_lineWidth, Qt::SolidLine, Qt::RoundCap));
        // From the top, clockwise: Qt counts angles counter-clockwise in
        // sixteenths of a degree.
        painter.drawArc(circle, 90 * 16, -static_cast<int>(std::lround(m_fraction * 360 * 16)));
    }
    QFont big = font();
    big.setPixelSize(std::max(1, static_cast<int>(std::lround(m_size * 0.24))));
    big.setBold(true);
    const QFontMetricsF bigMetrics(big);
    const QFont small = ui::Card::captionFont(font());
    const QFontMetricsF smallMetrics(small);
    // Value and caption are centred as one block, so the value moves up when there is a caption
    // and sits in the exact middle when there is none.
    const qreal total = bigMetrics.height() + (m_caption.isEmpty() ? 0 : smallMetrics.height());
    qreal top = (m_size - total) / 2;
    painter.setPen(ui::labelColor());
    painter.setFont(big);
    painter.drawText(QRectF(0, top, m_size, bigMetrics.height()), Qt::AlignCenter, m_text);
    if (!m_caption.isEmpty()) {
        top += bigMetrics.height();
        painter.setPen(ui::secondaryColor());
        painter.setFont(small);
        painter.drawText(QRectF(0, top, m_size, smallMetrics.height()), Qt::AlignCenter, m_caption);
    }
}

namespace {

// Keeps a wheel turn from changing a control that merely lies under the pointer while the page
// scrolls. A control that has the focus still reacts to the wheel as usual.
class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && !widget->hasFocus()) {
                // The scroll area above it scrolls instead.
                if (QWidget* parent = widget->parentWidget())
                    QCoreApplication::sendEvent(parent, event);
                // Reporting the event as handled keeps it from the control itself, whether or not
                // there was a parent to pass it to.
                return true;
            }
        }
        return false;
    }
};

}  // namespace

// Covers only the controls that exist below `root` at the time of the call, at any depth, so call
// it once the page is built. The guard is a child of `root` and lives as long as it does.
void guardWheel(QWidget* root)
{
    auto* guard = new WheelGuard(root);
    const auto watch = [guard](QWidget* widget) {
        // Combo and spin boxes take the focus on a wheel turn by default, and would then already
        // have it when the filter checks. Strong focus leaves them reachable by click and Tab
        // only.
        widget->setFocusPolicy(Qt::StrongFocus);
        widget->installEventFilter(guard);
    };
    for (auto* box : root->findChildren<QComboBox*>())
        watch(box);
    for (auto* box : root->findChildren<QAbstractSpinBox*>())
        watch(box);
    for (auto* slider : root->findChildren<QAbstractSlider*>())
        if (!qobject_cast<QScrollBar*>(slider))
            watch(slider);
}

}  // namespace halvora::test_screen

namespace halvora::test_screen {

void makeProminent(QPushButton* button, const QColor& brand, const char* symbol, bool large)
{
    // Dark text: the accent is a light green that white text would not
    // stand out on.
    const QColor text(20, 20, 20);
    // The disabled colours are written with their alpha part, because the plain colour name would
    // drop it and the button would look enabled.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px;"
                                         " padding: %3px 14px; font-weight: 600; }"
                                         "QPushButton:pressed { background: %4; }"
                                         "QPushButton:disabled { background: %5; color: %6; }")
                              .arg(brand.name(), text.name(), large ? QStringLiteral("7") : QStringLiteral("4"),
                                   brand.darker(120).name(), ui::withOpacity(brand, 0.35).name(QColor::HexArgb),
                                   ui::withOpacity(text, 0.5).name(QColor::HexArgb)));
    // The icon is drawn in the text colour at the button's present pixel ratio, and does not
    // change with the style sheet's disabled colour.
    button->setIcon(QIcon(ui::symbolPixmap(symbol, text, 14, button->devicePixelRatioF())));
}

}  // namespace halvora::test_screen
