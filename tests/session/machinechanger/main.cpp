// A run of the client cut down to what it changes on the machine, over the
// real back ends and the configuration the client reads (QORVANE_CONFIG):
// the dialer's server host route, then the local network lockout (the
// default routes go, the bypass, DNS and server host routes come), and once
// "up" arrives on its input (the test has brought a link up) the DNS
// switch. On SIGTERM it runs the exit sequence the client runs; a SIGKILL
// leaves everything as it is, as a crash would.

#include "connection/pppd/pppdsettings.h"
#include "connection/pppd/serverhostroute.h"
#include "core/config.h"
#include "core/sharedstate.h"
#include "routing/dnsswitch.h"
#include "routing/interfacednsfactory.h"
#include "routing/linkaddresssource.h"
#include "routing/netlinkiphelper.h"
#include "routing/routeplans.h"
#include "routing/routerecord.h"
#include "ui/unixsignalwatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

class LinkAt : public qv::LinkAddressSource {
public:
    QString clientAddress() override { return QStringLiteral("10.8.0.12"); }
};

int fail(const char* what) {
    std::fprintf(stderr, "machinechanger: %s\n", what);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace qv;
    QCoreApplication app(argc, argv);
    const Config config;
    SharedState state;
    NetlinkIpHelper helper;
    const std::unique_ptr<InterfaceDns> dns = makeInterfaceDns(config);
    helper.setDnsSource(dns.get());
    LinkAt link;
    DnsSwitch dnsSwitch(state, helper, *dns, link);
    RoutePlans plans(state, helper, dnsSwitch);
    const RouteRecord record = RouteRecord::fromConfig(config);
    plans.setRecord(&record);
    const PppdSettings dialer = PppdSettings::fromConfig(config);
    if (!QDir().mkpath(dialer.runDir))
        return fail("no run directory");
    ServerHostRoute serverRoute(dialer.runDir + QStringLiteral("/server-route-qv-line2"));

    if (!helper.load() || !dnsSwitch.getlocaldns())
        return fail("the machine's tables cannot be read");
    state.dnsstate = QStringLiteral("1");
    plans.routetypeChange();
    if (!serverRoute.add(QStringLiteral("198.51.100.30")) || !serverRoute.added())
        return fail("no server host route");
    state.bypassip = QStringLiteral("203.0.113.7");
    state.stoplocalstate = QStringLiteral("2");
    state.selectdnsvalue = QStringLiteral("8.8.8.8,8.8.4.4");
    plans.connectroutes(QStringLiteral("198.51.100.20"));
    std::cout << "locked" << std::endl;

    std::string line;
    if (!std::getline(std::cin, line) || line != "up")
        return fail("no link");
    plans.linkuproutes();

    UnixSignalWatcher ending({SIGTERM}, [&](int) {
        serverRoute.remove();
        QCoreApplication::exit(plans.exitroutes() ? 0 : 1);
    });
    std::cout << "switched" << std::endl;
    return QCoreApplication::exec();
}
