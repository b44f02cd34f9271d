/*
 * Runs the helper service end to end. Machine builds a LAN link pair, writes a config that points
 * every file the service touches into a scratch directory, starts a private dbus-daemon, and
 * launches the service binary against that bus. Tests then call the service through the client
 * proxies or through dbus-send, run as root or as uid 65534. They compare the route table, the
 * resolver file and the client record file before and after each call. Machine::start must succeed
 * before startPolkit, startHelper or send, because those use the address, environment and paths it
 * fills in.
 */
#include "helper/dialentrywire.h"
#include "helper/helperdialer.h"
#include "helper/helperinterfacedns.h"
#include "helper/helperiphelper.h"
#include "helper/helpernames.h"
#include "routing/iphelperlines.h"
#include "routing/netlinkiphelper.h"
#include "support/netnamespace.h"
#include "support/qtprinters.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <net/if.h>
#include <netlink/errno.h>

using namespace qv;
using qv::test::ip;
using qv::test::ipRoutes;
using qv::test::runProgram;

// Every test runs the service as its own process, on a bus of its own, in a
// network and mount namespace of its own: nothing here reaches the
// machine's bus, routes or resolver.

namespace {

// Returns the marker "<missing>" when the file cannot be opened, so a comparison against expected
// contents fails and the failure message shows why, instead of matching an empty file.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Succeeds only if the file opens and every byte is written; QFile's WriteOnly mode truncates any
// earlier contents.
bool write(const QString& path, const QByteArray& contents) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// The resolver file the service is configured to edit. After an undo, tests require it to be back
// byte for byte, and its nameserver is the value every DhcpNameServer call is expected to report.
const QByteArray kResolvConf = "# written by the LAN's DHCP client\n"
                               "search lan\n"
                               "nameserver 192.168.5.53\n";

// A machine with a LAN and its default route as a DHCP client sets it.
const QStringList kLan{
    "link add v0 type veth peer name v1",
    "addr add 192.168.5.2/24 dev v0",
    "link set v0 up",
    "link set v1 up",
    "route add default via 192.168.5.1 dev v0 proto dhcp src 192.168.5.2 metric 100",
};

// polkit's authority as far as the service asks it: CheckAuthorization
// answers what `allow` says and notes what it was asked.
class FakePolkit : public QDBusVirtualObject {
public:
    // One recorded CheckAuthorization call: the subject's kind and its "name" detail, the action
    // id (argument 1) and the flags (argument 3).
    struct Question {
        QString subjectKind;
        QString subjectName;
        QString action;
        uint flags = 0;
    };

    // Returned as the first boolean of every reply. The test sets it between calls while the
    // polkit thread reads it.
    bool allow = false;

    // Returns a copy taken under the mutex, because handleMessage appends from polkitThread_ while
    // the test thread reads.
    QList<Question> questions() {
        QMutexLocker lock(&mutex_);
        return questions_;
    }

    // Offers no introspection data; the service calls the method by name without needing it.
    QString introspect(const QString&) const override { return {}; }

    // Returns false for anything but a five-argument CheckAuthorization, leaving that message
    // unanswered by this object. The subject arrives as a structure of a kind string and a map of
    // variants, so it is taken apart field by field. The reply is polkit's result structure: the
    // allow flag, false for the challenge flag, and an empty details map.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("CheckAuthorization") ||
            message.arguments().size() != 5)
            return false;
        Question q;
        const QDBusArgument subject = message.arguments().at(0).value<QDBusArgument>();
        subject.beginStructure();
        subject >> q.subjectKind;
        subject.beginMap();
        // Walks every map entry but keeps only "name"; if the caller sends none, subjectName stays
        // empty.
        while (!subject.atEnd()) {
            QString key;
            QDBusVariant value;
            subject.beginMapEntry();
            subject >> key >> value;
            subject.endMapEntry();
            if (key == QLatin1String("name"))
                q.subjectName = value.variant().toString();
        }
        subject.endMap();
        subject.endStructure();
        // Argument 2 (details) and argument 4 (cancellation id) are read by nothing here.
        q.action = message.arguments().at(1).toString();
        q.flags = message.arguments().at(3).toUInt();
        {
            QMutexLocker lock(&mutex_);
            questions_ << q;
        }
        // The empty map's key and value types are given explicitly, because an empty map carries
        // no element from which a signature could be inferred.
        QDBusArgument result;
        result.beginStructure();
        result << allow << false;
        result.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
        result.endMap();
        result.endStructure();
        connection.send(message.createReply(QVariant::fromValue(result)));
        return true;
    }

private:
    QMutex mutex_;
    QList<Question> questions_;
};

// The namespace's own system bus, open to every user, and the service on it.
class Machine {
public:
    // Stops the service while its bus is still up. Then it closes the polkit connection and stops
    // that thread, and deletes the object only after the thread has finished running it. The
    // daemon is killed last. Each wait is bounded, so a hung child cannot stall the test forever.
    ~Machine() {
        stopHelper();
        if (polkit_ != nullptr) {
            QDBusConnection::disconnectFromBus("fake-polkit");
            polkitThread_.quit();
            polkitThread_.wait();
            delete polkit_;
        }
        daemon_.kill();
        daemon_.waitForFinished(10000);
    }

