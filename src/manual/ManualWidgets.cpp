/*
 * Builds the manual's fonts, labels and painted widgets. Both label functions end in one helper,
 * which sets the font from the type scale and differs only in the text format it is given. The two
 * widgets paint themselves with the same rounded outline technique; the picture takes its height
 * and its painted place from one calculation, so layout and drawing agree.
 */
#include "manual/ManualWidgets.h"

#include "manual/InlineMarkdown.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace halvora::manual {

QFont manualFont(const QFont& base, TextStyle style)
{
    QFont font = base;
    // pointSizeF() is -1 for a font set in pixels; 10 points then stand in. With that base a
    // Title2 comes out at 14 points, bold.
    const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    struct Scale {
        qreal factor;
        bool bold;
    };
    const Scale scale = [style] {
        switch (style) {
        case TextStyle::Body:
            return Scale{1.0, false};
        case TextStyle::Callout:
            return Scale{0.94, false};
        case TextStyle::Caption:
            return Scale{0.86, false};
        case TextStyle::Headline:
            return Scale{1.0, true};
        case TextStyle::Title2:
            return Scale{1.4, true};
        case TextStyle::LargeTitle:
            return Scale{2.0, true};
        }
        return Scale{1.0, false};
    }();
    font.setPointSizeF(size * scale.factor);
    font.setBold(scale.bold);
    return font;
}

QColor secondaryColor()
{
    return QColor(128, 128, 128);
}

namespace {

QLabel* label(const QString& text, Qt::TextFormat format, TextStyle style, QWidget* parent)
{
    auto* l = new QLabel(parent);
    // Set explicitly because a label's default is to guess the format, and plain text that looks
    // like HTML would be rendered.
    l->setTextFormat(format);
    l->setText(text);
    l->setFont(manualFont(l->font(), style));
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

}  // namespace

QLabel* richLabel(const QString& markdown, TextStyle style, QWidget* parent)
{
    return label(inlineMarkdownToHtml(markdown), Qt::RichText, style, parent);
}

QLabel* plainLabel(const QString& text, TextStyle style, QWidget* parent)
{
    return label(text, Qt::PlainText, style, parent);
}

RoundedPanel::RoundedPanel(const QColor& fill, const QColor& border, qreal radius, QWidget* parent)
    : QWidget(parent),
      m_fill(fill),
      m_border(border),
      m_radius(radius)
{}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path, so the half pixel inset keeps the whole line
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    painter.fillPath(path, m_fill);
    if (m_border.alpha() > 0) {
        painter.setPen(QPen(m_border, 1));
        painter.drawPath(path);
    }
}

FigureImage::FigureImage(const QPixmap& pixmap, QWidget* parent) : QWidget(parent), m_pixmap(pixmap)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes the layout ask heightForWidth() instead of relying on the size hint's height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect FigureImage::imageRect(int width) const
{
    const QSizeF logical = m_pixmap.deviceIndependentSize();
    // Also keeps the division below from a zero width; the empty rectangle gives a height of 0.
    if (m_pixmap.isNull() || logical.width() <= 0)
        return {};
    // An 800 by 600 picture in a width of 400 becomes 400 by 300. In a width of 1000 it keeps its
    // size and starts at x = 100.
    const int w = std::min(width, static_cast<int>(logical.width()));
    const int h = static_cast<int>(w * logical.height() / logical.width());
    return QRect((width - w) / 2, 0, w, h);
}

int FigureImage::heightForWidth(int width) const
{
    return imageRect(width).height();
}

QSize FigureImage::sizeHint() const
{
    const QSize logical = m_pixmap.deviceIndependentSize().toSize();
    return logical.isEmpty() ? QSize(0, 0) : logical;
}

void FigureImage::paintEvent(QPaintEvent*)
{
    if (m_pixmap.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect target = imageRect(width());
    const QRectF box = QRectF(target).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    painter.setClipPath(path);
    painter.drawPixmap(target, m_pixmap);
    // The border lies half outside the clip path, so clipping must end before it is drawn.
    painter.setClipping(false);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(path);
}

}  // namespace halvora::manual
