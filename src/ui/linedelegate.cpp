/*
 * Paints each line tree cell from what linepaint returns for the row's delay text and focus flag.
 * That covers an optional fill, bold blue text, and grey bottom and right grid edges. Every row is
 * a fixed 20 pixels high.
 */
#include "ui/linedelegate.h"

#include "catalogue/linepaint.h"
#include "catalogue/linetreemodel.h"

#include <QPainter>

namespace qv {

void LineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    // The delay and the focus flag come from the tree model's own roles.
    const CellPaint paint = linepaint(index.data(LineTreeModel::DelayRole).toString(),
                                      index.data(LineTreeModel::FocusedRole).toBool());
    painter->save();
    // The fill reaches 4 pixels past each side, so a row's cells join up.
    const QRect cell = option.rect;
    painter->setClipRect(cell);
    if (paint.fill)
        painter->fillRect(cell.adjusted(-4, 0, 4, 0),
                          QColor(paint.fill->r, paint.fill->g, paint.fill->b));
    QFont font = option.font;
    font.setBold(paint.boldBlue);
    painter->setFont(font);
    painter->setPen(paint.boldBlue ? QColor(Qt::blue) : option.palette.color(QPalette::Text));
    // The text is inset 4 pixels on the left and 2 on the right. Text too wide for the cell ends
    // in an ellipsis.
    const QRect textRect = cell.adjusted(4, 0, -2, 0);
    const QString text = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(),
                                                       Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    // Grid lines.
    painter->setPen(QColor(220, 220, 220));
    // Only the bottom and right edges are drawn. Neighbouring cells supply the rest of the grid.
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->restore();
}

QSize LineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The height is fixed whatever the font. The width stays the style's own.
    size.setHeight(rowHeight);
    return size;
}

} // namespace qv
