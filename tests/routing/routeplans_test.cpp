/*
 * Tests RoutePlans against the in-memory IP helper of PlanFixture. Each test sets the lockout
 * choice in the shared state, with stoplocalstate "1" for off and "2" for on. It then calls
 * connectroutes, linkuproutes, linkdownroutes and exitroutes in the order the client uses them.
 * The checks cover the route table, the rows the helper created and deleted, and the flags
 * bypassrouteadded, defroutedeleted, dnsrouteadded and serverrouteadded. Later tests attach a
 * RouteRecord file, and a new RoutePlans over a fresh SharedState undoes a dead run's changes
 * through recoverAfterCrash. The primitive add and delete operations are driven through member
 * pointers to each of their Tmyrouters lists.
 */
#include "routing/planfixture.h"
#include "routing/routerecord.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

using namespace qv;
using qv::test::MemoryIpHelper;

namespace {

// Plans runs firstShow after the fixture's own setup, so every TEST_F(Plans) starts with the
// gateway, interface index and local DNS already read. LocalDns below derives from PlanFixture
// instead, because it must change the DNS data before first show.
class Plans : public qv::test::PlanFixture {
protected:
    void SetUp() override {
        PlanFixture::SetUp();
        firstShow();
    }
};

// First show only reads. It takes the gateway and its interface index 3 from the fixture's table
// and ARP cache, and the DNS list for eth0. No route is created.
TEST_F(Plans, FirstShowRecordsTheLocalGatewayAndItsInterface) {
    EXPECT_EQ(plans.routergwdef, QStringLiteral("192.168.5.1"));
    EXPECT_EQ(plans.ifindexdef, 3u);
    EXPECT_EQ(dnsSwitch.gwipdef, QStringLiteral("192.168.5.1"));
    EXPECT_EQ(state.localifid, QStringLiteral("eth0"));
    EXPECT_EQ(state.localdns, QStringLiteral("192.168.5.53,192.168.5.54"));
    EXPECT_EQ(state.localdnsfrom, QStringLiteral("2"));
    EXPECT_TRUE(helper.created.isEmpty());
}

// With the lockout off, connect adds a single /32 route to the bypass address through the local
// gateway and keeps the machine's default route. Link-up and link-down leave that route alone;
// only exitroutes deletes it.
TEST_F(Plans, LockoutOffAddsOnlyTheBypassRouteUntilClose) {
    state.stoplocalstate = QStringLiteral("1");
    plans.connectroutes(QStringLiteral("line1.example"));

    // Interface from the ARP cache, type, protocol and metric from row 0.
    ASSERT_EQ(helper.created.size(), 1);
    EXPECT_EQ(helper.created[0],
              MemoryIpHelper::route("203.0.113.7", "255.255.255.255", "192.168.5.1", 3, 4, 3, 20));
    // Only the bypass flag is set. The other three flags stay clear, and that is what tells
    // link-down and exit there is nothing else to undo.
    EXPECT_TRUE(state.bypassrouteadded);
    EXPECT_FALSE(state.defroutedeleted || state.dnsrouteadded || state.serverrouteadded);
    EXPECT_TRUE(hasRoute("0.0.0.0", "0.0.0.0", "192.168.5.1"));

    plans.linkuproutes();
    plans.linkdownroutes();
    EXPECT_TRUE(hasRoute("203.0.113.7", "255.255.255.255", "192.168.5.1"));
    EXPECT_TRUE(helper.deleted.isEmpty());

    // bypassrouteadded, set by the first connect, makes this connect skip the create, so created
    // stays at one row.
    plans.connectroutes(QStringLiteral("line1.example")); // the bypass route is not added twice
    EXPECT_EQ(helper.created.size(), 1);

    // exitroutes returns true once everything it changed is put back. Here that means deleting the
    // bypass route while the machine's default route stays.
    EXPECT_TRUE(plans.exitroutes());
    EXPECT_FALSE(hasRoute("203.0.113.7", "255.255.255.255", "192.168.5.1"));
    EXPECT_TRUE(hasRoute("0.0.0.0", "0.0.0.0", "192.168.5.1"));
}

TEST_F(Plans, LockoutOnThenLinkDownThenLockoutOff) {
    state.stoplocalstate = QStringLiteral("2");
    plans.connectroutes(QStringLiteral("line1.example"));

    EXPECT_TRUE(helper.routesTo("0.0.0.0").isEmpty());
    EXPECT_EQ(hostRoutes(),
              (QStringList{"192.168.5.53", "192.168.5.54", "198.51.100.20", "203.0.113.7"}));
    // The DNS and server routes share the gateway's interface 3 and take type 3 and protocol 3.
    // The bypass route is left out because, like the expected row in the lockout-off test, it is
    // created with type 4.
    for (const char* host : {"192.168.5.53", "192.168.5.54", "198.51.100.20"}) {
        const QList<IpForwardRow> rows = helper.routesTo(host);
        ASSERT_EQ(rows.size(), 1) << host;
        EXPECT_EQ(rows[0].nextHop, TextToIpAddr("192.168.5.1")) << host;
        EXPECT_EQ(rows[0].ifIndex, 3u) << host;
        EXPECT_EQ(rows[0].type, 3u) << host;
        EXPECT_EQ(rows[0].protocol, 3u) << host;
        // The rest comes from row 0, by now the on-link route.
        EXPECT_EQ(rows[0].metric1, 0u) << host;
    }
    EXPECT_TRUE(state.bypassrouteadded && state.defroutedeleted && state.dnsrouteadded &&
                state.serverrouteadded);

    // Link-down removes the DNS and server routes and clears their flags. It keeps the bypass
    // route and leaves defroutedeleted set, because the lockout still holds the default route off.
    plans.linkuproutes();
    plans.linkdownroutes();
    EXPECT_EQ(hostRoutes(), QStringList{"203.0.113.7"});
    EXPECT_TRUE(helper.routesTo("0.0.0.0").isEmpty()) << "the lockout keeps the default route off";
    EXPECT_FALSE(state.dnsrouteadded || state.serverrouteadded);
    EXPECT_TRUE(state.defroutedeleted);

    // A connect with the lockout on again: DNS and server routes return, for
    // the new line's server.
    plans.connectroutes(QStringLiteral("line2.example"));
    EXPECT_EQ(hostRoutes(),
              (QStringList{"192.168.5.53", "192.168.5.54", "198.51.100.30", "203.0.113.7"}));
    EXPECT_TRUE(helper.routesTo("0.0.0.0").isEmpty());
    // Link-down clears the DNS and server routes of line2, so after the next connect only the
    // bypass route is left as a host route.
    plans.linkdownroutes();

    // Lockout off: the default route comes back as it was taken.
    state.stoplocalstate = QStringLiteral("1");
    plans.connectroutes(QStringLiteral("line1.example"));
    EXPECT_EQ(helper.routesTo("0.0.0.0"), QList<IpForwardRow>{MemoryIpHelper::route(
                                              "0.0.0.0", "0.0.0.0", "192.168.5.1", 3, 4, 3, 20)});
    EXPECT_FALSE(state.defroutedeleted);
    EXPECT_EQ(hostRoutes(), QStringList{"203.0.113.7"});
}

// Switching the lockout off right after a locked connect, with no link-down between, still removes
// the DNS and server routes and brings the default route back.
TEST_F(Plans, LockoutOffRemovesTheHostRoutesOfAnEarlierLockedConnect) {
    state.stoplocalstate = QStringLiteral("2");
    plans.connectroutes(QStringLiteral("line1.example"));
    state.stoplocalstate = QStringLiteral("1");
    plans.connectroutes(QStringLiteral("line1.example"));
    EXPECT_EQ(hostRoutes(), QStringList{"203.0.113.7"});
    EXPECT_EQ(helper.routesTo("0.0.0.0").size(), 1);
    EXPECT_FALSE(state.defroutedeleted || state.dnsrouteadded || state.serverrouteadded);
}

// With selectdnsvalue given, link-up switches DNS and dnsstate becomes "2". Exit must undo both
// the routes and the DNS: eth0's name servers go back to the local list and dnsstate goes back to
// "1".
TEST_F(Plans, CloseWithTheLockoutOnRestoresRoutesAndDns) {
    state.stoplocalstate = QStringLiteral("2");
    state.selectdnsvalue = QStringLiteral("8.8.8.8,8.8.4.4");
    plans.connectroutes(QStringLiteral("line1.example"));
    plans.linkuproutes();
    EXPECT_EQ(state.dnsstate, QStringLiteral("2"));

    EXPECT_TRUE(plans.exitroutes());
    EXPECT_TRUE(hostRoutes().isEmpty());
    EXPECT_TRUE(hasRoute("0.0.0.0", "0.0.0.0", "192.168.5.1"));
    EXPECT_FALSE(state.defroutedeleted);
    EXPECT_EQ(dns.nameServers.value("eth0"), QStringLiteral("192.168.5.53,192.168.5.54"));
    EXPECT_EQ(state.dnsstate, QStringLiteral("1"));
}

// A default route that does not come back keeps defroutedeleted: the
// next connect with the lockout off and the exit try again, and the exit
// says it failed.
TEST_F(Plans, AFailedRestoreKeepsTheFlagUntilATryThatWorks) {
    // Snapshot of the machine's default routes before the lockout deletes them, for comparison
    // after the retry that works.
    const QList<IpForwardRow> machine = helper.routesTo("0.0.0.0");
    state.stoplocalstate = QStringLiteral("2");
    plans.connectroutes(QStringLiteral("line1.example"));
    ASSERT_TRUE(helper.routesTo("0.0.0.0").isEmpty());

    helper.restoreError = 1232; // the network location cannot be reached
    state.stoplocalstate = QStringLiteral("1");
    // The lockout-off connect tries the restore, gets the error and keeps defroutedeleted, so exit
    // knows to try again.
    plans.connectroutes(QStringLiteral("line1.example"));
    EXPECT_TRUE(state.defroutedeleted);
    // Exit reports the failed restore by returning false and keeps the flag for the next try.
    EXPECT_FALSE(plans.exitroutes());
    EXPECT_TRUE(state.defroutedeleted);
    EXPECT_TRUE(helper.routesTo("0.0.0.0").isEmpty());

    helper.restoreError = 0;
    // With the error gone, exit restores the row and clears the flag.
    EXPECT_TRUE(plans.exitroutes());
    EXPECT_FALSE(state.defroutedeleted);
    EXPECT_EQ(helper.routesTo("0.0.0.0"), machine);
    EXPECT_TRUE(plans.exitroutes()) << "nothing left to put back";
    EXPECT_EQ(helper.routesTo("0.0.0.0"), machine);
}

// A lockout taken while a link was up took the link's default route too;
// once the link's interface is gone that route has nowhere to go back to,
// which is no failure: the machine's own comes back.
TEST_F(Plans, ALinksDefaultRouteGoesWithItsInterface) {
    const QList<IpForwardRow> machine = helper.routesTo("0.0.0.0");
    // A second default route on interface 9 via the link's address is present when the lockout is
    // taken, so the lockout deletes both default routes.
    helper.routes << MemoryIpHelper::route("0.0.0.0", "0.0.0.0", "10.8.0.12", 9, 3, 3, 0);
    state.stoplocalstate = QStringLiteral("2");
    plans.connectroutes(QStringLiteral("line1.example"));
    ASSERT_TRUE(helper.routesTo("0.0.0.0").isEmpty());

    helper.adapters.removeLast(); // ppp0
    // The link's route cannot be restored without its interface, yet exit still returns true and
    // clears defroutedeleted, with only the machine's route back.
    EXPECT_TRUE(plans.exitroutes());
    EXPECT_FALSE(state.defroutedeleted);
    EXPECT_EQ(helper.routesTo("0.0.0.0"), machine);
}

TEST_F(Plans, ServerNameThatDoesNotResolveGetsNoRoute) {
    state.stoplocalstate = QStringLiteral("2");
    plans.connectroutes(QStringLiteral("nowhere.invalid"));
    EXPECT_EQ(hostRoutes(), (QStringList{"192.168.5.53", "192.168.5.54", "203.0.113.7"}));
    EXPECT_TRUE(state.serverrouteadded);

    // before marks how many deletions already happened, so the loop checks only the ones made by
    // this link-down.
    const qsizetype before = helper.deleted.size();
    plans.linkdownroutes();
    for (qsizetype i = before; i < helper.deleted.size(); ++i)
        EXPECT_NE(stripblanks(IpAddrToText(helper.deleted[i].destination)),
                  QStringLiteral("0.0.0.0"));
    EXPECT_FALSE(state.serverrouteadded);
}

// One LocalDns case. name becomes the test name suffix, localdns is the raw list handed in as
// eth0's DHCP name servers, and routed lists the DNS addresses expected to get host routes.
struct LocalDnsCase {
    const char* name;
    const char* localdns;
    QStringList routed;
};

// gtest finds PrintTo by argument lookup and uses it to print a parameter. A failing case then
// shows its quoted localdns input instead of the struct's bytes.
void PrintTo(const LocalDnsCase& c, std::ostream* out) {
    *out << '"' << c.localdns << '"';
}

// Deriving from PlanFixture rather than Plans keeps firstShow from running before each case puts
// its DNS list in place.
class LocalDns : public qv::test::PlanFixture,
                 public ::testing::WithParamInterface<LocalDnsCase> {};

// Up to two DNS host routes from localdns, whatever separates its
// addresses; never one for 0.0.0.0, whose deletion at link-down would take
// every default route with it.
TEST_P(LocalDns, HostRoutesToTheFirstTwoAddresses) {
    // An empty static name server entry for eth0 and the case's list as its DHCP servers, so the
    // first show that follows picks up the case's list.
    dns.nameServers.insert(QStringLiteral("eth0"), QString());
    dns.dhcpNameServers.insert(QStringLiteral("eth0"), QString::fromLatin1(GetParam().localdns));
    firstShow();
    state.stoplocalstate = QStringLiteral("2");
    plans.connectroutes(QStringLiteral("line1.example"));

    QStringList expected = GetParam().routed;
    expected << QStringLiteral("198.51.100.20") << QStringLiteral("203.0.113.7");
    expected.sort();
    EXPECT_EQ(hostRoutes(), expected);
    for (const IpForwardRow& row : helper.created)
        EXPECT_NE(row.destination, 0u) << "a host route was asked for 0.0.0.0";

    // Link-down while the link's own default route is still in the table
    // (pppd takes it away when it ends): the DNS routes go, it stays.
    const IpForwardRow linkDefault =
        MemoryIpHelper::route("0.0.0.0", "0.0.0.0", "10.8.0.1", 9, 4, 3, 0);
    // The link's default route on interface 9 is present during link-down. The machine's own route
    // was deleted by the lockout, so it is the only default route and must survive.
    helper.routes << linkDefault;
    plans.linkdownroutes();
    EXPECT_EQ(helper.routesTo("0.0.0.0"), QList<IpForwardRow>{linkDefault});
    // Removing it leaves the table as it would be once the link is gone, so the next check counts
    // only the restored local default route.
    helper.routes.removeAll(linkDefault);

    // A connect with the lockout off brings the local default route back,
    // and it stays.
    state.stoplocalstate = QStringLiteral("1");
    plans.connectroutes(QStringLiteral("line1.example"));
    // Exactly one default route: the machine's own, restored by the lockout-off connect.
    EXPECT_EQ(helper.routesTo("0.0.0.0").size(), 1);
    EXPECT_EQ(hostRoutes(), QStringList{"203.0.113.7"});
}

INSTANTIATE_TEST_SUITE_P(
    Lists, LocalDns,
    ::testing::Values(LocalDnsCase{"OneAddress", "192.168.5.53", {"192.168.5.53"}},
                      LocalDnsCase{"Empty", "", {}},
                      LocalDnsCase{"BlankSeparated",
                                   "192.168.5.53 192.168.5.54",
                                   {"192.168.5.53", "192.168.5.54"}},
                      LocalDnsCase{"ThreeAddresses",
                                   "192.168.5.53,192.168.5.54,192.168.5.55",
                                   {"192.168.5.53", "192.168.5.54"}},
                      LocalDnsCase{"NoAddress", "dhcp", {}},
                      LocalDnsCase{"ZeroAddress", "0.0.0.0 192.168.5.54", {"192.168.5.54"}}),
    [](const ::testing::TestParamInfo<LocalDnsCase>& info) {
        // The case name becomes the suffix, e.g.
        // Lists/LocalDns.HostRoutesToTheFirstTwoAddresses/ThreeAddresses.
        return std::string(info.param.name);
    });

// With loadable false the helper's table cannot be read. Connect then creates nothing and leaves
// bypassrouteadded false, so the next connect with a readable table still adds the route.
TEST_F(Plans, AnUnreadableTableLeavesTheBypassFlagForTheNextConnect) {
    state.stoplocalstate = QStringLiteral("1");
    helper.loadable = false;
    plans.connectroutes(QStringLiteral("line1.example"));
    EXPECT_FALSE(state.bypassrouteadded);
    EXPECT_TRUE(helper.created.isEmpty());

    helper.loadable = true;
    plans.connectroutes(QStringLiteral("line1.example"));
    EXPECT_TRUE(state.bypassrouteadded);
    EXPECT_TRUE(hasRoute("203.0.113.7", "255.255.255.255", "192.168.5.1"));
}

// A bypassip that does not parse as an address gets no route. Exit still returns true and the
// default route is left untouched.
TEST_F(Plans, ABypassAddressThatIsNoAddressGetsNoRoute) {
    state.bypassip = QStringLiteral("not-an-address");
    state.stoplocalstate = QStringLiteral("1");
    plans.connectroutes(QStringLiteral("line1.example"));
    EXPECT_TRUE(helper.created.isEmpty());
    EXPECT_TRUE(plans.exitroutes());
    EXPECT_TRUE(hasRoute("0.0.0.0", "0.0.0.0", "192.168.5.1"))
        << "the close kept the default route";
}

// With the ARP cache empty, routetypeChange cannot find the gateway's interface and ifindexdef
// falls back to kUnknownIfIndex. Each host route of the locked connect then carries that index.
TEST_F(Plans, GatewayMissingFromTheArpCacheUsesTheFallbackIndex) {
    helper.arp.clear();
    plans.routetypeChange();
    EXPECT_EQ(plans.ifindexdef, kUnknownIfIndex);
    state.stoplocalstate = QStringLiteral("2");
    plans.connectroutes(QStringLiteral("line1.example"));
    for (const IpForwardRow& row : helper.created)
        EXPECT_EQ(row.ifIndex, kUnknownIfIndex);
}

// The primitive operations on their own.

TEST_F(Plans, AddOperationsSetInterfaceTypeAndProtocol) {
    // Each case pairs an add operation with the Tmyrouters list it reads, plus the interface, type
    // and protocol its rows must have.
    struct Case {
        void (RoutePlans::*add)();
        Tmyrouters RoutePlans::*list;
        quint32 ifIndex, type, protocol;
    };
    helper.arp << IpNetRow{7, {}, TextToIpAddr("192.168.5.9"), 3};
    plans.ifindexdef = 5;
    const Case cases[] = {
        {&RoutePlans::addrouterlist2, &RoutePlans::routerlist2, 7, 4, 3},
        {&RoutePlans::addrouterlistdef2, &RoutePlans::routerlistdef2, 5, 3, 3},
        {&RoutePlans::addrouterlistip, &RoutePlans::routerlistip, 5, 3, 3},
        {&RoutePlans::addrouterlistdns, &RoutePlans::routerlistdns, 5, 3, 3},
    };
    for (const Case& c : cases) {
        helper.created.clear();
        // plans.*c.list binds the member pointer to this object. Taking a reference means the
        // entries written below are the ones the add operation reads.
        Tmyrouters& list = plans.*c.list;
        list[0] = {"10.9.0.1", "255.255.255.255", "192.168.5.9"};
        // Entries 0 and 19999 both come out as created rows, in index order, each with its own
        // mask.
        list[19999] = {"10.9.0.2", "255.255.0.0", "192.168.5.9"};
        (plans.*c.add)();
        ASSERT_EQ(helper.created.size(), 2);
        for (const IpForwardRow& row : helper.created) {
            EXPECT_EQ(row.ifIndex, c.ifIndex);
            EXPECT_EQ(row.type, c.type);
            EXPECT_EQ(row.protocol, c.protocol);
            EXPECT_EQ(row.metric1, 20u); // from row 0, the default route
            EXPECT_EQ(row.nextHop, TextToIpAddr("192.168.5.9"));
        }
        EXPECT_EQ(helper.created[1].mask, TextToIpAddr("255.255.0.0"));

        // An unused entry 0 stops the operation.
        helper.created.clear();
        list[0].destionation.clear();
        (plans.*c.add)();
        EXPECT_TRUE(helper.created.isEmpty());
        // Clearing the last entry leaves the list empty again after its case.
        list[19999].destionation.clear();
    }
}

TEST_F(Plans, DeleteOperationsRemoveEveryRouteToAListedDestination) {
    struct Case {
        void (RoutePlans::*del)();
        Tmyrouters RoutePlans::*list;
    };
    const Case cases[] = {{&RoutePlans::delrouterlist2, &RoutePlans::routerlist2},
                          {&RoutePlans::delrouterlistdef, &RoutePlans::routerlistdef},
                          {&RoutePlans::delrouterlistip, &RoutePlans::routerlistip},
                          {&RoutePlans::delrouterlistdns, &RoutePlans::routerlistdns}};
    for (const Case& c : cases) {
        helper.routes = {
            MemoryIpHelper::route("0.0.0.0", "0.0.0.0", "192.168.5.1", 3, 4, 3, 20),
            MemoryIpHelper::route("0.0.0.0", "0.0.0.0", "192.168.5.254", 3, 4, 3, 30),
            MemoryIpHelper::route("10.9.0.1", "255.255.255.255", "192.168.5.1", 3, 4, 3, 1),
            MemoryIpHelper::route("10.9.0.1", "255.255.255.0", "192.168.5.7", 4, 4, 99, 2),
            MemoryIpHelper::route("10.9.0.2", "255.255.255.255", "192.168.5.1", 3, 4, 3, 1),
        };
        Tmyrouters& list = plans.*c.list;
        list.clearDestinations();
        list[12345] = {"10.9.0.1", "255.255.255.255", "1.2.3.4"};
        (plans.*c.del)();
        EXPECT_TRUE(helper.routesTo("10.9.0.1").isEmpty());
        EXPECT_EQ(helper.routes.size(), 3);
        // The row on interface 4 was in the table with protocol 99. Its recorded deletion has
        // protocol 0.
        const auto odd = std::find_if(helper.deleted.begin(), helper.deleted.end(),
                                      [](const IpForwardRow& r) { return r.ifIndex == 4; });
        ASSERT_NE(odd, helper.deleted.end());
        EXPECT_EQ(odd->protocol, 0u) << "a protocol above 18 is cleared";

        list[12345] = {"0.0.0.0", "0.0.0.0", "192.168.5.1"};
        (plans.*c.del)();
        EXPECT_TRUE(helper.routesTo("0.0.0.0").isEmpty()) << "every default route goes";
        EXPECT_EQ(helper.routes.size(), 1);
        // clearDestinations empties the list so the next case starts from its own table only.
        list.clearDestinations();
    }
}

} // namespace

