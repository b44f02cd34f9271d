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
    rows_.clear();
    rows_.reserve(records.size());
    firstId_ = nextId_;
    for (auto& record : records)
        rows_.push_back(Row{nextId_++, std::move(record)});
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
    change(rows_[std::size_t(row)].record);
    emit dataChanged(index(row, 0), index(row, columns - 1));
    return true;
}

void LineTreeModel::setfocusedrow(int row) {
    const quint64 id = row >= 0 && row < count() ? rows_[std::size_t(row)].id : 0;
    if (id == focused_)
        return;
    const int old = focusedrow();
    focused_ = id;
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
    if (rows_.size() < 2)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const int column = sortColumn_;
    const Qt::SortOrder order = sortOrder_;
    // Sort positions rather than rows, so a step moves an int, not a record;
    // the delay keys are worked out once per row instead of per comparison.
    // Both orderings agree with sortsbefore: by key, ties kept in place.
    std::vector<int> positions(rows_.size());
    std::iota(positions.begin(), positions.end(), 0);
    if (column == 1) {
        std::vector<int> keys(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i)
            keys[i] = delaykey(rows_[i].record.delay);
        if (order == Qt::AscendingOrder)
            std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
                return keys[std::size_t(a)] < keys[std::size_t(b)];
            });
        else
            std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
                return keys[std::size_t(a)] > keys[std::size_t(b)];
            });
    } else {
        std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
            return sortsbefore(rows_[std::size_t(a)].record, rows_[std::size_t(b)].record, column,
                               order);
        });
    }
    // Put the rows where the positions say, cycle by cycle, in place: no
    // second row buffer to allocate per sort.
    for (std::size_t start = 0; start < positions.size(); ++start) {
        if (positions[start] == int(start))
            continue;
        Row held = std::move(rows_[start]);
        std::size_t to = start;
        for (;;) {
            const auto from = std::size_t(positions[to]);
            positions[to] = int(to);
            if (from == start) {
                rows_[to] = std::move(held);
                break;
            }
            rows_[to] = std::move(rows_[from]);
            to = from;
        }
    }
    reindex();
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (const QModelIndex& old : persistent) {
        const quint64 id = old.internalId();
        const int row = rowof(id);
        moved << (row < 0 ? QModelIndex() : createIndex(row, old.column(), quintptr(id)));
    }
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    publish();
}

void LineTreeModel::setcaptions(const QStringList& captions) {
    captions_ = captions;
    emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
}

ProbeTargets LineTreeModel::targets() const {
    std::lock_guard lock(targetsLock_);
    return targets_;
}

void LineTreeModel::reindex() {
    positionOf_.assign(rows_.size(), -1);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        positionOf_[std::size_t(rows_[i].id - firstId_)] = int(i);
}

void LineTreeModel::publish() {
    auto targets = std::make_shared<std::vector<ProbeTarget>>();
    targets->reserve(rows_.size());
    for (const Row& row : rows_)
        targets->push_back(ProbeTarget{row.id, row.record.ip});
    std::lock_guard lock(targetsLock_);
    targets_ = std::move(targets);
}

QModelIndex LineTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= count() || column < 0 || column >= columns)
        return {};
    // The row's identity rides in the index, so persistent indexes follow a
    // row through sorting.
    return createIndex(row, column, quintptr(rows_[std::size_t(row)].id));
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
    const Row& row = rows_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return vt1GetText(row.record, index.column());
    case DelayRole:
        return row.record.delay;
    case FocusedRole:
        return focused_ != 0 && row.id == focused_;
    case RowIdRole:
        return QVariant::fromValue(row.id);
    default:
        return {};
    }
}

QVariant LineTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= captions_.size())
        return {};
    if (role == Qt::DisplayRole)
        return captions_[section];
    return {};
}

} // namespace qv