    // Steps run in order and return false at the first failure: LAN, shadow mounts, resolver file,
    // xl2tpd wrapper, service config, bus config, daemon, environment. Whatever was already
    // started is torn down by the destructor.
    bool start() {
        for (const QString& command : kLan)
            if (!ip(command))
                return false;
        // Every path below lives under this directory, so the service writes nothing outside it.
        scratch = qv::test::namespaceScratchDir();
        // Should a path be missed above, the machine's own phonebook and
        // state are out of reach all the same: scratch directories stand
        // over them in this mount namespace.
        for (const QString& shadowed : {QString("/etc/ppp"), QString("/var/lib/qorvane")}) {
            // Only existing directories are covered, since a bind mount needs a target that
            // exists. For example, /etc/ppp gets <scratch>/shadow/etc/ppp mounted over it.
            if (!QFileInfo(shadowed).isDir())
                continue;
            const QString stand = scratch + "/shadow" + shadowed;
            if (!QDir().mkpath(stand))
                return false;
            bool mounted = false;
            runProgram({"mount", "--bind", stand, shadowed}, &mounted);
            if (!mounted)
                return false;
        }
        // The record sits in the state directory given to the service as statedir. Tests read its
        // absence as "no client change is in force".
        resolvConf = scratch + "/resolv.conf";
        record = scratch + "/state/helper-clients.record";
        if (!write(resolvConf, kResolvConf))
            return false;
        // xl2tpd as the service starts it, noting that it was started.
        if (!write(scratch + "/xl2tpd", ("#!/bin/sh\necho \"$@\" >>" + scratch +
                                         "/xl2tpd.started\nexec /usr/sbin/xl2tpd \"$@\"\n")
                                            .toUtf8()) ||
            !QFile::setPermissions(scratch + "/xl2tpd", QFileDevice::ReadOwner |
                                                            QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner))
            return false;
        // The INI file has dns, helper and dialer sections, each path pointing into scratch. It
        // reaches the service only through the environment variable set on env below.
        const QString config = scratch + "/qorvane.conf";
        if (!write(config, ("[dns]\nresolvconf=" + resolvConf + "\nstatefile=" + scratch +
                            "/state/interface-dns.json\nresolvedstatefile=" + scratch +
                            "/state/resolved-dns.json\n[helper]\nstatedir=" + scratch +
                            "/state\n[dialer]\nxl2tpd=" + scratch + "/xl2tpd\npeersdir=" + scratch +
                            "/peers\nrundir=" + scratch + "/run\npiddir=" + scratch + "/run\n")
                               .toUtf8()))
            return false;

        // Callers that are not root must reach the socket: through the
        // scratch directory (which goes with the test) but not into it.
        busDir_ = scratch + "/bus";
        // mkpath also creates scratch if it is missing.
        if (!QDir().mkpath(busDir_))
            return false;
        // Owner gets full access; group and others get execute only. Others can open the socket by
        // its known path but cannot list either directory. The setPermissions results are not
        // checked.
        const auto traverse = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        QFile::setPermissions(scratch, traverse);
        QFile::setPermissions(busDir_, traverse);
        // The daemon creates the socket at this path, and the bus config names it in its listen
        // element.
        const QString socket = busDir_ + "/system_bus_socket";
        const QString busConfig = busDir_ + "/bus.conf";
        // The policy lets any user own any name and send to or receive from anything. The service
        // can take its well-known name, and unprivileged callers reach it, so every refusal the
        // tests expect must come from the service itself. EXTERNAL authentication takes the
        // caller's identity from the Unix socket.
        if (!write(busConfig, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                              "Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/"
                              "busconfig.dtd\">\n"
                              "<busconfig>\n"
                              "  <listen>unix:path=" +
                                  socket.toUtf8() +
                                  "</listen>\n"
                                  "  <auth>EXTERNAL</auth>\n"
                                  "  <policy context=\"default\">\n"
                                  "    <allow user=\"*\"/>\n"
                                  "    <allow own=\"*\"/>\n"
                                  "    <allow send_destination=\"*\"/>\n"
                                  "    <allow receive_sender=\"*\"/>\n"
                                  "  </policy>\n"
                                  "</busconfig>\n"))
            return false;
        // --nofork keeps the daemon a child of daemon_, so kill reaches it. --print-address=1
        // writes its address to standard output.
        daemon_.start("dbus-daemon",
                      {"--config-file=" + busConfig, "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted(10000))
            return false;
        // Waits for a whole line, not just some bytes, with each wait bounded to 10 seconds.
        while (!daemon_.canReadLine())
            if (!daemon_.waitForReadyRead(10000))
                return false;
        // Trimmed of its newline. Every connection in this file uses this address: the service's,
        // polkit's, the proxies' and dbus-send's.
        address = QString::fromUtf8(daemon_.readLine()).trimmed();
        // 0x7777 sets every read, write and execute bit for owner, user, group and other in Qt's
        // permission flags, so callers that are not root can connect.
        QFile::setPermissions(socket, QFileDevice::Permissions(0x7777));

        // The test's own environment plus the config path and the bus address. Both the service
        // and dbus-send get it, and dbus-send --system then reaches this daemon.
        env = QProcessEnvironment::systemEnvironment();
        env.insert("QORVANE_CONFIG", config);
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", address);
        return true;
    }

    // Puts a polkit on the bus; the service asks it from then on.
    FakePolkit* startPolkit() {
        // polkit_ is set before registration, so on a nullptr return the destructor still stops
        // the thread and deletes the object. The test thread blocks in QProcess waits without
        // running an event loop, so the answers are handled on polkitThread_. It must be called
        // before startHelper for the service to find polkit from its start.
        polkit_ = new FakePolkit;
        polkit_->moveToThread(&polkitThread_);
        polkitThread_.start();
        QDBusConnection bus = QDBusConnection::connectToBus(address, "fake-polkit");
        // Both the well-known name and the object path must be registered for the service's
        // CheckAuthorization call to reach handleMessage.
        if (!bus.registerService("org.freedesktop.PolicyKit1") ||
            !bus.registerVirtualObject("/org/freedesktop/PolicyKit1/Authority", polkit_))
            return nullptr;
        return polkit_;
    }

    // The service's first line on standard output must be exactly "ready" within 30 seconds;
    // anything else counts as a failed start. Standard error is appended, so after a restart the
    // log holds both runs. It may be called again after killHelper on the same QProcess.
    bool startHelper() {
        helper_.setProcessEnvironment(env);
        // What the service logs is kept to be read (and shown on a failure).
        helper_.setStandardErrorFile(scratch + "/helper.log", QIODevice::Append);
        helper_.start(QV_HELPER, QStringList{});
        while (!helper_.canReadLine())
            if (!helper_.waitForReadyRead(30000))
                return false;
        return helper_.readLine().trimmed() == "ready";
    }

    // SIGKILL gives the service no chance to undo anything. That is how a test leaves changes
    // recorded by a dead run.
    void killHelper() {
        helper_.kill();
        helper_.waitForFinished(10000);
    }

    // Asks with SIGTERM first and kills only if the service has not exited after 10 seconds. It
    // returns at once when nothing is running.
    void stopHelper() {
        if (helper_.state() == QProcess::NotRunning)
            return;
        helper_.terminate();
        if (!helper_.waitForFinished(10000))
            killHelper();
    }

    // Waits, bounded, until the table and the resolver are as the machine
    // had them.
    bool waitForMachineBack(const QStringList& before) {
        // Gives up after 30 seconds, since undoing after a client leaves happens some time after
        // the disconnect.
        const QDeadlineTimer deadline(30000);
        // Both checks must hold at once: the route list equal to the snapshot, and the resolver
        // file equal to kResolvConf byte for byte.
        while (ipRoutes() != before || read(resolvConf) != kResolvConf) {
            if (deadline.hasExpired())
                return false;
            // Used as a bounded pause of up to 50 ms between polls while the service runs.
            helper_.waitForFinished(50);
        }
        return true;
    }

    // Qt returns the existing connection when the name is already in use. Two proxies built with
    // the same name therefore share one bus connection, and disconnectFromBus with that name is
    // what the service sees as that client leaving.
    QDBusConnection client(const QString& name) {
        return QDBusConnection::connectToBus(address, name);
    }

    // exitCode stays -1 when dbus-send did not finish within 60 seconds. error holds its standard
    // error and output its standard output.
    struct Sent {
        int exitCode = -1;
        QString error;
        QString output;
    };

    // One call through dbus-send, as root or as nobody (uid 65534, in no
    // group of ours).
    Sent send(bool asNobody, const QString& method, const QStringList& arguments) {
        QStringList command;
        // setpriv changes identity and drops supplementary groups before running dbus-send. The
        // service then sees a caller with no root identity and no group of its own.
        if (asNobody)
            command << "setpriv"
                    << "--reuid=65534"
                    << "--regid=65534"
                    << "--clear-groups";
        // --print-reply makes dbus-send wait for the answer. On an error reply it exits non-zero
        // and writes "Error <name>: <message>" to standard error, which the refusal checks parse.
        command << "dbus-send"
                << "--system"
                << "--print-reply"
                << "--dest=org.qorvane.Helper1"
                << "/org/qorvane/Helper1"
                << "org.qorvane.Helper1." + method << arguments;
        QProcess process;
        process.setProcessEnvironment(env);
        // The first element is the program (setpriv or dbus-send); the rest are its arguments.
        process.start(command.first(), command.mid(1));
        Sent sent;
        if (!process.waitForFinished(60000))
            return sent;
        sent.exitCode = process.exitCode();
        sent.error = QString::fromUtf8(process.readAllStandardError());
        sent.output = QString::fromUtf8(process.readAllStandardOutput());
        return sent;
    }

    // Reads the service's standard error as collected in helper.log, for failure messages and for
    // the password check.
    QString log() const { return QString::fromUtf8(read(scratch + "/helper.log")); }

    // scratch is the root of all per-test files; resolvConf, record and address are filled in by
    // start.
    QString scratch;
    QString resolvConf;
    QString record;
    QString address;
    QProcessEnvironment env;

private:
    QString busDir_;
    QProcess daemon_;
    QProcess helper_;
    QThread polkitThread_;
    // Null until startPolkit runs; the destructor tears down the polkit thread and connection only
    // when it is set.
    FakePolkit* polkit_ = nullptr;
};

// Builds dbus-send's typed argument syntax; for example, 5 becomes "uint32:5".
QString u32(quint32 value) {
    return QStringLiteral("uint32:%1").arg(value);
}

// The ten route fields as dbus-send writes them.
QStringList routeArguments(const char* destination, const char* mask, const char* nextHop,
                           quint32 ifIndex, quint32 table = 0) {
    // Order: destination, mask, next hop, interface index, then 4 and 3 (the same type and
    // protocol hostRoute sets), 0, table, 0, 0. Addresses go through TextToIpAddr. The table
    // defaults to 0, and one refusal passes 255 to be rejected as a table other than main.
    return {u32(TextToIpAddr(destination)),
            u32(TextToIpAddr(mask)),
            u32(TextToIpAddr(nextHop)),
            u32(ifIndex),
            u32(4),
            u32(3),
            u32(0),
            u32(table),
            u32(0),
            u32(0)};
}

// A /32 route to the destination via the LAN gateway on v0, with the same type and protocol as
// routeArguments; every other field keeps its default.
IpForwardRow hostRoute(const char* destination) {
    IpForwardRow row;
    row.destination = TextToIpAddr(destination);
    row.mask = 0xffffffffu;
    row.nextHop = TextToIpAddr("192.168.5.1");
    // Looked up inside the test's namespace, where v0 exists; if_nametoindex gives 0 for a missing
    // name.
    row.ifIndex = if_nametoindex("v0");
    row.type = 4;
    row.protocol = 3;
    return row;
}

// Reads the table directly over netlink, not through the service, and returns the route whose
// destination and mask are both zero: the DHCP route kLan adds, with its metric, source and
// protocol. Deleting and restoring it through the proxy therefore uses the attributes the kernel
// reports. With no such route it records a non-fatal failure and returns a default row.
IpForwardRow defaultRoute() {
    NetlinkIpHelper local;
    const IpHelper::ForwardTable table = local.forwardTable();
    for (const IpForwardRow& row : table.rows)
        if (row.destination == 0 && row.mask == 0)
            return row;
    ADD_FAILURE() << "no default route";
    return {};
}

// One refusal case: a trace label, whether to call as uid 65534, the method, its dbus-send
// arguments, and the error name the reply must start with.
struct Refusal {
    const char* name;
    bool asNobody;
    QString method;
    QStringList arguments;
    const char* error;
};

// Each refusal names its error, says why, and changes nothing.
TEST(HelperService, RefusesCallersAndArgumentsItMustNotActOn) {
    QV_SKIP_WITHOUT_NAMESPACES();
    // The lambda runs in a fresh network namespace, where v0 and v1 exist and the host's routes do
    // not.
    qv::test::runInNetNamespace([] {
        Machine machine;
        ASSERT_TRUE(machine.start());
        ASSERT_TRUE(machine.startHelper());
        // Taken after the service has started, so anything the service itself changes at start-up
        // is not counted.
        const QStringList before = ipRoutes();
        const quint32 v0 = if_nametoindex("v0");
        const QList<Refusal> refusals{
            {"nobody adds a host route", true, "AddRoute",
             routeArguments("198.51.100.30", "255.255.255.255", "192.168.5.1", v0),
             kHelperAccessDenied},
            {"nobody deletes the default route", true, "DeleteRoute",
             routeArguments("0.0.0.0", "0.0.0.0", "192.168.5.1", v0), kHelperAccessDenied},
            {"nobody sets name servers",
             true,
             "SetNameServer",
             {"string:v0", "string:8.8.8.8"},
             kHelperAccessDenied},
            {"nobody reads name servers", true, "NameServer", {"string:v0"}, kHelperAccessDenied},
            {"nobody restarts the remote access services",
             true,
             "RestartRasService",
             {},
             kHelperAccessDenied},
            // Addresses travel as 32-bit numbers: text in their place is
            // no call the service has.
            {"address given as text", false, "AddRoute",
             QStringList{"string:fe80::1", "string:ffff::"} +
                 routeArguments("0.0.0.0", "0.0.0.0", "192.168.5.1", v0).mid(2),
             "org.freedesktop.DBus.Error.UnknownMethod"},
            {"mask with a hole", false, "AddRoute",
             routeArguments("10.0.0.0", "255.0.255.0", "192.168.5.1", v0), kHelperInvalidArgument},
            {"destination bits outside the mask", false, "AddRoute",
             routeArguments("10.1.2.3", "255.255.255.0", "192.168.5.1", v0),
             kHelperInvalidArgument},
            {"interface index that does not exist", false, "AddRoute",
             routeArguments("198.51.100.30", "255.255.255.255", "192.168.5.1", 9999),
             kHelperInvalidArgument},
            {"table other than main", false, "DeleteRoute",
             routeArguments("0.0.0.0", "0.0.0.0", "192.168.5.1", v0, 255), kHelperInvalidArgument},
            {"adapter name with a path",
             false,
             "SetNameServer",
             {"string:../../etc/passwd", "string:8.8.8.8"},
             kHelperInvalidArgument},
            {"adapter name with a line break",
             false,
             "NameServer",
             {"string:v0\nnameserver 6.6.6.6"},
             kHelperInvalidArgument},
            {"adapter that does not exist",
             false,
             "SetNameServer",
             {"string:ppp9", "string:8.8.8.8"},
             kHelperInvalidArgument},
            {"name servers with a resolver option",
             false,
             "SetNameServer",
             {"string:v0", "string:8.8.8.8\noptions ndots:15"},
             kHelperInvalidArgument},
            {"name server that is IPv6",
             false,
             "SetNameServer",
             {"string:v0", "string:::1"},
             kHelperInvalidArgument},
            {"name server by host name",
             false,
             "SetNameServer",
             {"string:v0", "string:dns.example"},
             kHelperInvalidArgument},
        };
        // Route table and resolver file are checked after every single call, so a case that
        // changed something fails under its own trace label.
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(r.name);
            const Machine::Sent sent = machine.send(r.asNobody, r.method, r.arguments);
            EXPECT_NE(sent.exitCode, 0) << sent.output.toStdString();
            // "Error <name>: <why>", with a why.
            EXPECT_TRUE(sent.error.startsWith(QStringLiteral("Error %1: ").arg(r.error)))
                << sent.error.toStdString();
            // The message must run more than five characters past the "Error <name>: " prefix.
            // With a 30-character error name the prefix is 37 characters, so the trimmed text must
            // be longer than 42.
            EXPECT_GT(sent.error.trimmed().size(),
                      QStringLiteral("Error %1: ").arg(r.error).size() + 5)
                << sent.error.toStdString();
            EXPECT_EQ(ipRoutes(), before);
            EXPECT_EQ(read(machine.resolvConf), kResolvConf);
        }
        // Every call was refused, so no change was ever in force for the record to hold.
        EXPECT_FALSE(QFile::exists(machine.record)) << "nothing recorded";
    });
}

// An authorized client changes and puts back through the proxies; the
// back end's own error comes back as the proxy's value.
TEST(HelperService, ProxiesRoundTripForAnAuthorizedClient) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        Machine machine;
        ASSERT_TRUE(machine.start());
        ASSERT_TRUE(machine.startHelper());
        const QStringList before = ipRoutes();
        {
            // load must succeed before the proxy is used; all proxies in this block share the
            // connection named "client".
            HelperIpHelper routing(machine.client("client"));
            ASSERT_TRUE(routing.load());
            const IpForwardRow row = hostRoute("198.51.100.30");
            ASSERT_EQ(routing.createForwardEntry(row), 0) << routing.lastError().toStdString();
            EXPECT_TRUE(ipRoutes().contains("198.51.100.30 via 192.168.5.1 dev v0 proto static"))
                << ipRoutes().join('\n').toStdString();
            // A second identical add reaches the kernel again. The proxy passes back the negative
            // libnl code, -NLE_EXIST, rather than a service error.
            EXPECT_EQ(routing.createForwardEntry(row), -NLE_EXIST) << "the kernel's own answer";
            // The record exists while this client still has a change in force.
            EXPECT_TRUE(QFile::exists(machine.record)) << "the added route is recorded";

            IpForwardRow hole = row;
            hole.mask = TextToIpAddr("255.0.255.255");
            EXPECT_EQ(routing.createForwardEntry(hole), -NLE_INVAL);
            EXPECT_TRUE(routing.lastError().contains("not contiguous"))
                << routing.lastError().toStdString();

            // The row is taken from the table as the proxy reads it, so the delete names the route
            // with the attributes the kernel gave it.
            IpForwardRow added;
            for (const IpForwardRow& r : routing.forwardTable().rows)
                if (r.destination == row.destination)
                    added = r;
            ASSERT_EQ(added.destination, row.destination) << "read back without the service";
            EXPECT_EQ(routing.deleteForwardEntry(added), 0);

            // The default route out and back, as the lockout does it.
            const IpForwardRow lan = defaultRoute();
            // The default route is removed and put back through restoreForwardEntry. Equality with
            // the snapshot shows that every attribute returned.
            EXPECT_EQ(routing.deleteForwardEntry(lan), 0);
            EXPECT_NE(ipRoutes(), before);
            EXPECT_EQ(routing.restoreForwardEntry(lan), 0);
            EXPECT_EQ(ipRoutes(), before);

            HelperInterfaceDns dns(machine.client("client"));
            // Before any change, the proxy reports the nameserver from kResolvConf.
            EXPECT_EQ(dns.dhcpNameServer("v0").text, "192.168.5.53");
            // A comma-separated value becomes one nameserver line per address, in the given order,
            // and nameServer reports it back in the same comma form.
            ASSERT_TRUE(dns.setNameServer("v0", "8.8.8.8,8.8.4.4"))
                << dns.lastError().toStdString();
            EXPECT_TRUE(
                read(machine.resolvConf).contains("nameserver 8.8.8.8\nnameserver 8.8.4.4\n"))
                << read(machine.resolvConf).toStdString();
            const InterfaceDns::Value now = dns.nameServer("v0");
            EXPECT_TRUE(now.ok);
            EXPECT_EQ(now.text, "8.8.8.8,8.8.4.4");
            // A newline inside the value is refused, and so is an adapter name with a slash. An
            // empty value puts the original file back, as the checks after the block confirm.
            EXPECT_FALSE(dns.setNameServer("v0", "8.8.8.8\nsearch evil"));
            EXPECT_FALSE(dns.nameServer("no/such").ok);
            EXPECT_TRUE(dns.setNameServer("v0", ""));
        }
        // Disconnected only after the block ends, so the proxies are gone first. With everything
        // already put back by the client, the record no longer exists.
        QDBusConnection::disconnectFromBus("client");
        EXPECT_EQ(ipRoutes(), before);
        EXPECT_EQ(read(machine.resolvConf), kResolvConf);
        EXPECT_FALSE(QFile::exists(machine.record)) << "all put back by the client itself";
    });
}

