/*
 * Checks, inside a private network namespace, that every route and DNS server the client changes
 * comes back exactly as it was after each kind of ending. Each case builds a LAN with a DHCP-style
 * default route and writes a resolv.conf and a config file into the scratch area. It then starts
 * the machine changer with QORVANE_CONFIG pointing at that config and talks to it over its
 * standard streams: wait for "locked", bring ppp0 up, write "up", wait for "switched". The run
 * then ends by SIGTERM or SIGKILL, and after a kill either the client's --restore or an ordinary
 * start must do the undo. With the Resolved backend, a FakeResolved on a private dbus-daemon is
 * given to every child as the system bus, and the checks read its recorded SetLinkDNS calls
 * instead of the file.
 */
#include "routing/fakeresolved.h"
#include "support/netnamespace.h"
#include "support/qtprinters.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <net/if.h>

using namespace qv;
using qv::test::FakeResolved;
using qv::test::ip;
using qv::test::ipRoutes;
using qv::test::runProgram;

namespace {

// Chooses the DNS back end the client finds: a plain resolv.conf it rewrites, or a stub
// resolv.conf with resolved answering on the bus.
enum class Backend { ResolvConf, Resolved };
// How the changer's run ends and what then undoes its changes; only the first lets the changer's
// own exit sequence run.
enum class End { TerminatedWithoutRestart, KilledThenRestoreCommand, KilledThenNextStart };

struct Case {
    const char* name;
    Backend backend;
    End end;
};

// Lets gtest show a case by its name in failure messages instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Returns "<missing>" when the file cannot be opened, so a removed file shows up plainly in a
// failed comparison.
QString read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                          : QStringLiteral("<missing>");
}

// True only when the open succeeds and the whole byte array goes out in one write.
bool write(const QString& path, const QByteArray& contents) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// The resolv.conf of the ResolvConf cases; after every ending the file must match these bytes
// exactly, comment and options lines included.
const QByteArray kResolvConf = "# written by the LAN's DHCP client\n"
                               "search lan\n"
                               "nameserver 192.168.5.53\n"
                               "options edns0\n";
// A machine whose lookups go to systemd-resolved's stub.
const QByteArray kStubResolvConf = "nameserver 127.0.0.53\noptions edns0 trust-ad\n";

// The machine's default route with everything a DHCP client gives it.
const QStringList kLan{
    "link add v0 type veth peer name v1",
    "addr add 192.168.5.2/24 dev v0",
    "link set v0 up",
    "link set v1 up",
    "neigh replace 192.168.5.1 lladdr 00:1a:2b:3c:4d:5e dev v0 nud permanent",
    "route add default via 192.168.5.1 dev v0 proto dhcp src 192.168.5.2 metric 100",
};

// The link as pppd brings it up once the lockout is in force.
const QStringList kLinkUp{
    "link add ppp0 type veth peer name ppp0p",
    "addr add 10.8.0.12 peer 10.8.0.1 dev ppp0",
    "link set ppp0p up",
    "link set ppp0 up",
    "route add default dev ppp0 scope link",
};

// Waits in 30-second slices until a whole line is buffered, then compares it with surrounding
// whitespace trimmed; a timeout or any other first line fails, so a changer that dies before
// printing is caught instead of hanging the test.
bool readLine(QProcess& process, const QByteArray& expected) {
    while (!process.canReadLine())
        if (!process.waitForReadyRead(30000))
            return false;
    return process.readLine().trimmed() == expected;
}

// systemd-resolved stand-in on a private bus, named as the system bus for
// every program this test starts.
class PrivateResolved {
public:
    // Tears down in order: drops the service connection, stops the thread the FakeResolved lives
    // on, deletes it only after that thread has finished, then kills the bus daemon.
    ~PrivateResolved() {
        QDBusConnection::disconnectFromBus("fake-resolved");
        thread_.quit();
        thread_.wait();
        delete fake;
        daemon_.kill();
        daemon_.waitForFinished(10000);
    }

