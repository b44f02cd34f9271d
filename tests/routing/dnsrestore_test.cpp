/*
 * Tests ResolvConfInterfaceDns underneath DnsSwitch and RoutePlans, with MemoryIpHelper supplying
 * routes and adapters. Bringing the link up rewrites only the nameserver lines of resolv.conf.
 * Either exitroutes or linkdownroutes must then put the original file back byte for byte and
 * delete the state file, whether or not ppp0 still exists. The four parameter cases combine those
 * two paths with the two interface states.
 */
#include "core/sharedstate.h"
#include "routing/dnsswitch.h"
#include "routing/fixedlinkaddress.h"
#include "routing/memoryiphelper.h"
#include "routing/resolvconfinterfacedns.h"
#include "routing/routeplans.h"
#include "support/qtprinters.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::MemoryIpHelper;

namespace {

// Holds a comment, search and options lines around the nameservers, so a restore that rebuilds the
// file instead of restoring it would fail the byte comparison.
const QString kOriginal = "# written by the LAN's DHCP client\n"
                          "search lan\n"
                          "nameserver 192.168.5.53\n"
                          "nameserver 192.168.5.54\n"
                          "options edns0\n";

struct RestoreCase {
    const char* name;
    bool linkStillThere; // ppp0 outlives the restore: hung up after it
    bool atExit;         // exitroutes, else linkdownroutes
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const RestoreCase& c, std::ostream* out) {
    *out << c.name;
}

// The resolv.conf back end under the DNS switch: eth0 behind 192.168.5.1
// with the machine's servers from DHCP, ppp0 the link at 10.8.0.12.
class DnsRestore : public ::testing::TestWithParam<RestoreCase> {
protected:
    QTemporaryDir dir;
    QString resolvConf = dir.filePath("resolv.conf");
    // The state file lives in a subdirectory that does not exist at first; after a restore it must
    // be gone.
    QString stateFile = dir.filePath("state/interface-dns.json");
    // Answers the interface-exists callback given to dns; removing "ppp0" makes that interface
    // vanish for the back end.
    QSet<QString> links{"eth0", "ppp0"};
    // The lambda captures this and reads links, which is declared above and so is built first; the
    // same declaration order keeps dnsSwitch and plans behind the objects they are given.
    ResolvConfInterfaceDns dns{resolvConf, stateFile,
                               [this](const QString& name) { return links.contains(name); }};
    MemoryIpHelper helper;
    qv::test::FixedLinkAddress link;
    SharedState state;
    DnsSwitch dnsSwitch{state, helper, dns, link};
    RoutePlans plans{state, helper, dnsSwitch};

    static TAdaptorInfo adapter(const QString& name, quint32 index, const QString& address) {
        TAdaptorInfo a;
        a.AdapterName = name;
        a.Index = index;
        a.IPAddressList = QStringList{address};
        a.IPMaskList = QStringList{"255.255.255.0"};
        return a;
    }

    // "<missing>" makes an absent file compare unequal to any expected content.
    QString read() const {
        QFile file(resolvConf);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : "<missing>";
    }

    void SetUp() override {
        QFile file(resolvConf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kOriginal.toUtf8());
        file.close();
        helper.routes = {MemoryIpHelper::route("0.0.0.0", "0.0.0.0", "192.168.5.1", 3)};
        helper.adapters = {adapter("eth0", 3, "192.168.5.2"), adapter("ppp0", 9, "10.8.0.12")};
        // Only eth0 lists a gateway, so getlocaldns picks eth0 and reports localdnsfrom "3".
        helper.adapters[0].GatewayList = QStringList{"192.168.5.1"};
    }
};

// Whether or not the link's interface is still there, the restore writes
// back the machine's own file, byte for byte, and keeps nothing of ours.
TEST_P(DnsRestore, TheMachinesFileComesBackExactly) {
    ASSERT_TRUE(dnsSwitch.getlocaldns());
    ASSERT_EQ(state.localdnsfrom, QStringLiteral("3"));
    state.dnsstate = "1";
    state.selectdnsvalue = "8.8.8.8,8.8.4.4";
    link.address = "10.8.0.12";
    plans.linkuproutes();
    // The comma list became two nameserver lines in place of the DHCP ones, and every other line
    // was kept.
    ASSERT_EQ(read(), QStringLiteral("# written by the LAN's DHCP client\n"
                                     "search lan\n"
                                     "nameserver 8.8.8.8\n"
                                     "nameserver 8.8.4.4\n"
                                     "options edns0\n"));

    if (!GetParam().linkStillThere) {
        links.remove("ppp0");
        // ppp0 is the last adapter added in SetUp, so removeLast drops exactly the link's adapter.
        helper.adapters.removeLast();
        link.address.clear();
    }
    if (GetParam().atExit)
        EXPECT_TRUE(plans.exitroutes());
    else
        plans.linkdownroutes();
    EXPECT_EQ(read(), kOriginal);
    EXPECT_FALSE(QFile::exists(stateFile));
    // Whichever path ran, the DNS switch ends at state "1".
    EXPECT_EQ(state.dnsstate, QStringLiteral("1"));

    // The link going later changes nothing more.
    links.remove("ppp0");
    EXPECT_TRUE(dns.recover()) << "nothing of ours is left to recover";
    EXPECT_EQ(read(), kOriginal);
}

// The name lambda turns each case's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Restore, DnsRestore,
    ::testing::Values(RestoreCase{"ExitWithTheLinkStillThere", true, true},
                      RestoreCase{"ExitAfterTheLinkWent", false, true},
                      RestoreCase{"LinkDownWithTheInterfaceLingering", true, false},
                      RestoreCase{"LinkDownAfterTheInterfaceWent", false, false}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

} // namespace