// A client that leaves the bus with its changes in force, its connection
// closed (a crash, a kill, a logout): the service puts the machine back.
TEST(HelperService, UndoesWhatAClientLeftWhenItLeavesTheBus) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        Machine machine;
        ASSERT_TRUE(machine.start());
        ASSERT_TRUE(machine.startHelper());
        const QStringList before = ipRoutes();
        {
            // Both proxies share the "doomed" connection, so one disconnect ends this client's
            // whole session.
            HelperIpHelper routing(machine.client("doomed"));
            HelperInterfaceDns dns(machine.client("doomed"));
            ASSERT_EQ(routing.createForwardEntry(hostRoute("198.51.100.30")), 0);
            ASSERT_EQ(routing.deleteForwardEntry(defaultRoute()), 0);
            ASSERT_TRUE(dns.setNameServer("v0", "8.8.8.8"));
            // Two changes to the same adapter must undo to the original file, not to the first
            // value set.
            ASSERT_TRUE(dns.setNameServer("v0", "1.1.1.1")) << "a second value, one undo";
            ASSERT_TRUE(read(machine.resolvConf).contains("nameserver 1.1.1.1\n"));
            ASSERT_NE(ipRoutes(), before);
        }
        // The client leaves with its host route added, its default route deleted and its resolver
        // change still in force.
        QDBusConnection::disconnectFromBus("doomed");
        EXPECT_TRUE(machine.waitForMachineBack(before))
            << ipRoutes().join('\n').toStdString() << read(machine.resolvConf).toStdString();
        // Exact equality covers the restored default route's attributes and the absence of the
        // host route.
        EXPECT_EQ(ipRoutes(), before) << "the default route with its attributes, no host route";
        EXPECT_FALSE(QFile::exists(machine.record));
    });
}

