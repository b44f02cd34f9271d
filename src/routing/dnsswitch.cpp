/*
 * Switches interface DNS lists using the text tables from RouteTableLines and AdapterLines, cut at
 * '|'. getlocaldns must run first: it fills localifid, localdns and localdnsfrom in the shared
 * state, which setlocaldns's restore writes back. setvpndns finds the link's adapter by the client
 * address and keeps it in vpnAdapter_, so a later restore can still reach that adapter.
 */
#include "routing/dnsswitch.h"

#include "core/sharedstate.h"
#include "core/strings.h"
#include "host/hostidentity.h"
#include "routing/interfacedns.h"
#include "routing/iphelperlines.h"
#include "routing/linkaddresssource.h"

#include <QRegularExpression>

namespace qv {

namespace {

// The dnsipgroup value that both setters treat as "put back" instead of as a server list.
const QString kRestore = QStringLiteral("aa");

// The addresses of an adapter's address line ("n IP Addresse(s): a/m | ..."),
// empty for any other line.
QStringList lineAddresses(const QString& line) {
    static const QRegularExpression address(QStringLiteral("([0-9.]+)/[0-9.]*"));
    QStringList result;
    if (!line.contains(QLatin1String(" IP Addresse(s): ")))
        return result;
    for (auto it = address.globalMatch(line); it.hasNext();)
        result << it.next().captured(1);
    return result;
}

QString firstField(const QString& line) {
    Fields5 fields;
    strings(line).split5(fields, QStringLiteral("|"));
    return fields[0];
}

} // namespace

DnsSwitch::DnsSwitch(SharedState& state, IpHelper& helper, InterfaceDns& dns,
                     LinkAddressSource& link)
    : state_(state), helper_(helper), dns_(dns), link_(link) {}

bool DnsSwitch::getlocaldns() {
    QStringList routes;
    RouteTableLines(helper_, &routes);
    if (routes.isEmpty())
        return false;
    gwipdef = HostIdentity::defaultGateway(routes);

    QStringList adapters;
    AdapterLines(helper_, &adapters);
    const int at = HostIdentity::gatewayAdapterLine(adapters, gwipdef);
    // at points at the adapter's detail line, so at - 1 is its name line, whose first field is the
    // interface name.
    if (at < 1)
        return true; // no adapter holds it: the earlier values stay
    state_.localifid = firstField(adapters[at - 1]);

    const InterfaceDns::Value own = dns_.nameServer(state_.localifid);
    state_.localdns = own.ok ? own.text : QString();
    // "2" marks the interface's own list; when that is empty, the network-given list is read and
    // "3" marks it instead.
    state_.localdnsfrom = QStringLiteral("2");
    if (state_.localdns.isEmpty()) {
        const InterfaceDns::Value given = dns_.dhcpNameServer(state_.localifid);
        state_.localdns = given.ok ? given.text : QString();
        state_.localdnsfrom = QStringLiteral("3");
    }
    return true;
}

void DnsSwitch::setlocaldns(const QString& dnsipgroup) {
    if (dnsipgroup.isEmpty())
        return;
    if (!state_.localifid.isEmpty()) {
        // On restore, the own list goes back only when localdns came from it ("2"); otherwise the
        // empty text removes the own list so the network-given one applies again.
        if (dnsipgroup != kRestore)
            dns_.setNameServer(state_.localifid, dnsipgroup);
        else
            dns_.setNameServer(state_.localifid, state_.localdnsfrom == QLatin1String("2")
                                                     ? state_.localdns
                                                     : QString());
    }
    // dnsstate is set even when no local interface was found.
    state_.dnsstate = QStringLiteral("2");
}

void DnsSwitch::setvpndns(const QString& dnsipgroup) {
    if (dnsipgroup.isEmpty())
        return;
    const bool restore = dnsipgroup == kRestore;
    QString adapter;
    if (restore && !vpnAdapter_.isEmpty()) {
        adapter = vpnAdapter_;
    } else {
        // The adapter is the one whose address line carries the client
        // address itself: a mere containment would take 10.0.0.12's adapter
        // for the link 10.0.0.1 and leave the chosen servers on it for good.
        const QString client = stripblanks(link_.clientAddress());
        if (!client.isEmpty()) {
            QStringList adapters;
            AdapterLines(helper_, &adapters);
            // Starts at 2 because an address line comes two lines after its adapter's name line,
            // past the detail line.
            for (qsizetype i = 2; i < adapters.size(); ++i) {
                if (lineAddresses(adapters[i]).contains(client)) {
                    adapter = firstField(adapters[i - 2]);
                    break;
                }
            }
        }
    }
    if (!adapter.isEmpty()) {
        const bool written = dns_.setNameServer(adapter, restore ? QString() : dnsipgroup);
        // The adapter is remembered even when the write failed, and forgotten only after a restore
        // that wrote, so a failed restore is retried on the same interface.
        if (!restore)
            vpnAdapter_ = adapter;
        else if (written)
            vpnAdapter_.clear();
    }
    state_.dnsstate = QStringLiteral("2");
}

} // namespace qv
