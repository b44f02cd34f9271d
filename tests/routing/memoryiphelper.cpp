/*
 * Backs the in-memory IP helper: each table read gives the set error code with errorMessage and no
 * rows, or a copy of the test's rows. Every route change is logged in created, restored or deleted
 * before it acts on routes, so refused calls are logged too.
 */
#include "routing/memoryiphelper.h"

#include "routing/iphelperlines.h"

#include <QtEndian>
#include <algorithm>

namespace qv::test {

namespace {

// Gateway and interface count here, so a delete must name the route exactly; type and protocol do
// not.
bool sameRoute(const IpForwardRow& a, const IpForwardRow& b) {
    return a.destination == b.destination && a.mask == b.mask && a.nextHop == b.nextHop &&
           a.ifIndex == b.ifIndex && a.metric1 == b.metric1;
}

} // namespace

IpHelper::ForwardTable MemoryIpHelper::forwardTable() {
    ForwardTable table;
    if (tableError != 0) {
        table.error = tableError;
        table.message = errorMessage;
        return table;
    }
    table.rows = routes;
    std::stable_sort(table.rows.begin(), table.rows.end(),
                     [](const IpForwardRow& a, const IpForwardRow& b) {
                         return std::make_tuple(qbswap(a.destination), qbswap(a.mask), a.metric1) <
                                std::make_tuple(qbswap(b.destination), qbswap(b.mask), b.metric1);
                     });
    return table;
}

int MemoryIpHelper::createForwardEntry(const IpForwardRow& row) {
    created << row;
    for (const IpForwardRow& r : routes)
        if (r.destination == row.destination && r.mask == row.mask && r.metric1 == row.metric1)
            return 5010; // the route exists
    routes << row;
    return 0;
}

int MemoryIpHelper::restoreForwardEntry(const IpForwardRow& row) {
    restored << row;
    if (restoreError != 0)
        return restoreError;
    // An identical row is not added twice.
    if (!routes.contains(row))
        routes << row; // behind any of the same destination: the table sorts stably
    return 0;
}

int MemoryIpHelper::deleteForwardEntry(const IpForwardRow& row) {
    deleted << row;
    // Only the first matching route goes.
    for (qsizetype i = 0; i < routes.size(); ++i) {
        if (sameRoute(routes[i], row)) {
            routes.removeAt(i);
            return 0;
        }
    }
    return 1168; // not found
}

IpHelper::NetTable MemoryIpHelper::netTable() {
    NetTable table;
    if (netError != 0) {
        table.error = netError;
        table.message = errorMessage;
        return table;
    }
    table.rows = arp;
    return table;
}

IpHelper::Adaptors MemoryIpHelper::adaptors() {
    Adaptors result;
    if (adaptorError != 0) {
        result.error = adaptorError;
        result.message = errorMessage;
        return result;
    }
    result.rows = adapters;
    return result;
}

IpForwardRow MemoryIpHelper::route(const QString& destination, const QString& mask,
                                   const QString& nextHop, quint32 ifIndex, quint32 type,
                                   quint32 protocol, quint32 metric) {
    IpForwardRow row;
    row.destination = TextToIpAddr(destination);
    row.mask = TextToIpAddr(mask);
    row.nextHop = TextToIpAddr(nextHop);
    row.ifIndex = ifIndex;
    row.type = type;
    row.protocol = protocol;
    row.metric1 = metric;
    return row;
}

// Routes of any mask count.
QList<IpForwardRow> MemoryIpHelper::routesTo(const QString& destination) const {
    QList<IpForwardRow> found;
    for (const IpForwardRow& r : routes)
        if (r.destination == TextToIpAddr(destination))
            found << r;
    return found;
}

} // namespace qv::test