// A client process that ends right after its change (dbus-send makes one
// call and exits) leaves nothing behind either.
TEST(HelperService, UndoesTheChangeOfAProcessThatExited) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        Machine machine;
        ASSERT_TRUE(machine.start());
        ASSERT_TRUE(machine.startHelper());
        const QStringList before = ipRoutes();
        // dbus-send as root makes one call on its own connection and exits, which closes that
        // connection.
        const Machine::Sent sent =
            machine.send(false, "AddRoute",
                         routeArguments("198.51.100.30", "255.255.255.255", "192.168.5.1",
                                        if_nametoindex("v0")));
        ASSERT_EQ(sent.exitCode, 0) << sent.error.toStdString();
        // The reply's int32 0 is the success code, so the route was added before the process left.
        EXPECT_TRUE(sent.output.contains("int32 0")) << sent.output.toStdString();
        EXPECT_TRUE(machine.waitForMachineBack(before)) << ipRoutes().join('\n').toStdString();
    });
}

// A service that dies with its clients' changes recorded: the next start
// undoes them before it takes calls.
TEST(HelperService, NextStartUndoesWhatADeadRunRecorded) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        Machine machine;
        ASSERT_TRUE(machine.start());
        ASSERT_TRUE(machine.startHelper());
        const QStringList before = ipRoutes();
        {
            HelperIpHelper routing(machine.client("client"));
            HelperInterfaceDns dns(machine.client("client"));
            ASSERT_EQ(routing.createForwardEntry(hostRoute("198.51.100.30")), 0);
            ASSERT_EQ(routing.deleteForwardEntry(defaultRoute()), 0);
            ASSERT_TRUE(dns.setNameServer("v0", "8.8.8.8"));
            // Killed while the client is still connected, so no departure is seen and the changes
            // stay recorded.
            machine.killHelper();
            ASSERT_NE(ipRoutes(), before);
            // The checks follow straight after "ready" with no waiting. They pass only if the
            // restarted service undid the recorded changes before it reported ready.
            ASSERT_TRUE(machine.startHelper());
            EXPECT_EQ(ipRoutes(), before);
            EXPECT_EQ(read(machine.resolvConf), kResolvConf);
            EXPECT_FALSE(QFile::exists(machine.record));
        }
        QDBusConnection::disconnectFromBus("client");
    });
}