// A locked connect writes the record: the deleted default routes and the four added host routes,
// in a file not readable by group or others. A new RoutePlans over a fresh SharedState, given only
// that record, restores the starting table and removes the file.
TEST_F(Plans, TheNextStartUndoesWhatARunThatDiedChanged) {
    QTemporaryDir dir;
    const RouteRecord record(dir.filePath("state/routes.json"));
    plans.setRecord(&record);
    state.stoplocalstate = QStringLiteral("2");
    const QList<IpForwardRow> machine = helper.routes;
    const QList<IpForwardRow> before = helper.routesTo("0.0.0.0");
    plans.connectroutes(QStringLiteral("line1.example"));
    ASSERT_TRUE(helper.routesTo("0.0.0.0").isEmpty());
    ASSERT_EQ(hostRoutes(),
              (QStringList{"192.168.5.53", "192.168.5.54", "198.51.100.20", "203.0.113.7"}));
    const RouteRecord::Contents recorded = record.load();
    EXPECT_EQ(recorded.removedDefaultRoutes, before);
    EXPECT_EQ(recorded.addedHostRoutes.size(), 4);
    EXPECT_FALSE(QFileInfo(record.path()).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther));

    // The run dies here. The next one knows nothing but the record.
    SharedState fresh;
    RoutePlans next{fresh, helper, dnsSwitch};
    next.setRecord(&record);
    EXPECT_TRUE(next.recoverAfterCrash());
    // Rows are compared sorted by destination and mask, so the check does not depend on the order
    // in which recovery puts rows back.
    const auto sorted = [](QList<IpForwardRow> rows) {
        std::sort(rows.begin(), rows.end(), [](const IpForwardRow& a, const IpForwardRow& b) {
            return std::tie(a.destination, a.mask) < std::tie(b.destination, b.mask);
        });
        return rows;
    };
    EXPECT_EQ(sorted(helper.routes), sorted(machine))
        << "default routes back as they were, host routes gone";
    EXPECT_FALSE(fresh.defroutedeleted);
    EXPECT_FALSE(QFile::exists(record.path()));
    // Nothing recorded: nothing to do.
    EXPECT_TRUE(next.recoverAfterCrash());
    EXPECT_EQ(sorted(helper.routes), sorted(machine));
}

