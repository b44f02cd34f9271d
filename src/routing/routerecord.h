#pragma once

#include "routing/ipforwardrow.h"

#include <QList>
#include <QString>

namespace qv {

class Config;

// What the route plans changed in the routing table, kept in a file as well
// as in memory and written before each change: the default routes the local
// network lockout took off the machine, and the host routes added. A run
// that dies (a crash, a kill -9, a power cut) must not leave the machine
// without its default routes or with our host routes, so the next start
// reads this record and undoes it.
class RouteRecord {
public:
    struct Contents {
        QList<IpForwardRow> removedDefaultRoutes;
        QList<IpForwardRow> addedHostRoutes;
        bool isEmpty() const { return removedDefaultRoutes.isEmpty() && addedHostRoutes.isEmpty(); }
        bool operator==(const Contents&) const = default;
    };

    explicit RouteRecord(QString path) : path_(std::move(path)) {}
    // "routing/statefile", /var/lib/qorvane/routes.json by default.
    static RouteRecord fromConfig(const Config& config);

    // Written through a new file that replaces the old one, flushed to disk;
    // empty contents remove the file.
    [[nodiscard]] bool save(const Contents& contents) const;
    // Nothing when there is no record or it cannot be read; rows that are
    // not what their list holds (a default route among the host routes, say)
    // are left out.
    Contents load() const;
    void clear() const;

    const QString& path() const { return path_; }

private:
    QString path_;
};

} // namespace qv