// With polkit on the bus, polkit decides, asked about the caller's bus name
// with interaction allowed; root is no exception.
TEST(HelperService, AsksPolkitWhenItIsOnTheBus) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        Machine machine;
        ASSERT_TRUE(machine.start());
        // Started before the service, so polkit is on the bus from the service's first call.
        FakePolkit* polkit = machine.startPolkit();
        ASSERT_NE(polkit, nullptr);
        ASSERT_TRUE(machine.startHelper());
        const QStringList before = ipRoutes();

        // allow is still false, so even a root caller is refused.
        Machine::Sent sent = machine.send(false, "AddRoute",
                                          routeArguments("198.51.100.30", "255.255.255.255",
                                                         "192.168.5.1", if_nametoindex("v0")));
        EXPECT_TRUE(sent.error.startsWith(QStringLiteral("Error %1: ").arg(kHelperAccessDenied)))
            << sent.error.toStdString();
        EXPECT_EQ(ipRoutes(), before);
        const QList<FakePolkit::Question> asked = polkit->questions();
        // Exactly one question: the single denied call, asked once.
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].subjectKind, "system-bus-name");
        // Unique bus names start with a colon; connections to this daemon get names of the form
        // ":1.<n>".
        EXPECT_TRUE(asked[0].subjectName.startsWith(":1.")) << asked[0].subjectName.toStdString();
        EXPECT_EQ(asked[0].action, "org.qorvane.helper.manage");
        EXPECT_EQ(asked[0].flags, 1u) << "the user may be asked to authenticate";

        polkit->allow = true;
        // With allow true, a uid 65534 caller with no groups gets an answer, so polkit's verdict
        // decides, not the caller's identity.
        sent = machine.send(true, "DhcpNameServer", {"string:v0"});
        EXPECT_EQ(sent.exitCode, 0) << sent.error.toStdString();
        EXPECT_TRUE(sent.output.contains("192.168.5.53")) << sent.output.toStdString();
    });
}