// After a reboot the table is the machine's again. Recovery must delete nothing, still return true
// and remove the record, and a second undo of the same record must change nothing.
TEST_F(Plans, UndoingARecordTwiceOrAfterARebootIsHarmless) {
    QTemporaryDir dir;
    const RouteRecord record(dir.filePath("routes.json"));
    plans.setRecord(&record);
    state.stoplocalstate = QStringLiteral("2");
    const QList<IpForwardRow> machine = helper.routes;
    plans.connectroutes(QStringLiteral("line1.example"));
    const RouteRecord::Contents recorded = record.load();
    ASSERT_FALSE(recorded.isEmpty());

    // A reboot: the machine has its own routes again and none of ours.
    helper.routes = machine;
    helper.deleted.clear();
    SharedState fresh;
    RoutePlans next{fresh, helper, dnsSwitch};
    next.setRecord(&record);
    EXPECT_TRUE(next.recoverAfterCrash());
    EXPECT_EQ(helper.routes, machine);
    EXPECT_TRUE(helper.deleted.isEmpty()) << "nothing of the machine's own is taken";
    EXPECT_FALSE(QFile::exists(record.path()));

    // A record that could not be cleared (the same undo again).
    ASSERT_TRUE(record.save(recorded));
    EXPECT_TRUE(next.recoverAfterCrash());
    EXPECT_EQ(helper.routes, machine);
}