    // Starts a dbus-daemon on a socket in dir, takes the address it prints as its first line, and
    // registers a FakeResolved under the resolve1 name and path; the FakeResolved reports one IPv4
    // server on the LAN's link index.
    bool start(const QString& dir, int lanIndex) {
        registerResolvedDnsTypes();
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                      "--address=unix:path=" + dir + "/system_bus_socket"});
        if (!daemon_.waitForStarted(10000))
            return false;
        while (!daemon_.canReadLine())
            if (!daemon_.waitForReadyRead(10000))
                return false;
        address = QString::fromUtf8(daemon_.readLine()).trimmed();
        fake = new FakeResolved;
        fake->dns = {{lanIndex, AF_INET, QByteArray::fromHex("c0a80535")}}; // 192.168.5.53
        // Served from its own thread, so calls arriving on the bus are answered while the test
        // thread is blocked waiting on a child process.
        fake->moveToThread(&thread_);
        thread_.start();
        QDBusConnection service = QDBusConnection::connectToBus(address, "fake-resolved");
        return service.registerService("org.freedesktop.resolve1") &&
               service.registerVirtualObject("/org/freedesktop/resolve1", fake);
    }

    QString address;
    FakeResolved* fake = nullptr;

private:
    QProcess daemon_;
    QThread thread_;
};

class MachineAfterAnEnd : public ::testing::TestWithParam<Case> {};

