// One received rtnetlink message (a route, a neighbour or a link) read into
// the IP helper's rows, then rendered as the routing table, ARP cache and
// adapter lines and read back the way the route plans and the DNS switch
// read them: every line keeps its fields where the readers look for them.

#include "fuzzsupport.h"
#include "host/hostidentity.h"
#include "routing/iphelper.h"
#include "routing/iphelperlines.h"
#include "routing/netlinkiphelper.h"

using namespace qv;

namespace {

// Tables holding what one message gave.
class MessageTables : public IpHelper {
public:
    QList<IpForwardRow> routes;
    QList<IpNetRow> arp;
    TAdaptorRows adapters;

    bool load() override { return true; }
    QString loadError() const override { return {}; }
    ForwardTable forwardTable() override { return {0, {}, routes}; }
    int createForwardEntry(const IpForwardRow&) override { return 0; }
    int restoreForwardEntry(const IpForwardRow&) override { return 0; }
    int deleteForwardEntry(const IpForwardRow&) override { return 0; }
    NetTable netTable() override { return {0, {}, arp}; }
    Adaptors adaptors() override { return {0, {}, adapters}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const QByteArray message = fuzz::bytesOf(data + 1, size - 1);
    MessageTables tables;
    switch (data[0] % 3) {
    case 0:
        tables.routes = NetlinkIpHelper::routeRows(message);
        break;
    case 1:
        tables.arp = NetlinkIpHelper::netRows(message);
        break;
    default:
        tables.adapters = NetlinkIpHelper::adaptorRows(message);
        break;
    }

    QStringList routes;
    RouteTableLines(tables, &routes);
    QV_FUZZ_CHECK(!routes.isEmpty());
    if (!tables.routes.isEmpty()) {
        QV_FUZZ_CHECK(routes.size() == tables.routes.size());
        for (qsizetype i = 0; i < routes.size(); ++i) {
            QV_FUZZ_CHECK(routes[i].count(u'|') == 7);
            const QStringList fields = routes[i].split(u'|');
            QV_FUZZ_CHECK(TextToIpAddr(stripblanks(fields[0])) == tables.routes[i].destination);
            QV_FUZZ_CHECK(TextToIpAddr(stripblanks(fields[2])) == tables.routes[i].nextHop);
            QV_FUZZ_CHECK(indexFieldValue(fields[3]) == tables.routes[i].ifIndex);
        }
    }
    const QString gateway = HostIdentity::defaultGateway(routes);

    QStringList arp;
    ArpTableLines(tables, &arp);
    QV_FUZZ_CHECK(!arp.isEmpty());
    for (qsizetype i = 0; i < tables.arp.size(); ++i) {
        QV_FUZZ_CHECK(arp[i].count(u'|') == 3);
        const QString address = stripblanks(IpAddrToText(tables.arp[i].addr));
        // The first line with the address names its interface.
        if (i == 0)
            QV_FUZZ_CHECK(arpInterfaceIndex(arp, address) == tables.arp[i].ifIndex);
    }

    QStringList adapters;
    AdapterLines(tables, &adapters);
    QV_FUZZ_CHECK(!adapters.isEmpty());
    qsizetype line = 0;
    for (const TAdaptorInfo& a : tables.adapters) {
        QV_FUZZ_CHECK(line + 1 < adapters.size());
        // The name is the first field, whole; a '|' in it reads as '?'.
        QV_FUZZ_CHECK(adapters[line].count(u'|') == 2);
        QV_FUZZ_CHECK(adapters[line].section(u'|', 0, 0) ==
                      QString(a.AdapterName.trimmed()).replace(u'|', u'?'));
        QV_FUZZ_CHECK(adapters[line + 1].count(u'|') == 8);
        line += a.IPAddressTot() > 0 ? 4 : 3;
    }
    QV_FUZZ_CHECK(line == adapters.size() || tables.adapters.isEmpty());
    (void)HostIdentity::gatewayAdapterLine(adapters, gateway);
    return 0;
}
