/*
 * Runs ResolvedInterfaceDns against FakeResolved served on a private dbus-daemon. It checks the
 * link DNS calls made, how a link's servers are restored, and how a record left by a run that died
 * is recovered. SetUp starts the daemon and the fake's thread. The service answers only after
 * serve(), so calls made before it find nothing on the bus. make() builds the object on the client
 * connection, with a name-to-index lookup that follows linkUp. TearDown closes both named
 * connections before stopping the thread and deleting the fake, and stops the daemon last.
 */
#include "routing/fakeresolved.h"
#include "routing/resolveddnsaddress.h"
#include "routing/resolvedinterfacedns.h"
#include "support/qtprinters.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/socket.h>

using namespace qv;
using qv::test::FakeResolved;

namespace {

ResolvedLinkDnsAddress entry(int ifindex, int family, QByteArray address) {
    return {ifindex, family, std::move(address)};
}

class Resolved : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QProcess daemon;
    QString address;
    QThread thread;
    FakeResolved* fake = nullptr;

    void SetUp() override {
        registerResolvedDnsTypes();
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        // --print-address=1 makes the daemon write its bus address to file descriptor 1, which is
        // read back below as one line.
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                     "--address=unix:path=" + dir.filePath("bus")});
        ASSERT_TRUE(daemon.waitForStarted(10000));
        // Waits until a whole line is buffered. Each wait fails the test after 10 seconds without
        // output.
        while (!daemon.canReadLine())
            ASSERT_TRUE(daemon.waitForReadyRead(10000)) << "no address from dbus-daemon";
        address = QString::fromUtf8(daemon.readLine()).trimmed();

        fake = new FakeResolved;
        // Index 1 has two IPv4 servers and one IPv6 server, and index 2 has one IPv4 server. The
        // tests expect lo's list to be index 1's IPv4 entries only, in this order.
        fake->dns = {entry(1, AF_INET, QByteArray::fromHex("0a010101")),
                     entry(2, AF_INET, QByteArray::fromHex("0a020202")),
                     entry(1, AF_INET6, QByteArray(16, '\1')),
                     entry(1, AF_INET, QByteArray::fromHex("0a010102"))};
        // The fake lives on its own thread so it can answer while the test thread waits in a
        // blocking call.
        fake->moveToThread(&thread);
        thread.start();
    }

    bool serve() {
        // Named fake-resolved so that TearDown, and one test, can drop the service by that name.
        QDBusConnection service = QDBusConnection::connectToBus(address, "fake-resolved");
        return service.registerService("org.freedesktop.resolve1") &&
               service.registerVirtualObject("/org/freedesktop/resolve1", fake);
    }

    QDBusConnection client() { return QDBusConnection::connectToBus(address, "client"); }

    // lo is index 1, ppp0 index 7 while linkUp.
    bool linkUp = true;
    ResolvedInterfaceDns make(const QString& statePath = {}) {
        return ResolvedInterfaceDns(
            client(),
            [this](const QString& name) {
                // Unknown names map to index 0, and so does ppp0 once linkUp is false.
                return name == "lo" ? 1 : name == "ppp0" && linkUp ? 7 : 0;
            },
            statePath);
    }

    void TearDown() override {
        QDBusConnection::disconnectFromBus("client");
        QDBusConnection::disconnectFromBus("fake-resolved");
        thread.quit();
        thread.wait();
        delete fake;
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            daemon.waitForFinished(10000);
        }
    }
};

TEST_F(Resolved, RunsHereOnlyWhenTheServiceIsOnTheBus) {
    EXPECT_FALSE(ResolvedInterfaceDns::runsHere(client()));
    ASSERT_TRUE(serve());
    EXPECT_TRUE(ResolvedInterfaceDns::runsHere(client()));
}

TEST_F(Resolved, SwitchAndRestoreALinkThatHadServers) {
    ASSERT_TRUE(serve());
    ResolvedInterfaceDns dns = make();
    EXPECT_EQ(dns.nameServer("lo").text, QString());
    EXPECT_EQ(dns.dhcpNameServer("lo").text, QStringLiteral("10.1.1.1 10.1.1.2"));

    ASSERT_TRUE(dns.setNameServer("lo", "8.8.8.8,8.8.4.4"));
    // The call lists interface index 1 and then each address with its family, 2 being AF_INET.
    EXPECT_EQ(fake->takeCalls(), QStringList{"SetLinkDNS 1 2:8.8.8.8 2:8.8.4.4"});
    EXPECT_EQ(dns.nameServer("lo").text, QStringLiteral("8.8.8.8,8.8.4.4"));
    EXPECT_EQ(dns.dhcpNameServer("lo").text, QStringLiteral("10.1.1.1 10.1.1.2"))
        << "the link's own list stays what it was before the switch";

    ASSERT_TRUE(dns.setNameServer("lo", QString()));
    // Restoring sets the link's earlier list back explicitly rather than reverting the link.
    EXPECT_EQ(fake->takeCalls(), QStringList{"SetLinkDNS 1 2:10.1.1.1 2:10.1.1.2"});
    EXPECT_EQ(dns.nameServer("lo").text, QString());
}

