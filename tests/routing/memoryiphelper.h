#pragma once

#include "routing/iphelper.h"
#include "routing/iphelperlines.h"

#include <ostream>

namespace qv {

// Rows in failure messages as their routing table line.
inline void PrintTo(const IpForwardRow& row, std::ostream* out) {
    *out << stripblanks(IpAddrToText(row.destination)).toStdString() << '/'
         << stripblanks(IpAddrToText(row.mask)).toStdString() << " via "
         << stripblanks(IpAddrToText(row.nextHop)).toStdString() << " if " << row.ifIndex
         << " type " << row.type << " protocol " << row.protocol << " metric " << row.metric1;
}

} // namespace qv

namespace qv::test {

// In-memory tables for the IP helper: routes, ARP cache and adapters set by
// the test; adds and deletes change the table and are recorded. Adds fail
// as the kernel's do: a second route to a destination and mask with the
// same metric is refused, unless it is put back behind the first.
class MemoryIpHelper : public IpHelper {
public:
    bool loadable = true;
    int tableError = 0;
    int netError = 0;
    int adaptorError = 0;
    QString errorMessage = QStringLiteral("The system cannot read the table.");

    QList<IpForwardRow> routes;
    QList<IpNetRow> arp;
    TAdaptorRows adapters;

    QList<IpForwardRow> created;
    QList<IpForwardRow> restored;
    QList<IpForwardRow> deleted;
    // What restoreForwardEntry answers instead of putting a route back.
    int restoreError = 0;

    bool load() override { return loadable; }
    QString loadError() const override {
        return QStringLiteral("The specified module could not be found.");
    }
    ForwardTable forwardTable() override;
    int createForwardEntry(const IpForwardRow& row) override;
    int restoreForwardEntry(const IpForwardRow& row) override;
    int deleteForwardEntry(const IpForwardRow& row) override;
    NetTable netTable() override;
    Adaptors adaptors() override;

    // A route row from dotted texts.
    static IpForwardRow route(const QString& destination, const QString& mask,
                              const QString& nextHop, quint32 ifIndex, quint32 type = 4,
                              quint32 protocol = 3, quint32 metric = 0);
    // The routes to destination in the table now.
    QList<IpForwardRow> routesTo(const QString& destination) const;
};

} // namespace qv::test
