#include "core/sharedstate.h"
#include "routing/dnsswitch.h"
#include "routing/fixedlinkaddress.h"
#include "routing/memoryinterfacedns.h"
#include "routing/netlinkiphelper.h"
#include "routing/resolvconfinterfacedns.h"
#include "routing/routeplans.h"
#include "support/netnamespace.h"
#include "support/qtprinters.h"

#include <QDeadlineTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace qv;
using qv::test::ip;
using qv::test::ipRoutes;
using qv::test::runProgram;

namespace {

QString read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                          : QStringLiteral("<missing>");
}

bool ipAll(const QStringList& commands) {
    for (const QString& command : commands)
        if (!ip(command))
            return false;
    return true;
}

const QString kResolvConf = "# written by the LAN's DHCP client\n"
                            "search lan\n"
                            "nameserver 192.168.5.53\n"
                            "nameserver 192.168.5.54\n"
                            "options edns0\n";

// The LAN (v0 at 192.168.5.2/24, gateway 192.168.5.1 known to the ARP
// cache) without a default route; each case adds the machine's own.
const QStringList kLan{
    "link add v0 type veth peer name v1",
    "addr add 192.168.5.2/24 dev v0",
    "link set v0 up",
    "link set v1 up",
    "neigh replace 192.168.5.1 lladdr 00:1a:2b:3c:4d:5e dev v0 nud permanent",
};

// The link's interface as the lab's PPP peer holds it: a TUN device with a
// carrier while its descriptor is open, gone once it closes, as ppp0 goes
// when pppd ends.
class LinkInterface {
public:
    ~LinkInterface() { hangUp(); }

    bool open(const char* name) {
        fd_ = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
        ifreq request{};
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
        return fd_ >= 0 && ioctl(fd_, TUNSETIFF, &request) == 0;
    }

    // Closes the descriptor and waits until the interface is gone.
    bool hangUp() {
        if (fd_ < 0)
            return true;
        ::close(fd_);
        fd_ = -1;
        const QDeadlineTimer deadline(5000);
        while (if_nametoindex("ppp0") != 0)
            if (deadline.hasExpired())
                return false;
        return true;
    }

private:
    int fd_ = -1;
};

// The link as pppd leaves it with defaultroute and replacedefaultroute once
// the lockout has taken the machine's default routes: its own on-link
// default route, metric 0.
const QStringList kLinkUp{
    "addr add 10.8.0.12 peer 10.8.0.1 dev ppp0",
    "link set ppp0 up",
    "route add default dev ppp0 scope link",
};

struct MachineRoutes {
    const char* name;
    QStringList defaults; // `ip route add` arguments
};

enum class ExitOrder { LinkGoneFirst, LinkStillUp };

void PrintTo(const MachineRoutes& machine, std::ostream* out) {
    *out << machine.name;
}
void PrintTo(ExitOrder order, std::ostream* out) {
    *out << (order == ExitOrder::LinkGoneFirst ? "LinkGoneFirst" : "LinkStillUp");
}

class ExitInNamespace : public ::testing::TestWithParam<std::tuple<MachineRoutes, ExitOrder>> {};

// The lockout takes the machine's default routes while the link is down;
// the link brings its own default route and DNS choice; at exit every
// default route the machine had comes back exactly, and resolv.conf holds
// the machine's file again, whether the link is hung up before or after.
TEST_P(ExitInNamespace, TheMachineGetsItsRoutesAndServersBack) {
    QV_SKIP_WITHOUT_NAMESPACES();
    const auto [machine, order] = GetParam();
    qv::test::runInNetNamespace([machine = machine, order = order] {
        ASSERT_TRUE(ipAll(kLan));
        for (const QString& route : machine.defaults)
            ASSERT_TRUE(ip("route add " + route));
        const QStringList before = ipRoutes();

        const QString scratch = qv::test::namespaceScratchDir();
        const QString resolvConf = scratch + "/resolv.conf";
        {
            QFile file(resolvConf);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(kResolvConf.toUtf8());
        }
        ResolvConfInterfaceDns dns(resolvConf, scratch + "/state/interface-dns.json");
        NetlinkIpHelper helper;
        helper.setDnsSource(&dns);
        qv::test::FixedLinkAddress link;
        SharedState state;
        DnsSwitch dnsSwitch(state, helper, dns, link);
        RoutePlans plans(state, helper, dnsSwitch, [](const QString&, QString& address) {
            address = "198.51.100.20";
            return true;
        });

        ASSERT_TRUE(dnsSwitch.getlocaldns());
        state.dnsstate = "1";
        plans.routetypeChange();

        state.bypassip = "203.0.113.7";
        state.stoplocalstate = "2";
        state.selectdnsvalue = "8.8.8.8,8.8.4.4";
        plans.connectroutes("line1.qorvane.test");
        ASSERT_TRUE(ipRoutes({"default"}).isEmpty()) << "the lockout is in force";

        LinkInterface ppp0;
        ASSERT_TRUE(ppp0.open("ppp0"));
        ASSERT_TRUE(ipAll(kLinkUp));
        link.address = "10.8.0.12";
        plans.linkuproutes();
        ASSERT_EQ(read(resolvConf), QStringLiteral("# written by the LAN's DHCP client\n"
                                                   "search lan\n"
                                                   "nameserver 8.8.8.8\n"
                                                   "nameserver 8.8.4.4\n"
                                                   "options edns0\n"));

        if (order == ExitOrder::LinkGoneFirst) {
            ASSERT_TRUE(ppp0.hangUp());
            EXPECT_TRUE(plans.exitroutes());
        } else {
            EXPECT_TRUE(plans.exitroutes());
            EXPECT_EQ(read(resolvConf), kResolvConf) << "restored while the link is still there";
            QStringList expected{"default dev ppp0 scope link"};
            for (const QString& line : before)
                if (line.startsWith("default "))
                    expected << line;
            EXPECT_EQ(ipRoutes({"default"}), expected) << "the link's route stays first";
            EXPECT_TRUE(runProgram({"ip", "-4", "route", "get", "1.1.1.1"}).contains("dev ppp0"))
                << "the link keeps the traffic while it is up";
            ASSERT_TRUE(ppp0.hangUp());
        }
        EXPECT_FALSE(state.defroutedeleted);
        EXPECT_EQ(ipRoutes(), before);
        EXPECT_EQ(read(resolvConf), kResolvConf);
        EXPECT_FALSE(QFile::exists(scratch + "/state/interface-dns.json"));
    });
}

