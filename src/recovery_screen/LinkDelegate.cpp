/*
 * Draws several links in one table cell and turns mouse releases into linkActivated. Painting,
 * size hints and hit testing take their geometry from linkRects(), so a link is pressed exactly
 * where it is drawn.
 */
#include "recovery_screen/LinkDelegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

namespace halvora::recovery_screen {

namespace {

constexpr int kGap = 14;
constexpr int kInset = 6;

bool enabledLink(const QModelIndex& index, int k)
{
    const QVariantList flags = index.data(kLinksEnabledRole).toList();
    // A link without a flag counts as enabled, so a model that supplies only kLinksRole gets links
    // that can all be pressed.
    return k >= flags.size() || flags[k].toBool();
}

}  // namespace

QList<QRect> LinkDelegate::linkRects(const QRect& cell, const QModelIndex& index, const QFont& font) const
{
    QFontMetrics metrics(font);
    QList<QRect> rects;
    // Links run left to right at their text width. In a cell starting at 0, widths 50 and 30 give
    // x = 6 and x = 6 + 50 + 14 = 70.
    int x = cell.left() + kInset;
    for (const QString& text : index.data(kLinksRole).toStringList()) {
        const int w = metrics.horizontalAdvance(text);
        rects.append(QRect(x, cell.top(), w, cell.height()));
        x += w + kGap;
    }
    return rects;
}

void LinkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // Clearing the text on the copy lets the style draw background and selection without text
    // under the links.
    base.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);
    const QStringList links = index.data(kLinksRole).toStringList();
    const QList<QRect> rects = linkRects(option.rect, index, option.font);
    painter->save();
    QFont font = option.font;
    font.setUnderline(true);
    painter->setFont(font);
    for (int k = 0; k < links.size(); ++k) {
        const bool on = enabledLink(index, k);
        painter->setPen(
            option.palette.color(on ? QPalette::Active : QPalette::Disabled, on ? QPalette::Link : QPalette::Text));
        painter->drawText(rects[k], Qt::AlignVCenter | Qt::AlignLeft, links[k]);
    }
    painter->restore();
}

QSize LinkDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QList<QRect> rects = linkRects(QRect(0, 0, 0, size.height()), index, option.font);
    if (!rects.isEmpty())
        size.setWidth(rects.back().right() + kInset);
    return size;
}

bool LinkDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QList<QRect> rects = linkRects(option.rect, index, option.font);
    for (int k = 0; k < rects.size(); ++k) {
        if (rects[k].contains(mouse->position().toPoint())) {
            if (enabledLink(index, k))
                emit linkActivated(index, k);
            // A release on a disabled link is consumed too, but emits nothing.
            return true;
        }
    }
    return false;
}

}  // namespace halvora::recovery_screen