// A PPTP-only entry with the server in localPhoneNumber, a user name and MS-CHAPv2 required. It
// carries no password; that goes through setEntryDialParams.
DialEntry pptpEntry(const QString& server) {
    DialEntry entry;
    entry.vpnStrategy = DialEntry::StrategyPptpOnly;
    entry.localPhoneNumber = server;
    entry.userName = "alice";
    entry.requireMsChap2 = true;
    return entry;
}

// The dialer port through the service: the entry editor round trip, with
// the password reaching the options file and nothing else.
TEST(HelperService, HostsAPhonebookPerClientThroughTheDialerProxy) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        Machine machine;
        ASSERT_TRUE(machine.start());
        ASSERT_TRUE(machine.startHelper());
        // The options file for entry "qvtest", under the peers directory from the config.
        const QString options = machine.scratch + "/peers/qv-qvtest";
        // Spaces and double quotes test how the value is quoted in the options file.
        const QString password = "s3cret \"pass\" word";
        {
            HelperDialer dialer(machine.client("client"));
            EXPECT_EQ(dialer.validateEntryName("qvtest"), 0);
            ASSERT_EQ(dialer.setEntryProperties("qvtest", pptpEntry("192.0.2.1")), 0)
                << dialer.lastError().toStdString();
            // 0x0077 covers every group and other permission bit, and all must be clear.
            EXPECT_EQ(QFile::permissions(options) & 0x0077, 0) << "only root reads it";
            EXPECT_EQ(dialer.validateEntryName("qvtest"), Dialer::EntryExists);
            EXPECT_EQ(dialer.entryPhoneNumber("qvtest"), std::optional<QString>("192.0.2.1"));
            ASSERT_EQ(dialer.setEntryDialParams("qvtest", "alice", password), 0)
                << dialer.lastError().toStdString();
            // The password is written in double quotes with each inner quote backslash-escaped.
            EXPECT_TRUE(read(options).contains("password \"s3cret \\\"pass\\\" word\""))
                << read(options).toStdString();
            EXPECT_FALSE(dialer.firstActiveConnection().has_value());

            // Another client sees none of it.
            HelperDialer other(machine.client("other"));
            // A second connection reads the shared phonebook file but cannot change the entry:
            // entries belong to the client that created them, so it gets CannotFindEntry.
            EXPECT_EQ(other.entryPhoneNumber("qvtest"), std::optional<QString>("192.0.2.1"))
                << "the phonebook file is shared";
            EXPECT_EQ(other.setEntryDialParams("qvtest", "mallory", "x"), Dialer::CannotFindEntry)
                << "but not the entry: it is not one of this client's";

            // Deleting the entry also removes its options file.
            EXPECT_EQ(dialer.deleteEntry("qvtest"), 0);
            EXPECT_FALSE(QFile::exists(options));
        }
        QDBusConnection::disconnectFromBus("client");
        QDBusConnection::disconnectFromBus("other");
        // The password may reach the options file but never the service's log.
        EXPECT_FALSE(machine.log().contains("s3cret")) << machine.log().toStdString();
    });
}

