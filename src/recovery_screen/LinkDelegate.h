#pragma once

#include <QStyledItemDelegate>

namespace halvora::recovery_screen {

// The model roles of a cell of links: the link texts, and which of them
// can be pressed now.
constexpr int kLinksRole = Qt::UserRole + 1;
constexpr int kLinksEnabledRole = Qt::UserRole + 2;

// Paints a cell's links (kLinksRole) as link-styled texts side by side and
// reports a click on one of them, so a table of a hundred thousand rows needs
// no widget per cell. A link that is not enabled is painted dimmed and
// ignores clicks.
class LinkDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where each link of the cell lies inside `cell`.
    QList<QRect> linkRects(const QRect& cell, const QModelIndex& index, const QFont& font) const;

signals:
    void linkActivated(const QModelIndex& index, int link);
};

}  // namespace halvora::recovery_screen
