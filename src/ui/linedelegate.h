#pragma once

#include <QStyledItemDelegate>

namespace qv {

// Paints a cell of the line tree: the focused row's fill and bold blue
// text, the fill band of the row's delay, and the grid lines.
class LineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 20;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace qv