// What reaches the options file is checked by the options file's rules
// before the dialer sees it; a caller not allowed gets nothing.
TEST(HelperService, RefusesPhonebookValuesThatCouldChangeWhatPppdDoes) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        Machine machine;
        ASSERT_TRUE(machine.start());
        ASSERT_TRUE(machine.startHelper());
        {
            HelperDialer dialer(machine.client("client"));
            // A name that walks up the tree is refused, and the error mentions the entry name.
            EXPECT_EQ(dialer.setEntryProperties("../../etc/ppp/options", pptpEntry("192.0.2.1")),
                      HelperDialer::InvalidParameter);
            EXPECT_TRUE(dialer.lastError().contains("entry name"))
                << dialer.lastError().toStdString();
            // Validating a name answers as the dialer itself does.
            EXPECT_EQ(dialer.validateEntryName("../../etc/ppp/options"), Dialer::InvalidName);
            EXPECT_EQ(dialer.validateEntryName(""), Dialer::InvalidName);
            // Extra words after the server address are refused, and the check on the peers
            // directory shows nothing was written.
            EXPECT_EQ(dialer.setEntryProperties("qvtest", pptpEntry("192.0.2.1 plugin /tmp/x.so")),
                      HelperDialer::InvalidParameter);
            EXPECT_TRUE(dialer.lastError().contains("server")) << dialer.lastError().toStdString();
            EXPECT_FALSE(QDir(machine.scratch + "/peers").exists("qv-qvtest"));
            ASSERT_EQ(dialer.setEntryProperties("qvtest", pptpEntry("192.0.2.1")), 0);
            // A newline in the password is refused, and the valid entry's options file keeps no
            // injected line.
            EXPECT_EQ(dialer.setEntryDialParams("qvtest", "alice", "pw\nplugin /tmp/x.so"),
                      HelperDialer::InvalidParameter);
            EXPECT_FALSE(read(machine.scratch + "/peers/qv-qvtest").contains("plugin"));
        }
        // Raw calls bypass the proxy to send maps the proxy would never build. An extra "password"
        // key is refused, and so is vpnStrategy sent as a string, which shows that field types are
        // checked.
        QDBusConnection bus = machine.client("client");
        QVariantMap withPassword = DialEntryWire::toMap(pptpEntry("192.0.2.1"));
        withPassword.insert("password", "pw");
        QDBusMessage call = QDBusMessage::createMethodCall(kHelperService, kHelperPath,
                                                           kHelperInterface, "SetEntryProperties");
        call << QString("qvtest") << withPassword;
        QDBusMessage reply = bus.call(call);
        EXPECT_EQ(reply.errorName(), kHelperInvalidArgument) << "the password is no entry field";
        QVariantMap wrongType = DialEntryWire::toMap(pptpEntry("192.0.2.1"));
        wrongType.insert("vpnStrategy", "1");
        call = QDBusMessage::createMethodCall(kHelperService, kHelperPath, kHelperInterface,
                                              "SetEntryProperties");
        call << QString("qvtest") << wrongType;
        reply = bus.call(call);
        EXPECT_EQ(reply.errorName(), kHelperInvalidArgument);
        // Replaces this handle with an unconnected one, so no reference to "client" is held when
        // the connection is dropped by name.
        bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus("client");

        // Even a read-only name check is refused to uid 65534 without polkit or group membership.
        const Machine::Sent sent = machine.send(true, "ValidateEntryName", {"string:qvtest"});
        EXPECT_TRUE(sent.error.startsWith(QStringLiteral("Error %1: ").arg(kHelperAccessDenied)))
            << sent.error.toStdString();
    });
}

