#include "session/machinerestore.h"

#include "connection/pppd/pppddialer.h"
#include "connection/pppd/pppdsettings.h"
#include "core/config.h"
#include "core/sharedstate.h"
#include "routing/dnsswitch.h"
#include "routing/interfacednsfactory.h"
#include "routing/linkaddresssource.h"
#include "routing/netlinkiphelper.h"
#include "routing/resolvconfinterfacedns.h"
#include "routing/routeplans.h"
#include "routing/routerecord.h"

namespace qv {

namespace {

// The undo never asks for a link's address: no link is up.
class NoLink : public LinkAddressSource {
public:
    QString clientAddress() override { return {}; }
};

} // namespace

QStringList MachineRestore::Outcome::problems() const {
    QStringList lines;
    if (!routesRestored)
        lines << QStringLiteral("routes: the recorded routes could not all be put back; the "
                                "record is kept for the next try");
    if (!dnsRestored)
        lines << QStringLiteral("dns: the recorded DNS servers could not all be put back; the "
                                "record is kept for the next try");
    return lines;
}

MachineRestore::Outcome MachineRestore::atStart(const PppdSettings& dialer, RoutePlans& routes) {
    Outcome outcome;
    // The links first: a pppd that ends puts back the routes it changed,
    // which must happen before the record's routes are compared with the
    // table.
    outcome.linksHungUp = PppdDialer::hangUpLeftovers(dialer);
    outcome.routesRestored = routes.recoverAfterCrash();
    return outcome;
}

MachineRestore::Outcome MachineRestore::standalone(const Config& config) {
    const PppdSettings dialer = PppdSettings::fromConfig(config);
    SharedState state;
    NetlinkIpHelper helper;
    // The route plans need a DNS switch, which this undo never uses: the
    // DNS records are undone below, once, for both back ends.
    const std::unique_ptr<InterfaceDns> interfaceDns = ResolvConfInterfaceDns::fromConfig(config);
    NoLink link;
    DnsSwitch dns(state, helper, *interfaceDns, link);
    RoutePlans routes(state, helper, dns);
    const RouteRecord record = RouteRecord::fromConfig(config);
    routes.setRecord(&record);

    Outcome outcome = atStart(dialer, routes);
    outcome.dnsRestored = recoverInterfaceDns(config);
    return outcome;
}

} // namespace qv
