#pragma once

#include "helper/clientchanges.h"

#include <QMap>
#include <QString>

namespace qv {

// The helper's changes per client (keyed by the client's unique bus name),
// kept in a file written before each change, so that a helper that dies
// too leaves its successor what to undo.
class HelperRecord {
public:
    using Clients = QMap<QString, ClientChanges>;

    explicit HelperRecord(QString path) : path_(std::move(path)) {}

    // Written through a new file that replaces the old one (not synced: it
    // outlives the helper, not the machine); no clients remove the file.
    [[nodiscard]] bool save(const Clients& clients) const;
    // Nothing when there is no record or it cannot be read.
    Clients load() const;

    const QString& path() const { return path_; }

private:
    QString path_;
};

} // namespace qv