// A client that goes takes its phonebook entries (and the credentials in
// them) and its links with it.
TEST(HelperService, RemovesTheEntriesOfAClientThatLeft) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        Machine machine;
        ASSERT_TRUE(machine.start());
        ASSERT_TRUE(machine.startHelper());
        const QString options = machine.scratch + "/peers/qv-qvtest";
        {
            // The entry and its password are set on the "doomed" connection, so they belong to
            // that client.
            HelperDialer dialer(machine.client("doomed"));
            ASSERT_EQ(dialer.setEntryProperties("qvtest", pptpEntry("192.0.2.1")), 0);
            ASSERT_EQ(dialer.setEntryDialParams("qvtest", "alice", "pw"), 0);
            ASSERT_TRUE(QFile::exists(options));
        }
        QDBusConnection::disconnectFromBus("doomed");
        // Polls until the options file is gone or 30 seconds pass, since removal follows the
        // disconnect asynchronously.
        const QDeadlineTimer deadline(30000);
        while (QFile::exists(options) && !deadline.hasExpired())
            QProcess().waitForFinished(50);
        EXPECT_FALSE(QFile::exists(options)) << machine.log().toStdString();
    });
}

// The start-up check of xl2tpd runs as root for a caller that may.
TEST(HelperService, RestartsTheRemoteAccessServicesForAnAuthorizedCaller) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        Machine machine;
        ASSERT_TRUE(machine.start());
        ASSERT_TRUE(machine.startHelper());
        // Called as root through dbus-send, with no arguments.
        const Machine::Sent sent = machine.send(false, "RestartRasService", {});
        EXPECT_EQ(sent.exitCode, 0) << sent.error.toStdString();
        // The wrapper appends each argument list it is started with. Finding "xl2tpd-check" shows
        // the service ran the configured xl2tpd path with the check argument.
        EXPECT_TRUE(read(machine.scratch + "/xl2tpd.started").contains("xl2tpd-check"))
            << machine.log().toStdString();
    });
}

// Without polkit, a user the group lists may manage; the group is read
// when the call comes (a scratch /etc/group stands in this namespace).
TEST(HelperService, AllowsMembersOfTheGroupWithoutPolkit) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        Machine machine;
        ASSERT_TRUE(machine.start());
        ASSERT_TRUE(machine.startHelper());
        // A trailing newline is added if missing, so the appended group line stands on a line of
        // its own.
        QByteArray groups = read("/etc/group");
        if (!groups.endsWith('\n'))
            groups += '\n';
        // The group line lists user nobody as a member. The service was already running when the
        // line was added.
        ASSERT_TRUE(qv::test::overlayFile("/etc/group", groups + "qorvane:x:64999:nobody\n"));
        // setpriv clears supplementary groups, so the caller's membership can come only from the
        // group file the service reads.
        const Machine::Sent sent = machine.send(true, "DhcpNameServer", {"string:v0"});
        EXPECT_EQ(sent.exitCode, 0) << sent.error.toStdString();
        EXPECT_TRUE(sent.output.contains("192.168.5.53")) << sent.output.toStdString();
    });
}

} // namespace
