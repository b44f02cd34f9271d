/*
 * Shows the catalogue's vt1 model as a flat, single-selection list of rows and passes user actions
 * on to the catalogue or to the connect callback. The current row is kept in step with the model's
 * focused row in both directions, and the following_ flag stops each side from echoing the other's
 * change back. Header clicks go to the catalogue, and the model's sortChanged signal redraws the
 * sort indicator, so the indicator always reflects the model's own sort state. The catalogue's
 * change signal switches the whole view on or off.
 */
#include "ui/linetreeview.h"

#include "catalogue/catalogue.h"
#include "ui/linedelegate.h"
#include "ui/linemenu.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace qv {

// menu_ is given the member connectline_ rather than the moved-from parameter; this works because
// connectline_ is declared before menu_ and so is already set when menu_ is built.
LineTreeView::LineTreeView(Catalogue& catalogue, LatencyTest& latency,
                           std::function<void()> connectline, QWidget* parent)
    : QTreeView(parent), catalogue_(catalogue), connectline_(std::move(connectline)),
      menu_(new LineMenu(catalogue, latency, connectline_, this)) {
    setObjectName(QStringLiteral("vt1"));
    setModel(&catalogue_.vt1);
    setItemDelegate(new LineDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The view never reorders rows itself; showsort only draws the indicator from the model's sort
    // column and direction.
    setSortingEnabled(false);
    setContextMenuPolicy(Qt::CustomContextMenu);

    QHeaderView* head = header();
    head->setSectionsClickable(true);
    head->setSectionsMovable(true);
    head->setSortIndicatorShown(true);
    head->setSectionResizeMode(QHeaderView::Interactive);
    head->setStretchLastSection(false);
    head->setFixedHeight(headerHeight);
    setColumnWidth(0, 200);
    setColumnWidth(1, 80);
    setColumnWidth(2, 75);

    connect(head, &QHeaderView::sectionClicked, this,
            [this](int column) { catalogue_.vt1HeaderClick(column); });
    connect(&catalogue_.vt1, &LineTreeModel::sortChanged, this, [this] { showsort(); });
    connect(&catalogue_.vt1, &LineTreeModel::focusChanged, this, [this](int row) {
        // setCurrentIndex below calls currentChanged, which would write the row back to the model;
        // following_ ends that loop after one step. A row of -1 clears the current index.
        if (following_)
            return;
        following_ = true;
        setCurrentIndex(row < 0 ? QModelIndex() : catalogue_.vt1.index(row, 0));
        following_ = false;
    });
    connect(this, &QTreeView::clicked, this, [this] { catalogue_.vt1Click(); });
    connect(this, &QTreeView::doubleClicked, this, [this] { catalogue_.vt1DblClick(); });
    // The context menu is custom, so the menu opens wherever the mouse is, even when no row is
    // under it.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu acts on the line in the selector: the row under the mouse
        // becomes that line first, as a click would make it.
        const QModelIndex row = indexAt(at);
        if (row.isValid()) {
            setCurrentIndex(row);
            catalogue_.vt1Click();
        }
        menu_->popup(viewport()->mapToGlobal(at));
    });
    connect(&catalogue_.signal, &ModelSignal::changed, this,
            [this] { setEnabled(catalogue_.vt1enabled); });
    // The change signal only reports later changes, so the starting state is applied here once.
    setEnabled(catalogue_.vt1enabled);
    showsort();
}

void LineTreeView::showsort() {
    header()->setSortIndicator(catalogue_.vt1.sortcolumn(), catalogue_.vt1.sortdirection());
}

void LineTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (following_)
        return;
    following_ = true;
    // -1 tells the model that no row is focused.
    catalogue_.vt1.setfocusedrow(current.isValid() ? current.row() : -1);
    following_ = false;
}

void LineTreeView::keyPressEvent(QKeyEvent* event) {
    // Enter is accepted even when connectline_ is empty, so it never reaches QTreeView or the main
    // window's keyPressEvent and never connects twice.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (connectline_)
            connectline_();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace qv