TEST_F(Resolved, ALinkWithoutServersIsRevertedAndNothingSetMeansNoCall) {
    ASSERT_TRUE(serve());
    ResolvedInterfaceDns dns = make();
    // ppp0 has no servers at the fake and nothing was switched, so the restore makes no call.
    ASSERT_TRUE(dns.setNameServer("ppp0", QString()));
    EXPECT_TRUE(fake->takeCalls().isEmpty());

    ASSERT_TRUE(dns.setNameServer("ppp0", "8.8.8.8 junk"));
    ASSERT_TRUE(dns.setNameServer("ppp0", QString()));
    EXPECT_EQ(fake->takeCalls(), (QStringList{"SetLinkDNS 7 2:8.8.8.8", "RevertLink 7"}));
}

TEST_F(Resolved, FailuresAreValues) {
    ResolvedInterfaceDns dns = make();
    // Before serve() nothing answers, and that comes back as a value with ok false.
    EXPECT_FALSE(dns.dhcpNameServer("lo").ok) << "nobody answers";
    EXPECT_FALSE(dns.setNameServer("lo", "8.8.8.8"));
    ASSERT_TRUE(serve());
    // eth9 maps to index 0, so both calls fail even with the service up.
    EXPECT_FALSE(dns.setNameServer("eth9", "8.8.8.8")) << "no such interface";
    EXPECT_FALSE(dns.dhcpNameServer("eth9").ok);
}

// A run that dies with servers switched: the next start reverts the links
// that are still there, whatever this run's memory holds.
TEST_F(Resolved, TheNextStartRevertsWhatARunThatDiedSet) {
    ASSERT_TRUE(serve());
    const QString record = dir.filePath("state/resolved-dns.json");
    {
        ResolvedInterfaceDns dying = make(record);
        ASSERT_TRUE(dying.setNameServer("lo", "8.8.8.8"));
        ASSERT_TRUE(dying.setNameServer("ppp0", "8.8.4.4"));
        // The record must not be readable by group or others.
        EXPECT_FALSE(QFileInfo(record).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    // Clears the calls made while switching, so the check below sees only the recovery's calls.
    fake->takeCalls();
    linkUp = false; // the link went with the run

    ResolvedInterfaceDns next = make(record);
    EXPECT_TRUE(next.recover());
    // lo is set back to its own servers. ppp0, now at index 0, gets no call, and the record is
    // still deleted.
    EXPECT_EQ(fake->takeCalls(), QStringList{"SetLinkDNS 1 2:10.1.1.1 2:10.1.1.2"});
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_TRUE(next.recover()) << "nothing recorded, nothing to do";
    EXPECT_TRUE(fake->takeCalls().isEmpty());
}

TEST_F(Resolved, ARecordOfAnEarlierBootIsDroppedAndAFailedRevertIsKept) {
    const QString record = dir.filePath("resolved-dns.json");
    {
        QFile file(record);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A record from another boot is dropped: recovery makes no calls and removes the file.
        file.write(R"({"boot": "another boot", "links": [{"adapter": "lo", "set": "8.8.8.8",
                    "previous": ""}]})");
    }
    ASSERT_TRUE(serve());
    EXPECT_TRUE(make(record).recover());
    EXPECT_TRUE(fake->takeCalls().isEmpty());
    EXPECT_FALSE(QFile::exists(record));

    ResolvedInterfaceDns dying = make(record);
    ASSERT_TRUE(dying.setNameServer("lo", "8.8.8.8"));
    // Dropping the service connection leaves nothing to answer, so recovery fails and the record
    // stays.
    QDBusConnection::disconnectFromBus("fake-resolved"); // resolved is not there at this start
    EXPECT_FALSE(make(record).recover());
    EXPECT_TRUE(QFile::exists(record)) << "kept for the next try";
}

} // namespace