// The client takes the default route, adds its host routes and switches
// the DNS, then ends: by SIGTERM (its exit sequence puts everything back),
// or by SIGKILL, after which `qorvane --restore` or the next start of the
// client puts everything back from the records.
TEST_P(MachineAfterAnEnd, GetsItsRoutesAndServersBack) {
    // Skips the test where network namespaces cannot be created.
    QV_SKIP_WITHOUT_NAMESPACES();
    const Case c = GetParam();
    // Everything below runs in a fresh network namespace, so the routes added and deleted never
    // touch the host.
    qv::test::runInNetNamespace([c] {
        for (const QString& command : kLan)
            ASSERT_TRUE(ip(command));
        // The route table with only the LAN in place; every ending must give back exactly these
        // lines, proto dhcp, src and metric included.
        const QStringList before = ipRoutes();
        const QString scratch = qv::test::namespaceScratchDir();
        const QString resolvConf = scratch + "/resolv.conf";
        // Resolved cases send lookups to the local stub, so servers are changed through resolved;
        // ResolvConf cases get the LAN's own server file to rewrite.
        const QByteArray ownResolvConf =
            c.backend == Backend::Resolved ? kStubResolvConf : kResolvConf;
        ASSERT_TRUE(write(resolvConf, ownResolvConf));
        const QString config = scratch + "/qorvane.conf";
        // Every state record and the run directory point into scratch, so the final checks can
        // prove each record was removed.
        ASSERT_TRUE(write(config, ("[dns]\n"
                                   "resolvconf=" +
                                   resolvConf +
                                   "\n"
                                   "statefile=" +
                                   scratch +
                                   "/state/interface-dns.json\n"
                                   "resolvedstatefile=" +
                                   scratch +
                                   "/state/resolved-dns.json\n"
                                   "[routing]\n"
                                   "statefile=" +
                                   scratch +
                                   "/state/routes.json\n"
                                   "[dialer]\n"
                                   "rundir=" +
                                   scratch +
                                   "/run\n"
                                   "piddir=" +
                                   scratch +
                                   "/run\n"
                                   "peersdir=" +
                                   scratch + "/peers\n")
                                      .toUtf8()));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QORVANE_CONFIG", config);
        // Whatever the client keeps for its user stays in the scratch area.
        env.insert("HOME", scratch);
        env.insert("XDG_CONFIG_HOME", scratch + "/config");
        env.insert("XDG_DATA_HOME", scratch + "/data");
        env.insert("XDG_CONFIG_DIRS", scratch + "/xdg");
        env.insert("XDG_RUNTIME_DIR", scratch + "/runtime");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        PrivateResolved resolved;
        // The LAN's link index, which the FakeResolved reports its server on and which every
        // expected SetLinkDNS call must name.
        const int lanIndex = int(if_nametoindex("v0"));
        if (c.backend == Backend::Resolved) {
            ASSERT_TRUE(resolved.start(scratch, lanIndex));
            env.insert("DBUS_SYSTEM_BUS_ADDRESS", resolved.address);
        } else {
            // No system bus of the machine's: resolved is not asked at all.
            env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + scratch + "/no-bus");
        }

        QProcess changer;
        changer.setProcessEnvironment(env);
        // Child stderr goes to the test's own, so the changer's failure messages appear in the
        // test log.
        changer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        changer.start(QV_MACHINE_CHANGER, QStringList{});
        // "locked" means the lockout is done, which must have removed every default route.
        ASSERT_TRUE(readLine(changer, "locked"));
        for (const QString& line : ipRoutes())
            ASSERT_FALSE(line.startsWith("default")) << "the lockout is in force";
        for (const QString& command : kLinkUp)
            ASSERT_TRUE(ip(command));
        changer.write("up\n");
        // The changer prints "switched" only after the DNS switch and after its SIGTERM watcher
        // exists, so a terminate from here on runs the exit sequence.
        ASSERT_TRUE(readLine(changer, "switched"));
        if (c.backend == Backend::ResolvConf) {
            ASSERT_TRUE(read(resolvConf).contains("nameserver 8.8.8.8\n"));
        } else {
            // Family 2 is AF_INET on Linux; the call must name the LAN link and carry the selected
            // servers in order.
            ASSERT_TRUE(resolved.fake->takeCalls().contains(
                QStringLiteral("SetLinkDNS %1 2:8.8.8.8 2:8.8.4.4").arg(lanIndex)));
        }
        ASSERT_TRUE(ipRoutes().contains("198.51.100.30 via 192.168.5.1 dev v0 proto static"));

        if (c.end == End::TerminatedWithoutRestart) {
            // On SIGTERM the changer removes the server route and runs the exit sequence, exiting
            // 0 only if that sequence succeeds.
            changer.terminate();
            ASSERT_TRUE(changer.waitForFinished(30000));
            EXPECT_EQ(changer.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(changer.exitCode(), 0);
            // The link itself is removed by hand, leaving only the LAN.
            ASSERT_TRUE(ip("link del ppp0"));
        } else {
            // SIGKILL runs no exit sequence, so the lockout and host routes stay, which the
            // inequality below confirms before any undo.
            changer.kill();
            ASSERT_TRUE(changer.waitForFinished(30000));
            // pppd ends with the run that started it, and the link with it.
            ASSERT_TRUE(ip("link del ppp0"));
            ASSERT_NE(ipRoutes(), before);
            QProcess client;
            client.setProcessEnvironment(env);
            client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            if (c.end == End::KilledThenRestoreCommand) {
                // The restore command must finish on its own and exit 0; its standard output is
                // printed if not.
                client.start(QV_CLIENT, {"--restore"});
                ASSERT_TRUE(client.waitForFinished(60000));
                EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardOutput().toStdString();
            } else {
                client.start(QV_CLIENT, QStringList{});
                ASSERT_TRUE(client.waitForStarted(10000));
                // The undo runs before the sign-in window shows.
                const QDeadlineTimer deadline(60000);
                while (ipRoutes() != before && !deadline.hasExpired())
                    client.waitForFinished(100);
                client.kill();
                client.waitForFinished(10000);
            }
        }

        EXPECT_EQ(ipRoutes(), before) << "the default route with its attributes, no host routes";
        // The DNS file must be back byte for byte in both backends; in Resolved cases it was never
        // meant to change.
        EXPECT_EQ(read(resolvConf).toUtf8(), ownResolvConf);
        // In Resolved cases resolved must also have been given the LAN's original server again for
        // the same link.
        if (c.backend == Backend::Resolved) {
            const QStringList calls = resolved.fake->takeCalls();
            EXPECT_TRUE(
                calls.contains(QStringLiteral("SetLinkDNS %1 2:192.168.5.53").arg(lanIndex)))
                << calls.join(", ").toStdString();
        }
        // Each record must be gone once its changes are undone, so a later start finds nothing
        // left to restore.
        for (const char* record : {"/state/interface-dns.json", "/state/resolved-dns.json",
                                   "/state/routes.json", "/run/server-route-qv-line2"})
            EXPECT_FALSE(QFile::exists(scratch + record)) << record;
    });
}

// Every backend crossed with every ending; the test names come from Case::name.
INSTANTIATE_TEST_SUITE_P(
    Restore, MachineAfterAnEnd,
    ::testing::Values(
        Case{"ResolvConfTerminated", Backend::ResolvConf, End::TerminatedWithoutRestart},
        Case{"ResolvConfKilledThenRestore", Backend::ResolvConf, End::KilledThenRestoreCommand},
        Case{"ResolvConfKilledThenNextStart", Backend::ResolvConf, End::KilledThenNextStart},
        Case{"ResolvedTerminated", Backend::Resolved, End::TerminatedWithoutRestart},
        Case{"ResolvedKilledThenRestore", Backend::Resolved, End::KilledThenRestoreCommand},
        Case{"ResolvedKilledThenNextStart", Backend::Resolved, End::KilledThenNextStart}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
