#pragma once

#include "catalogue/linerecord.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qv {

// What the pacing thread needs of one row: which row and where to probe.
struct ProbeTarget {
    quint64 row = 0;
    QString ip;
};
using ProbeTargets = std::shared_ptr<const std::vector<ProbeTarget>>;

// The line tree: a flat list of rows, each owning its record. Rows carry an
// identity that survives sorting and never comes back after a rebuild, so a
// late probe result finds its row or nothing. Everything here belongs to the
// window thread except targets(), which any thread may call.
class LineTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { DelayRole = Qt::UserRole + 1, FocusedRole, RowIdRole };
    static constexpr int columns = 3;

    explicit LineTreeModel(QObject* parent = nullptr);

    // Replaces every row; the new rows keep the given order.
    void setrows(std::vector<ps> records);
    void clear() { setrows({}); }

    int count() const { return int(order_.size()); }
    const ps& record(int row) const { return records_[slotof(row)]; }
    quint64 rowid(int row) const { return firstId_ + slotof(row); }
    // The row's current position, or -1 once it is gone.
    int rowof(quint64 id) const {
        return id >= firstId_ && id - firstId_ < positionOf_.size()
                   ? positionOf_[std::size_t(id - firstId_)]
                   : -1;
    }
    // Writes into a row's record; false when the row is gone.
    bool update(quint64 id, const std::function<void(ps&)>& change);

    int focusedrow() const { return rowof(focused_); }
    void setfocusedrow(int row);

    int sortcolumn() const { return sortColumn_; }
    Qt::SortOrder sortdirection() const { return sortOrder_; }
    void setsortcolumn(int column);
    void setsortdirection(Qt::SortOrder order);
    // Sorts by the header's column and direction with vt1CompareNodes.
    void sortrows();

    void setcaptions(const QStringList& captions);

    // The rows in display order, as of the last rebuild or sort.
    ProbeTargets targets() const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Cell text: name, delay, online rate.
    static QString vt1GetText(const ps& record, int column);

signals:
    void focusChanged(int row);
    void sortChanged(int column, Qt::SortOrder order);

private:
    std::size_t slotof(int row) const { return std::size_t(order_[std::size_t(row)]); }
    void reindex();
    void publish();

    // The records of the last rebuild, each in the slot the rebuild gave it
    // until the next one: a sort reorders slot numbers, never records. A
    // row's id is firstId_ plus its slot, so ids are consecutive per rebuild
    // and a row's position is found by subtraction rather than hashing.
    std::vector<ps> records_;
    // Display order: the slot shown at each row.
    std::vector<int> order_;
    // Each slot's row.
    std::vector<int> positionOf_;
    quint64 firstId_ = 1;
    quint64 nextId_ = 1;
    quint64 focused_ = 0;
    int sortColumn_ = 1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QStringList captions_;

    mutable std::mutex targetsLock_;
    ProbeTargets targets_;
};

} // namespace qv
