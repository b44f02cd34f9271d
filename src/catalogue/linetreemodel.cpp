/*
 * Holds the line tree's rows as records in fixed slots plus a display order of slot numbers, and
 * serves them to views through the item model interface. setrows starts a new rebuild with fresh
 * ids, while sortrows permutes only the slot order; reindex then rebuilds the slot-to-row map that
 * rowof uses, and publish snapshots the display order for the pacing thread. update and focus
 * changes find rows by id, so they stay valid across sorts and fail quietly after a rebuild.
 */
#include "catalogue/linetreemodel.h"

#include "catalogue/linecompare.h"

#include <algorithm>
#include <numeric>

namespace qv {

LineTreeModel::LineTreeModel(QObject* parent)
    : QAbstractItemModel(parent), captions_{QStringLiteral("线路名称"), QStringLiteral("延时(ms)"),
                                            QStringLiteral("在线率")},
      targets_(std::make_shared<const std::vector<ProbeTarget>>()) {}

void LineTreeModel::setrows(std::vector<ps> records) {
    beginResetModel();
    // The records are taken over whole, not row by row.
    records_ = std::move(records);
    order_.resize(records_.size());
    std::iota(order_.begin(), order_.end(), 0);
    // Ids never repeat: a first rebuild of three rows gets ids 1 to 3 and the next rebuild starts
    // at 4, so a late result for an old id makes rowof return -1.
    firstId_ = nextId_;
    nextId_ += records_.size();
    // The new rows start with no focus, which focusChanged(-1) after the reset tells listeners.
    focused_ = 0;
    reindex();
    endResetModel();
    publish();
    emit focusChanged(-1);
}

bool LineTreeModel::update(quint64 id, const std::function<void(ps&)>& change) {
    const int row = rowof(id);
    if (row < 0)
        return false;
    change(records_[slotof(row)]);
    emit dataChanged(index(row, 0), index(row, columns - 1));
    return true;
}

void LineTreeModel::setfocusedrow(int row) {
    // A row outside the list clears the focus.
    const quint64 id = row >= 0 && row < count() ? rowid(row) : 0;
    if (id == focused_)
        return;
    const int old = focusedrow();
    focused_ = id;
    // Both the old and the new focused rows are repainted so the focus fill moves.
    if (old >= 0)
        emit dataChanged(index(old, 0), index(old, columns - 1));
    if (id)
        emit dataChanged(index(row, 0), index(row, columns - 1));
    emit focusChanged(id ? row : -1);
}

void LineTreeModel::setsortcolumn(int column) {
    if (column == sortColumn_)
        return;
    sortColumn_ = column;
    emit sortChanged(sortColumn_, sortOrder_);
}

void LineTreeModel::setsortdirection(Qt::SortOrder order) {
    if (order == sortOrder_)
        return;
    sortOrder_ = order;
    emit sortChanged(sortColumn_, sortOrder_);
}

void LineTreeModel::sort(int column, Qt::SortOrder order) {
    setsortcolumn(column);
    setsortdirection(order);
    sortrows();
}

void LineTreeModel::sortrows() {
    // With fewer than two rows there is nothing to reorder, so no layout signals go out.
    if (order_.size() < 2)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const int column = sortColumn_;
    const Qt::SortOrder order = sortOrder_;
    // Sort slot numbers in display order rather than rows, so a step moves
    // an int, not a record, and the records stay where they are; the delay
    // keys are worked out once per row instead of per comparison. Both
    // orderings agree with sortsbefore: by key, ties kept in place.
    if (column == 1) {
        std::vector<int> keys(records_.size());
        for (std::size_t i = 0; i < records_.size(); ++i)
            keys[i] = delaykey(records_[i].delay);
        if (order == Qt::AscendingOrder)
            std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
                return keys[std::size_t(a)] < keys[std::size_t(b)];
            });
        else
            std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
                return keys[std::size_t(a)] > keys[std::size_t(b)];
            });
    } else {
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
            return sortsbefore(records_[std::size_t(a)], records_[std::size_t(b)], column, order);
        });
    }
    reindex();
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (const QModelIndex& old : persistent) {
        const quint64 id = old.internalId();
        const int row = rowof(id);
        // Each persistent index carries its row id, so its new row comes from rowof; an id not in
        // this rebuild gives an invalid index.
        moved << (row < 0 ? QModelIndex() : createIndex(row, old.column(), quintptr(id)));
    }
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // The pacing thread sees the new order only after this snapshot.
    publish();
}

void LineTreeModel::setcaptions(const QStringList& captions) {
    captions_ = captions;
    emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
}

ProbeTargets LineTreeModel::targets() const {
    // Only the pointer is copied under the lock; publish always makes a new vector rather than
    // changing one, so callers read the snapshot unlocked.
    std::lock_guard lock(targetsLock_);
    return targets_;
}

void LineTreeModel::reindex() {
    positionOf_.resize(order_.size());
    // Inverts the permutation: order_ {2, 0, 1} gives positionOf_ {1, 2, 0}.
    for (std::size_t i = 0; i < order_.size(); ++i)
        positionOf_[std::size_t(order_[i])] = int(i);
}

void LineTreeModel::publish() {
    // The new list is built outside the lock and swapped in, so a thread holding the previous
    // snapshot keeps it intact.
    auto targets = std::make_shared<std::vector<ProbeTarget>>();
    targets->reserve(order_.size());
    for (const int slot : order_)
        targets->push_back(ProbeTarget{firstId_ + quint64(slot), records_[std::size_t(slot)].ip});
    std::lock_guard lock(targetsLock_);
    targets_ = std::move(targets);
}

QModelIndex LineTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= count() || column < 0 || column >= columns)
        return {};
    // The row's identity rides in the index, so persistent indexes follow a
    // row through sorting.
    return createIndex(row, column, quintptr(rowid(row)));
}

QModelIndex LineTreeModel::parent(const QModelIndex&) const {
    return {};
}

int LineTreeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int LineTreeModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns;
}

QString LineTreeModel::vt1GetText(const ps& record, int column) {
    switch (column) {
    case 0:
        return record.name;
    case 1:
        return record.delay;
    case 2:
        return record.onlinerate;
    default:
        return {};
    }
}

QVariant LineTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const ps& record = this->record(index.row());
    const quint64 id = rowid(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return vt1GetText(record, index.column());
    case DelayRole:
        return record.delay;
    case FocusedRole:
        // Ids start at 1, so an unset focus of 0 matches no row.
        return focused_ != 0 && id == focused_;
    case RowIdRole:
        return QVariant::fromValue(id);
    default:
        return {};
    }
}

QVariant LineTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Captions can number more or fewer than the columns; only sections with a caption get a
    // header text.
    if (orientation != Qt::Horizontal || section < 0 || section >= captions_.size())
        return {};
    if (role == Qt::DisplayRole)
        return captions_[section];
    return {};
}

} // namespace qv