// When the table cannot be read, recovery returns false and sets fresh.defroutedeleted from the
// record. The file stays exactly as saved, so a later start can retry.
TEST_F(Plans, ARecordThatCannotBeUndoneNowStaysForTheNextTry) {
    QTemporaryDir dir;
    const RouteRecord record(dir.filePath("routes.json"));
    plans.setRecord(&record);
    state.stoplocalstate = QStringLiteral("2");
    plans.connectroutes(QStringLiteral("line1.example"));
    const RouteRecord::Contents recorded = record.load();

    helper.loadable = false; // the routing socket cannot be opened at this start
    SharedState fresh;
    RoutePlans next{fresh, helper, dnsSwitch};
    next.setRecord(&record);
    EXPECT_FALSE(next.recoverAfterCrash());
    EXPECT_TRUE(fresh.defroutedeleted);
    EXPECT_EQ(record.load(), recorded);
}

// Worked case: saving {wide, def, host} as removed and {def, wide, host} as added loads back as
// {def} and {host}. Only default routes count as removed and only /32 routes as added.
TEST_F(Plans, ARecordHoldsOnlyWhatItsListsMayHold) {
    QTemporaryDir dir;
    const RouteRecord record(dir.filePath("routes.json"));
    const IpForwardRow wide =
        MemoryIpHelper::route("10.0.0.0", "255.0.0.0", "192.168.5.1", 3, 4, 3, 0);
    const IpForwardRow host =
        MemoryIpHelper::route("203.0.113.7", "255.255.255.255", "192.168.5.1", 3, 4, 3, 0);
    const IpForwardRow def = MemoryIpHelper::route("0.0.0.0", "0.0.0.0", "192.168.5.1", 3, 4, 3, 0);
    ASSERT_TRUE(record.save({{wide, def, host}, {def, wide, host}}));
    EXPECT_EQ(record.load(), (RouteRecord::Contents{{def}, {host}}));

    QFile file(record.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Fields of the wrong type in unterminated JSON load as an empty record rather than failing.
    file.write("{\"removedDefaultRoutes\": 7, \"addedHostRoutes\": [\"x\"]");
    file.close();
    EXPECT_TRUE(record.load().isEmpty());
}

// A lockout-off connect after a locked one empties removedDefaultRoutes in the record but keeps
// the bypass host route. Exit then deletes the file.
TEST_F(Plans, TheRecordFollowsTheLockoutAndTheBypassRoute) {
    QTemporaryDir dir;
    const RouteRecord record(dir.filePath("routes.json"));
    plans.setRecord(&record);
    state.stoplocalstate = QStringLiteral("2");
    plans.connectroutes(QStringLiteral("line1.example"));
    ASSERT_TRUE(QFile::exists(record.path()));
    state.stoplocalstate = QStringLiteral("1");
    plans.connectroutes(QStringLiteral("line1.example"));
    EXPECT_FALSE(helper.routesTo("0.0.0.0").isEmpty());
    const RouteRecord::Contents left = record.load();
    EXPECT_TRUE(left.removedDefaultRoutes.isEmpty());
    ASSERT_EQ(left.addedHostRoutes.size(), 1) << "the bypass route stays until the exit";
    EXPECT_EQ(left.addedHostRoutes[0].destination, TextToIpAddr(QStringLiteral("203.0.113.7")));
    EXPECT_TRUE(plans.exitroutes());
    EXPECT_FALSE(QFile::exists(record.path()));
}
