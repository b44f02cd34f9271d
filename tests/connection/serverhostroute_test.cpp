#include "connection/pppd/serverhostroute.h"
#include "support/netnamespace.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

QString mainTable() {
    return runProgram({"ip", "-4", "route", "show"});
}

// A LAN on one veth pair with the default route through its gateway,
// and a stand-in for the tunnel interface that will take the default route over.
void makeLan() {
    ASSERT_TRUE(ip("link add lan0 type veth peer name lan0p"));
    ASSERT_TRUE(ip("link set lan0p up"));
    ASSERT_TRUE(ip("addr add 192.168.9.10/24 dev lan0"));
    ASSERT_TRUE(ip("link set lan0 up"));
    ASSERT_TRUE(ip("route add default via 192.168.9.1 dev lan0"));
    ASSERT_TRUE(ip("link add tun9 type veth peer name tun9p"));
    ASSERT_TRUE(ip("link set tun9p up"));
    ASSERT_TRUE(ip("addr add 10.90.0.2 peer 10.90.0.1 dev tun9"));
    ASSERT_TRUE(ip("link set tun9 up"));
}

} // namespace

TEST(ServerHostRoute, KeepsTheServerOnTheOldGatewayUntilRemoved) {
    QV_SKIP_WITHOUT_NAMESPACES();
    runInNetNamespace([] {
        makeLan();
        const QString before = mainTable();
        {
            ServerHostRoute route;
            ASSERT_TRUE(route.add("203.0.113.7"));
            EXPECT_TRUE(route.added());
            // The link's default route takes everything else.
            ASSERT_TRUE(ip("route replace default dev tun9"));
            EXPECT_TRUE(runProgram({"ip", "route", "get", "203.0.113.7"}).contains("dev lan0"));
            EXPECT_TRUE(runProgram({"ip", "route", "get", "203.0.113.8"}).contains("dev tun9"));
            ASSERT_TRUE(ip("route replace default via 192.168.9.1 dev lan0"));
        } // gone with the link
        EXPECT_EQ(mainTable(), before);
    });
}

TEST(ServerHostRoute, LeavesOnLinkServersAndOthersRoutesAlone) {
    QV_SKIP_WITHOUT_NAMESPACES();
    runInNetNamespace([] {
        makeLan();
        ServerHostRoute route;
        EXPECT_TRUE(route.add("192.168.9.20")); // on the LAN itself
        EXPECT_FALSE(route.added());
        // A host route that already exists (the lockout's) stays its owner's.
        ASSERT_TRUE(ip("route add 198.51.100.4 via 192.168.9.1 dev lan0"));
        EXPECT_TRUE(route.add("198.51.100.4"));
        EXPECT_FALSE(route.added());
        route.remove();
        EXPECT_TRUE(mainTable().contains("198.51.100.4 via 192.168.9.1"));
        EXPECT_FALSE(route.add("not-an-address"));
    });
}

// A run that dies with the route in place: the record names it, and the
// next start takes it away; a route already gone, or a record that is not
// ours, changes nothing.
TEST(ServerHostRoute, ARecordedRouteOutlivesItsRunUntilTheNextStart) {
    QV_SKIP_WITHOUT_NAMESPACES();
    runInNetNamespace([] {
        makeLan();
        const QString before = mainTable();
        const QString record = namespaceScratchDir() + "/server-route-qv-line";
        auto dying = std::make_unique<ServerHostRoute>(record);
        ASSERT_TRUE(dying->add("203.0.113.7"));
        ASSERT_TRUE(QFile::exists(record));
        (void)dying.release(); // dies without removing it
        ASSERT_TRUE(mainTable().contains("203.0.113.7 via 192.168.9.1"));

        EXPECT_TRUE(ServerHostRoute::removeRecorded(record));
        EXPECT_EQ(mainTable(), before);
        EXPECT_FALSE(QFile::exists(record));

        ASSERT_TRUE(ServerHostRoute(record).add("203.0.113.7"));
        EXPECT_FALSE(QFile::exists(record)) << "removed with the route";
        {
            QFile file(record);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("203.0.113.7 192.168.9.1 2\n");
        }
        EXPECT_TRUE(ServerHostRoute::removeRecorded(record)) << "already gone is done";
        {
            QFile file(record);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("0.0.0.0/0 192.168.9.1 2\n");
        }
        EXPECT_FALSE(ServerHostRoute::removeRecorded(record));
        EXPECT_EQ(mainTable(), before);
    });
}