const MachineRoutes kMachines[] = {
    {"SameMetricAsTheLink", {"default via 192.168.5.1 dev v0"}},
    {"DhcpWithSourceAndMetric",
     {"default via 192.168.5.1 dev v0 proto dhcp src 192.168.5.2 metric 100"}},
    {"TwoDefaultRoutes",
     {"default via 192.168.5.1 dev v0 proto static", "default via 192.168.5.9 dev v0 metric 50"}},
};

INSTANTIATE_TEST_SUITE_P(Exit, ExitInNamespace,
                         ::testing::Combine(::testing::ValuesIn(kMachines),
                                            ::testing::Values(ExitOrder::LinkGoneFirst,
                                                              ExitOrder::LinkStillUp)),
                         [](const ::testing::TestParamInfo<ExitInNamespace::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == ExitOrder::LinkGoneFirst
                                         ? "_LinkGoneFirst"
                                         : "_LinkStillUp");
                         });

// A default route that cannot be put back (its source address is gone)
// keeps the flag, so a later try puts it back once it can.
TEST(ExitInNamespace, AFailedRestoreKeepsTheFlagForTheNextTry) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        ASSERT_TRUE(ipAll(kLan));
        ASSERT_TRUE(ip("route add default via 192.168.5.1 dev v0 src 192.168.5.2 metric 7"));
        const QStringList before = ipRoutes();

        qv::test::MemoryInterfaceDns dns;
        NetlinkIpHelper helper;
        qv::test::FixedLinkAddress link;
        SharedState state;
        DnsSwitch dnsSwitch(state, helper, dns, link);
        RoutePlans plans(state, helper, dnsSwitch);
        plans.routetypeChange();
        state.stoplocalstate = "2";
        plans.connectroutes("192.0.2.1");
        ASSERT_TRUE(state.defroutedeleted);
        ASSERT_TRUE(ipRoutes({"default"}).isEmpty());

        ASSERT_TRUE(ip("addr del 192.168.5.2/24 dev v0"));
        EXPECT_FALSE(plans.exitroutes());
        EXPECT_TRUE(state.defroutedeleted);

        ASSERT_TRUE(ip("addr add 192.168.5.2/24 dev v0"));
        EXPECT_TRUE(plans.exitroutes());
        EXPECT_FALSE(state.defroutedeleted);
        EXPECT_EQ(ipRoutes(), before);
    });
}

// The very route the lockout took, put back meanwhile by someone else (a
// DHCP client renewing its lease), counts as restored and is not doubled.
TEST(ExitInNamespace, ARouteAlreadyBackCountsAsRestored) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        ASSERT_TRUE(ipAll(kLan));
        const QString machine =
            "default via 192.168.5.1 dev v0 proto dhcp src 192.168.5.2 metric 100";
        ASSERT_TRUE(ip("route add " + machine));
        const QStringList before = ipRoutes();

        qv::test::MemoryInterfaceDns dns;
        NetlinkIpHelper helper;
        qv::test::FixedLinkAddress link;
        SharedState state;
        DnsSwitch dnsSwitch(state, helper, dns, link);
        RoutePlans plans(state, helper, dnsSwitch);
        plans.routetypeChange();
        state.stoplocalstate = "2";
        plans.connectroutes("192.0.2.1");
        ASSERT_TRUE(ipRoutes({"default"}).isEmpty());

        ASSERT_TRUE(ip("route add " + machine));
        EXPECT_TRUE(plans.exitroutes());
        EXPECT_FALSE(state.defroutedeleted);
        EXPECT_EQ(ipRoutes(), before);
    });
}

} // namespace
