#pragma once

#include "routing/ipforwardrow.h"

#include <QList>
#include <QString>

namespace qv {

class Config;

// The default routes the local network lockout took off the machine, kept
// in a file as well as in memory: a run that dies (a crash, a kill -9, a
// power cut) must not leave the machine without them, so the next start
// reads this record and puts them back.
class RouteRecord {
public:
    explicit RouteRecord(QString path) : path_(std::move(path)) {}
    // "routing/statefile", /var/lib/qorvane/routes.json by default.
    static RouteRecord fromConfig(const Config& config);

    [[nodiscard]] bool save(const QList<IpForwardRow>& removed) const;
    // None when there is no record or it cannot be read.
    QList<IpForwardRow> load() const;
    void clear() const;

    const QString& path() const { return path_; }

private:
    QString path_;
};

} // namespace qv
