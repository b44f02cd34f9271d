#include "routing/routeplans.h"

#include "routing/routerecord.h"

#include "core/guarded.h"
#include "core/sharedstate.h"
#include "host/hostidentity.h"
#include "host/resolvehost.h"
#include "routing/dnsswitch.h"
#include "routing/iphelper.h"
#include "routing/iphelperlines.h"

#include <QStringList>
#include <algorithm>

namespace qv {

namespace {

const QString kHostMask = QStringLiteral("255.255.255.255");
const QString kAnyAddress = QStringLiteral("0.0.0.0");
const QString kOn = QStringLiteral("2");
const QString kOff = QStringLiteral("1");
const QString kRestore = QStringLiteral("aa");

// A host route is only ever made for an address: a text that is none would
// convert to 0.0.0.0, and deleting that route later would delete every
// default route with it.
QString hostRouteDestination(const QString& text) {
    return isHostAddress(text) ? text : QString();
}

} // namespace

RoutePlans::RoutePlans(SharedState& state, IpHelper& helper, DnsSwitch& dns, Resolver resolver)
    : state_(state), helper_(helper), dns_(dns), resolver_(std::move(resolver)) {
    if (!resolver_)
        resolver_ = [](const QString& name, QString& address) {
            return resolvehost(name, address);
        };
}

bool RoutePlans::findGateway(Tmyrouters& list, const QString& destination, const QString& mask) {
    list.clearDestinations();
    QStringList routes;
    RouteTableLines(helper_, &routes);
    if (routes.isEmpty())
        return false;
    const QString gateway = HostIdentity::defaultGateway(routes);
    list[0] = Tmyrouter{destination, mask, gateway};
    routergwdef = gateway;

    ifindexdef = kUnknownIfIndex;
    QStringList arp;
    ArpTableLines(helper_, &arp);
    ifindexdef = arpInterfaceIndex(arp, routergwdef);
    return true;
}

bool RoutePlans::makerouterlist2() {
    return findGateway(routerlist2, hostRouteDestination(state_.bypassip), kHostMask);
}

bool RoutePlans::makerouterlistdef() {
    return findGateway(routerlistdef, kAnyAddress, kAnyAddress);
}

void RoutePlans::makerouterlistdef2() {
    routerlistdef2[0] = Tmyrouter{kAnyAddress, kAnyAddress, routergwdef};
}

void RoutePlans::makerouterlistip(const QString& address) {
    routerlistip[0] = Tmyrouter{hostRouteDestination(address), kHostMask, routergwdef};
}

void RoutePlans::makerouterlistdns() {
    if (!state_.localdns.isEmpty()) {
        // A DHCP-given list separates its servers by blanks, a typed one by
        // ","; anything that is not an address is no DNS server to route.
        const QStringList servers = hostAddresses(state_.localdns);
        state_.localdns1 = servers.value(0);
        state_.localdns2 = servers.value(1);
    }
    routerlistdns[0] = Tmyrouter{hostRouteDestination(state_.localdns1), kHostMask, routergwdef};
    routerlistdns[1] = Tmyrouter{hostRouteDestination(state_.localdns2), kHostMask, routergwdef};
}

void RoutePlans::routetypeChange() {
    guarded([&] { makerouterlist2(); });
}

QList<IpForwardRow> RoutePlans::listRows(const Tmyrouters& list, IfIndexRule rule) {
    QList<IpForwardRow> rows;
    if (!helper_.load())
        return rows;
    // A table that cannot be read adds nothing; an empty one adds rows made
    // from zeros.
    const IpHelper::ForwardTable table = helper_.forwardTable();
    if (table.error != 0)
        return rows;
    IpForwardRow model;
    if (!table.rows.isEmpty())
        model = table.rows.first();
    // A new route: none of the model's own table, source or origin.
    model.kernel = {};
    if (list[0].destionation.isEmpty())
        return rows;

    quint32 ifIndex = ifindexdef;
    if (rule == IfIndexRule::FromArpCache) {
        QStringList arp;
        ArpTableLines(helper_, &arp);
        ifIndex = arpInterfaceIndex(arp, list[0].gateway);
    }
    for (const Tmyrouter& entry : list) {
        if (entry.destionation.isEmpty())
            continue;
        IpForwardRow row = model;
        row.destination = TextToIpAddr(entry.destionation);
        row.mask = TextToIpAddr(entry.mask);
        row.nextHop = TextToIpAddr(entry.gateway);
        row.ifIndex = ifIndex;
        if (rule == IfIndexRule::Default) {
            row.type = 3;
            row.protocol = 3;
        }
        rows << row;
    }
    return rows;
}

void RoutePlans::addList(const Tmyrouters& list, IfIndexRule rule) {
    const QList<IpForwardRow> rows = listRows(list, rule);
    // Recorded before they exist: a run that dies right after adding them
    // still leaves the next start knowing what to take away.
    bool recorded = false;
    for (const IpForwardRow& row : rows)
        if (row.mask == 0xffffffffu && row.destination != 0 && !addedHostRoutes_.contains(row)) {
            addedHostRoutes_ << row;
            recorded = true;
        }
    if (recorded)
        keepRecord();
    for (const IpForwardRow& row : rows)
        guarded([&] { (void)helper_.createForwardEntry(row); });
}

std::optional<QList<IpForwardRow>> RoutePlans::deleteList(const Tmyrouters& list) {
    if (!helper_.load())
        return std::nullopt;
    const IpHelper::ForwardTable table = helper_.forwardTable();
    if (table.error != 0)
        return std::nullopt;
    QList<IpForwardRow> deleted;
    // Only the used entries are converted, once; the rest cost one test.
    QList<quint32> destinations;
    for (const Tmyrouter& entry : list)
        if (!entry.destionation.isEmpty())
            destinations << TextToIpAddr(entry.destionation);
    for (const IpForwardRow& read : table.rows) {
        IpForwardRow row = read;
        if (row.type > 4)
            row.type = 0;
        if (row.protocol > 18)
            row.protocol = 0;
        for (const quint32 destination : destinations)
            if (destination == row.destination && helper_.deleteForwardEntry(row) == 0)
                deleted << read;
    }
    // Every route to these destinations is gone now, ours among them.
    if (addedHostRoutes_.removeIf(
            [&](const IpForwardRow& r) { return destinations.contains(r.destination); }) > 0)
        keepRecord();
    return deleted;
}

bool RoutePlans::restoreDefaultRoutes() {
    if (!helper_.load())
        return false;
    QList<IpForwardRow> rows;
    if (removedDefaultRoutes_) {
        rows = *removedDefaultRoutes_;
        // A route whose interface has gone since would have gone with it
        // (a link's own default route, taken while it was up): nothing to
        // put back there.
        const IpHelper::Adaptors adaptors = helper_.adaptors();
        if (adaptors.error == 0)
            rows.removeIf([&](const IpForwardRow& row) {
                return row.ifIndex != 0 && row.ifIndex != kUnknownIfIndex &&
                       std::none_of(adaptors.rows.begin(), adaptors.rows.end(),
                                    [&](const TAdaptorInfo& a) { return a.Index == row.ifIndex; });
            });
    } else {
        // The lockout could not read what it deleted: one default route via
        // the local gateway stands in for it.
        makerouterlistdef2();
        rows = listRows(routerlistdef2, IfIndexRule::Default);
        if (rows.isEmpty())
            return false;
    }
    QList<IpForwardRow> failed;
    for (const IpForwardRow& row : rows)
        if (helper_.restoreForwardEntry(row) != 0)
            failed << row;
    if (failed.isEmpty()) {
        removedDefaultRoutes_.reset();
        keepRecord();
        return true;
    }
    if (removedDefaultRoutes_)
        removedDefaultRoutes_ = failed;
    keepRecord();
    return false;
}

void RoutePlans::keepRecord() const {
    if (record_)
        (void)record_->save(RouteRecord::Contents{
            removedDefaultRoutes_.value_or(QList<IpForwardRow>()), addedHostRoutes_});
}

bool RoutePlans::deleteRecordedHostRoutes() {
    if (!helper_.load())
        return false;
    const IpHelper::ForwardTable table = helper_.forwardTable();
    if (table.error != 0)
        return false;
    QList<IpForwardRow> failed;
    for (const IpForwardRow& added : std::as_const(addedHostRoutes_)) {
        // Only the route as it was added: a route to the same host that
        // someone else made since goes another way or was there before.
        for (const IpForwardRow& read : table.rows)
            if (read.destination == added.destination && read.mask == added.mask &&
                read.nextHop == added.nextHop && helper_.deleteForwardEntry(read) != 0)
                failed << added;
    }
    // One already gone (a reboot since, or a run that did delete it) is done.
    addedHostRoutes_ = failed;
    return failed.isEmpty();
}

bool RoutePlans::recoverAfterCrash() {
    if (!record_)
        return true;
    const RouteRecord::Contents left = record_->load();
    if (left.isEmpty())
        return true;
    addedHostRoutes_ = left.addedHostRoutes;
    bool hostRoutesGone = true;
    guarded([&] { hostRoutesGone = deleteRecordedHostRoutes(); });
    if (left.removedDefaultRoutes.isEmpty()) {
        keepRecord();
        return hostRoutesGone;
    }
    removedDefaultRoutes_ = left.removedDefaultRoutes;
    state_.defroutedeleted = true;
    return endLockout() && hostRoutesGone;
}

bool RoutePlans::endLockout() {
    bool restored = false;
    guarded([&] { restored = restoreDefaultRoutes(); });
    if (restored)
        state_.defroutedeleted = false;
    return restored;
}

void RoutePlans::restoreDns() {
    // The link's list by the name it was written under, before the local
    // one: the link's interface may outlive the restore (hung up after it),
    // and a list left on it would keep the chosen servers in force.
    guarded([&] { dns_.setvpndns(kRestore); });
    guarded([&] { dns_.setlocaldns(kRestore); });
    state_.dnsstate = kOff;
}

void RoutePlans::addrouterlist2() {
    addList(routerlist2, IfIndexRule::FromArpCache);
}
void RoutePlans::addrouterlistdef2() {
    addList(routerlistdef2, IfIndexRule::Default);
}
void RoutePlans::addrouterlistip() {
    addList(routerlistip, IfIndexRule::Default);
}
void RoutePlans::addrouterlistdns() {
    addList(routerlistdns, IfIndexRule::Default);
}

void RoutePlans::delrouterlist2() {
    (void)deleteList(routerlist2);
}
void RoutePlans::delrouterlistdef() {
    const QList<IpForwardRow> earlier = removedDefaultRoutes_.value_or(QList<IpForwardRow>());
    // The routes about to go are recorded first: a run that dies halfway
    // leaves the next start knowing them. One that stays after all counts
    // as put back when the record is undone.
    if (record_ && helper_.load()) {
        const IpHelper::ForwardTable table = helper_.forwardTable();
        if (table.error == 0) {
            RouteRecord::Contents ahead{earlier, addedHostRoutes_};
            for (const IpForwardRow& row : table.rows)
                if (row.destination == 0 && row.mask == 0 &&
                    !ahead.removedDefaultRoutes.contains(row))
                    ahead.removedDefaultRoutes << row;
            (void)record_->save(ahead);
        }
    }
    const std::optional<QList<IpForwardRow>> deleted = deleteList(routerlistdef);
    if (!deleted) {
        keepRecord();
        return;
    }
    QList<IpForwardRow> record = earlier;
    for (const IpForwardRow& row : *deleted)
        if (!record.contains(row))
            record << row;
    removedDefaultRoutes_ = record;
    keepRecord();
}
void RoutePlans::delrouterlistip() {
    (void)deleteList(routerlistip);
}
void RoutePlans::delrouterlistdns() {
    (void)deleteList(routerlistdns);
}

void RoutePlans::connectroutes(const QString& server) {
    if (!state_.bypassrouteadded) {
        // A table that cannot be rendered leaves the flag false, so the next
        // connect tries again.
        guarded([&] {
            if (makerouterlist2()) {
                addrouterlist2();
                state_.bypassrouteadded = true;
            }
        });
    }

    if (state_.stoplocalstate == kOn) {
        if (!state_.defroutedeleted) {
            guarded([&] {
                if (makerouterlistdef())
                    delrouterlistdef();
            });
            state_.defroutedeleted = true;
        }
        if (!state_.dnsrouteadded) {
            guarded([&] {
                makerouterlistdns();
                addrouterlistdns();
            });
            state_.dnsrouteadded = true;
        }
        if (!state_.serverrouteadded) {
            // After the DNS routes, so the name resolves with the default
            // route gone.
            guarded([&] {
                QString address;
                resolver_(server, address);
                makerouterlistip(address);
                addrouterlistip();
            });
            state_.serverrouteadded = true;
        }
    } else if (state_.stoplocalstate == kOff) {
        if (state_.defroutedeleted)
            (void)endLockout(); // a failure keeps the flag: the next connect tries again
        if (state_.dnsrouteadded) {
            guarded([&] { delrouterlistdns(); });
            state_.dnsrouteadded = false;
        }
        if (state_.serverrouteadded) {
            guarded([&] { delrouterlistip(); });
            state_.serverrouteadded = false;
        }
    }
}

void RoutePlans::linkuproutes() {
    if (state_.dnsstate == kOff && !state_.selectdnsvalue.isEmpty()) {
        guarded([&] {
            dns_.setlocaldns(state_.selectdnsvalue);
            dns_.setvpndns(state_.selectdnsvalue);
        });
    }
}

void RoutePlans::linkdownroutes() {
    if (state_.serverrouteadded) {
        guarded([&] { delrouterlistip(); });
        state_.serverrouteadded = false;
    }
    if (state_.dnsrouteadded) {
        guarded([&] { delrouterlistdns(); });
        state_.dnsrouteadded = false;
    }
    if (state_.dnsstate == kOn)
        restoreDns();
}

bool RoutePlans::exitroutes() {
    if (state_.bypassrouteadded)
        guarded([&] { delrouterlist2(); });
    if (state_.serverrouteadded)
        guarded([&] { delrouterlistip(); });
    if (state_.dnsrouteadded)
        guarded([&] { delrouterlistdns(); });
    const bool restored = !state_.defroutedeleted || endLockout();
    if (state_.dnsstate == kOn)
        restoreDns();
    return restored;
}

} // namespace qv
