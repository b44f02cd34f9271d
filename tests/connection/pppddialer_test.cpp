/*
 * Exercises PppdDialer by having it run kFakePppd, a shell script written into a temporary
 * directory, as its pppd. The script's next move is chosen by a behaviour file that the test
 * rewrites. settingsIn points every PppdSettings path into that directory, prepare writes the
 * script and its behaviour, and dialEntry calls setEntryProperties, setEntryDialParams,
 * getEntryDialParams and dial in the order a caller would. The script runs on its own, so tests
 * poll with waitFor and then read stateCode and statusText, which follow the handle last passed to
 * currentStatus or hangUp. The link tests build real veth interfaces and compare the dialer's
 * counters with what ip reports.
 */
#include "connection/pppd/linkinterface.h"
#include "connection/pppd/optionsfile.h"
#include "connection/pppd/pppddialer.h"
#include "connection/pppd/pppdprocess.h"

#include "support/netnamespace.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace qv;

namespace {

// A stand-in for pppd, run as "pppd file OPTIONS" exactly as the dialer
// runs it. It reads its link name from the options file and what to do from
// the file "behaviour" beside it:
//   exit N          write the pid file, exit N (a dial that fails)
//   say N WORDS     the same, after writing WORDS to stderr
//   wait            write the pid file without an interface, wait for SIGTERM
//   up IF ADDR      make IF (a veth) with ADDR, name it in the pid file, then
//                   exit 5 on SIGTERM or 16 once the file "drop" appears
//   stubborn        write the pid file and ignore SIGTERM
const char kFakePppd[] = R"(#!/bin/sh
dir=$(dirname "$0")
link=$(sed -n 's/^linkname //p' "$2")
pidfile="$dir/pid/ppp-$link.pid"
set -- $(cat "$dir/behaviour")
case "$1" in
exit)
    echo $$ > "$pidfile"
    exit "$2" ;;
say)
    # say N WORDS: pppd's last words on stderr (logfd 2), then exit N
    echo $$ > "$pidfile"
    code=$2
    shift 2
    echo "$@" >&2
    exit "$code" ;;
wait)
    echo $$ > "$pidfile"
    trap 'exit 5' TERM
    while :; do sleep 0.05; done ;;
up)
    ip link add "$2" type veth peer name "$2p" || exit 1
    # Quiet links: no IPv6 chatter of their own in the byte counters.
    for i in "$2" "$2p"; do echo 1 > "/proc/sys/net/ipv6/conf/$i/disable_ipv6"; done
    ip addr add "$3/24" dev "$2" && ip link set "$2p" up && ip link set "$2" up || exit 1
    printf '%s\n%s\n' $$ "$2" > "$pidfile"
    trap 'ip link del "$2"; rm -f "$pidfile"; exit 5' TERM
    while [ ! -e "$dir/drop" ]; do sleep 0.05; done
    ip link del "$2"; rm -f "$pidfile"
    exit 16 ;;
silent)
    # running, but no pid file written yet
    trap 'exit 5' TERM
    : > "$dir/silent.running"
    while :; do sleep 0.05; done ;;
stubborn)
    trap '' TERM
    echo $$ > "$pidfile"
    while :; do sleep 0.05; done ;;
esac
exit 1
)";

// Shared entry name. The script takes its link name from the options file, so every pid and record
// path below is built from "qv-" plus this name, for example pid/ppp-qv-<kEntry>.pid.
const QString kEntry = QStringLiteral("20261215083000");

// Bounded polling of processes the test started.
template <typename Done> bool waitFor(Done done, int limitMs = 10000) {
    // The deadline is fixed once, so the whole wait lasts about limitMs plus at most one 20 ms
    // sleep, however long done() takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        // The deadline is checked only after done() has failed, so a condition that turns true on
        // the last poll still counts. Returning false rather than asserting lets each caller
        // choose between ASSERT and EXPECT.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // 20 ms is short next to the script's own 50 ms loop, so a change is seen within about one
        // script tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool writeFile(const QString& path, const QByteArray& contents,
               QFileDevice::Permissions permissions = QFileDevice::ReadOwner |
                                                      QFileDevice::WriteOwner) {
    // Truncate replaces any earlier contents, which lets the tests rewrite "behaviour" between
    // dials.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(contents);
    file.close();
    // Permissions are set after close. prepare passes ExeOwner here so that the dialer can run the
    // script.
    return file.setPermissions(permissions);
}

// Builds settings that keep every file the dialer touches inside dir, so each test cleans up with
// its QTemporaryDir.
PppdSettings settingsIn(const QString& dir) {
    PppdSettings s;
    // The dialer runs this path as pppd, so whatever prepare wrote there is what it starts.
    s.pppd = dir + "/pppd";
    // pptp keeps a system path because it only appears as text in the pty option, which the script
    // never runs. The options file refuses relative paths.
    s.pptp = "/usr/sbin/pptp";
    s.xl2tpd = "/usr/sbin/xl2tpd";
    s.peersDir = dir + "/peers";
    s.runDir = dir + "/run";
    // The script writes ppp-<linkname>.pid here, and the dialer reads it back through
    // LinkInterface::readPidFile.
    s.pidDir = dir + "/pid";
    return s;
}

// The fake pppd and its directories in dir.
bool prepare(const QString& dir, const QByteArray& behaviour) {
    // Only pid is made here. The dialer tests leave peers and run for the dialer to create, and
    // the leftover test makes them itself.
    return QDir().mkpath(dir + "/pid") &&
           writeFile(dir + "/pppd", kFakePppd,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) &&
           writeFile(dir + "/behaviour", behaviour);
}

DialEntry pptpEntry() {
    // A PPTP-only entry whose server is a dotted quad, which the options file accepts. Credentials
    // come later, through setEntryDialParams.
    DialEntry e;
    e.vpnStrategy = DialEntry::StrategyPptpOnly;
    e.encryptionType = DialEntry::EncryptionMaximum;
    e.requireDataEncryption = true;
    e.requireMsChap2 = true;
    e.localPhoneNumber = "198.51.100.20";
    return e;
}

qint64 dialEntry(PppdDialer& dialer) {
    // EXPECT rather than ASSERT, because gtest's ASSERT needs a void function. A failed dial shows
    // up as handle 0 and in the caller's later waits.
    EXPECT_EQ(dialer.setEntryProperties(kEntry, pptpEntry()), 0);
    EXPECT_EQ(dialer.setEntryDialParams(kEntry, "player7", "s3cret"), 0);
    EXPECT_EQ(dialer.getEntryDialParams(kEntry), 0);
    qint64 handle = 0;
    EXPECT_EQ(dialer.dial(kEntry, handle), 0);
    EXPECT_NE(handle, 0);
    return handle;
}

// The interface's transmit counter as ip reads it over netlink.
quint32 ipTxBytes(const QString& interfaceName) {
    // The stats64 transmit bytes of the first object in ip's JSON. An unknown interface gives an
    // empty array and so 0.
    const QJsonDocument doc = QJsonDocument::fromJson(
        qv::test::runProgram({"ip", "-j", "-s", "link", "show", interfaceName}).toUtf8());
    const QJsonObject stats = doc.array().at(0).toObject()["stats64"].toObject();
    // JSON numbers arrive as double; the value is cut to its low 32 bits to match the type of the
    // bytesSent comparison.
    return quint32(quint64(stats["tx"].toObject()["bytes"].toDouble()));
}

bool sendDatagram(const char* to, int payload) {
    // CLOEXEC keeps the socket out of any process the dialer starts while it is open.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // No listener is needed: only the bytes the interface transmits are counted, not whether
    // anything receives them.
    address.sin_port = htons(9);
    inet_pton(AF_INET, to, &address.sin_addr);
    const QByteArray data(payload, 'x');
    // Succeeds only when the whole payload went out in one datagram. With payload 100, sendto must
    // return 100.
    const bool ok =
        ::sendto(fd, data.constData(), std::size_t(data.size()), 0,
                 reinterpret_cast<const sockaddr*>(&address), sizeof address) == payload;
    ::close(fd);
    return ok;
}

// ---------------------------------------------------------------------
// Entries

TEST(PppdDialerEntries, ValidateDeleteAndPhoneNumber) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PppdDialer dialer(settingsIn(dir.path()));
    // Empty and path-like names are refused outright. A well-formed name that is not yet stored
    // gives 0, and after it is stored it gives EntryExists, so this call doubles as an existence
    // check.
    EXPECT_EQ(dialer.validateEntryName(""), Dialer::InvalidName);
    EXPECT_EQ(dialer.validateEntryName("../x"), Dialer::InvalidName);
    EXPECT_EQ(dialer.validateEntryName(kEntry), 0);
    EXPECT_EQ(dialer.setEntryProperties("bad name", pptpEntry()), Dialer::InvalidName);

    DialEntry hostile = pptpEntry();
    // A shell separator in the server address makes the dialer refuse the entry with its own
    // InvalidParameter code.
    hostile.localPhoneNumber = "1.2.3.4; reboot";
    EXPECT_EQ(dialer.setEntryProperties(kEntry, hostile), PppdDialer::InvalidParameter);
    EXPECT_EQ(dialer.validateEntryName(kEntry), 0) << "a refused entry leaves no file";

    ASSERT_EQ(dialer.setEntryProperties(kEntry, pptpEntry()), 0);
    EXPECT_EQ(dialer.validateEntryName(kEntry), Dialer::EntryExists);
    EXPECT_EQ(dialer.entryPhoneNumber(kEntry), std::optional<QString>("198.51.100.20"));
    // The quote in the user name is written backslash-escaped inside double quotes. The blank in
    // the password survives because the whole value is quoted.
    EXPECT_EQ(dialer.setEntryDialParams(kEntry, "player\"7", "pa ss"), 0);
    QFile options(OptionsFile::path(dir.path() + "/peers", kEntry));
    ASSERT_TRUE(options.open(QIODevice::ReadOnly));
    const QByteArray text = options.readAll();
    EXPECT_TRUE(text.contains("user \"player\\\"7\"\n"));
    EXPECT_TRUE(text.contains("password \"pa ss\"\n"));
    // A newline would begin a new option line, so it is refused rather than written.
    EXPECT_EQ(dialer.setEntryDialParams(kEntry, "a\nnoauth", "x"), PppdDialer::InvalidParameter);
    EXPECT_EQ(dialer.setEntryDialParams("20991231000000", "u", "p"), Dialer::CannotFindEntry);

    EXPECT_EQ(dialer.getEntryDialParams("20991231000000"), Dialer::CannotFindEntry);
    qint64 handle = 7;
    // Dial clears the handle even on failure, so the 7 passed in comes back as 0 and a stale
    // handle is never reused.
    EXPECT_EQ(dialer.dial("20991231000000", handle), Dialer::CannotFindEntry);
    EXPECT_EQ(handle, 0);

    EXPECT_EQ(dialer.deleteEntry(kEntry), 0);
    // Deleting twice gives CannotFindEntry the second time. The empty peers directory afterwards
    // shows that the phone-number file went with the options file.
    EXPECT_EQ(dialer.deleteEntry(kEntry), Dialer::CannotFindEntry);
    EXPECT_EQ(dialer.entryPhoneNumber(kEntry), std::nullopt);
    EXPECT_TRUE(QDir(dir.path() + "/peers").entryList(QDir::Files).isEmpty());
}

// ---------------------------------------------------------------------
// Dials that end before the link is up, by pppd's exit status. A dial adds
// a host route to its server, so every test that dials runs in a network
// namespace of its own.

struct FailedDialCase {
    // One failed dial: the script behaviour and the error number that stateCode and statusText
    // must then show.
    const char* name;
    const char* behaviour;
    int error;
};

TEST(PppdDialerState, FailedDialsReportTheirErrorNumber) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        // The "say" rows exit 5 or 10, yet expect the number matching pppd's logged words. For
        // example, "say 10 LCP timeout..." must give 678 where plain "exit 10" gives 734, so the
        // log text outranks the bare status.
        const FailedDialCase cases[] = {
            {"authentication refused", "exit 19", 691},
            {"pptp could not reach its server", "exit 16", 800},
            {"options error", "exit 2", 633},
            {"negotiation failed", "exit 10", 734},
            // The status was overtaken by a SIGTERM, but pppd said why.
            {"refusal in pppd's words", "say 5 CHAP authentication failed: E=691 R=0 V=3", 691},
            {"other last words", "say 5 Connection terminated.", 619},
            {"no answer through the tunnel", "say 10 LCP: timeout sending Config-Requests", 678},
        };
        // Each row gets its own directory and dialer, so no state carries from one row to the
        // next. All rows share one namespace.
        for (const FailedDialCase& c : cases) {
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            ASSERT_TRUE(prepare(dir.path(), c.behaviour));
            PppdDialer dialer(settingsIn(dir.path()));
            const qint64 handle = dialEntry(dialer);
            // No currentStatus call is made here: leaving Dialling shows in stateCode by itself,
            // unlike the later change away from Connected.
            ASSERT_TRUE(waitFor([&] { return dialer.stateCode() != PppdDialer::Dialling; }))
                << c.name;
            EXPECT_EQ(dialer.stateCode(), c.error) << c.name;
            EXPECT_EQ(dialer.statusText(), QString("Error %1").arg(c.error)) << c.name;
            // A later query on the finished handle keeps its error, so the outcome is held per
            // handle rather than lost once reported.
            dialer.currentStatus(handle);
            EXPECT_EQ(dialer.stateCode(), c.error) << c.name;
            EXPECT_EQ(dialer.firstActiveConnection(), std::nullopt) << c.name;
            // pppd's output went to the link's log, beside nothing else.
            EXPECT_TRUE(QFile::exists(dir.path() + "/run/qv-" + kEntry + ".log")) << c.name;
        }
    });
}

TEST(PppdDialerState, MissingPppdFailsTheDialAtOnce) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        PppdDialer dialer(settingsIn(dir.path())); // no fake written
        ASSERT_EQ(dialer.setEntryProperties(kEntry, pptpEntry()), 0);
        qint64 handle = 0;
        // A missing program fails inside dial itself, with 633 and no handle. Script exit 2
        // reaches the same number only later.
        EXPECT_EQ(dialer.dial(kEntry, handle), 633);
        EXPECT_EQ(handle, 0);
    });
}

TEST(PppdDialerState, UnknownHandlesAreInvalid) {
    QTemporaryDir dir;
    PppdDialer dialer(settingsIn(dir.path()));
    // Handle 0 is invalid too, which is why successful dials are checked for a non-zero handle.
    for (const qint64 handle : {qint64(0), qint64(1), qint64(12345)}) {
        dialer.currentStatus(handle);
        EXPECT_EQ(dialer.stateCode(), Dialer::InvalidHandle) << handle;
        EXPECT_EQ(dialer.projection(handle), std::nullopt) << handle;
        dialer.hangUp(handle, 100); // nothing to do, nothing breaks
    }
    EXPECT_EQ(dialer.firstActiveConnection(), std::nullopt);
}

TEST(PppdDialerState, StubbornPppdIsLeftToEndThenKilledAfterItsGrace) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(prepare(dir.path(), "stubborn"));
        PppdSettings settings = settingsIn(dir.path());
        // The grace exceeds the 200 ms hang-up wait, and the script ignores SIGTERM, so the
        // process outlives hangUp.
        settings.hangUpGraceMs = 300;
        PppdDialer dialer(settings);
        const qint64 handle = dialEntry(dialer);
        const QString pidPath = dir.path() + "/pid/ppp-qv-" + kEntry + ".pid";
        // The script writes its pid file only after it starts, so the test waits for it before
        // reading the pid.
        ASSERT_TRUE(waitFor([&] { return LinkInterface::readPidFile(pidPath).has_value(); }));
        const pid_t pid = LinkInterface::readPidFile(pidPath)->pid;
        // A pid file that names no interface leaves the dial in Dialling, while
        // firstActiveConnection already reports it.
        EXPECT_EQ(dialer.stateCode(), PppdDialer::Dialling);
        EXPECT_EQ(dialer.statusText(), QStringLiteral("Dialling..."));
        ASSERT_TRUE(dialer.firstActiveConnection().has_value());

        // A pppd still ending after the wait puts back its routes: it is not
        // killed at once, only once its grace is over.
        dialer.hangUp(handle, 200);
        // hangUp returns with the process still alive, yet the state is Disconnected at once.
        EXPECT_TRUE(LinkInterface::alive(pid));
        EXPECT_EQ(dialer.stateCode(), Dialer::Disconnected);
        // Each poll calls currentStatus, giving the dialer a query on which it can end the process
        // once the 300 ms grace has passed.
        EXPECT_TRUE(waitFor([&] {
            dialer.currentStatus(handle);
            return !LinkInterface::alive(pid);
        }));
        dialer.currentStatus(handle);
        EXPECT_EQ(dialer.stateCode(), Dialer::Disconnected);
        EXPECT_EQ(dialer.statusText(), QStringLiteral("Disconnected"));
        // The script set no trap that removes its pid file, so the file's absence shows that the
        // dialer removed it.
        EXPECT_FALSE(QFile::exists(pidPath)) << "the stale pid file of a killed pppd goes";
    });
}

TEST(PppdDialerState, RedialAfterAFailureWhileOneDialRunsAtATime) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // exit 19 gives AuthenticationFailure, the same outcome as the authentication row of the
        // table test.
        ASSERT_TRUE(prepare(dir.path(), "exit 19"));
        PppdDialer dialer(settingsIn(dir.path()));
        const qint64 first = dialEntry(dialer);
        ASSERT_TRUE(waitFor([&] { return dialer.stateCode() != PppdDialer::Dialling; }));
        ASSERT_EQ(dialer.stateCode(), Dialer::AuthenticationFailure);

        // The script reads behaviour afresh at each start, so rewriting it changes only the next
        // dial.
        ASSERT_TRUE(writeFile(dir.path() + "/behaviour", "wait"));
        qint64 second = 0;
        ASSERT_EQ(dialer.dial(kEntry, second), 0);
        EXPECT_NE(second, first);
        // Noted at once for a start after a crash, and forgotten with the link.
        const QString record = dir.path() + "/run/qv-" + kEntry + ".pppd.pid";
        EXPECT_TRUE(QFile::exists(record));
        EXPECT_EQ(dialer.stateCode(), PppdDialer::Dialling);
        qint64 third = 0;
        // A second dial while one runs is refused with AlreadyDialling and the handle cleared, so
        // the running dial keeps its handle.
        EXPECT_EQ(dialer.dial(kEntry, third), PppdDialer::AlreadyDialling);
        EXPECT_EQ(third, 0);
        const auto active = dialer.firstActiveConnection();
        ASSERT_TRUE(active.has_value());
        EXPECT_EQ(active->handle, second);
        // The "wait" script exits 5 on SIGTERM, well within 3000 ms, so the record is gone by the
        // time hangUp returns.
        dialer.hangUp(second, 3000);
        dialer.currentStatus(second);
        EXPECT_EQ(dialer.stateCode(), Dialer::Disconnected);
        EXPECT_FALSE(QFile::exists(record));
        // The earlier dial keeps its own outcome.
        dialer.currentStatus(first);
        EXPECT_EQ(dialer.stateCode(), Dialer::AuthenticationFailure);
    });
}

// ---------------------------------------------------------------------
// Links that come up, inside a private network namespace

TEST(PppdDialerInNamespace, ConnectedLinkCountersProjectionAndHangUp) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        const QString dir = qv::test::namespaceScratchDir();
        ASSERT_TRUE(prepare(dir, "up ppp0 10.64.0.2"));
        // Someone else's point-to-point link, up and addressed before ours:
        // it must never be taken for our link.
        ASSERT_TRUE(qv::test::ip("link add ppp9 type veth peer name ppp9p"));
        ASSERT_TRUE(qv::test::ip("addr add 10.99.0.2/24 dev ppp9"));
        ASSERT_TRUE(qv::test::ip("link set ppp9 up"));

        // The dialer starts with ppp9 already up and addressed.
        PppdDialer dialer(settingsIn(dir));
        const qint64 handle = dialEntry(dialer);
        ASSERT_TRUE(waitFor([&] { return dialer.stateCode() != PppdDialer::Dialling; }));
        EXPECT_EQ(dialer.stateCode(), Dialer::Connected);
        EXPECT_EQ(dialer.statusText(), QStringLiteral("Connected/Online"));
        EXPECT_EQ(dialer.projection(handle), std::optional<QString>("10.64.0.2"));
        const auto active = dialer.firstActiveConnection();
        ASSERT_TRUE(active.has_value());
        EXPECT_EQ(active->entryName, kEntry);
        EXPECT_EQ(active->handle, handle);

        // Counters: what the kernel counted, then from a baseline.
        ASSERT_TRUE(qv::test::ip("neigh replace 10.64.0.1 lladdr 02:00:00:00:00:01 dev ppp0 "
                                 "nud permanent"));
        ASSERT_TRUE(sendDatagram("10.64.0.1", 300));
        dialer.setStatisticsHandle(handle);
        dialer.refreshStatistics();
        // Before any reset, bytesSent is the kernel's own total. It exceeds 300 because headers
        // are counted.
        EXPECT_EQ(dialer.bytesSent(), ipTxBytes("ppp0"));
        EXPECT_GT(dialer.bytesSent(), 300u);
        // Reset takes a baseline, so both counters read 0 until more traffic passes.
        dialer.resetStatistics();
        EXPECT_EQ(dialer.bytesSent(), 0u);
        EXPECT_EQ(dialer.bytesReceived(), 0u);
        ASSERT_TRUE(sendDatagram("10.64.0.1", 100));
        dialer.refreshStatistics();
        // 100 bytes of data + 8 UDP + 20 IPv4 + 14 Ethernet.
        EXPECT_EQ(dialer.bytesSent(), 142u);
        // Slot 0 sums our links (one here), never someone else's.
        dialer.setStatisticsHandle(0);
        dialer.refreshStatistics();
        EXPECT_EQ(dialer.bytesSent(), 142u);

        // SIGTERM makes the script delete ppp0 and its pid file and exit 5, all well within the
        // 3000 ms wait.
        dialer.hangUp(handle, 3000);
        EXPECT_EQ(dialer.stateCode(), Dialer::Disconnected);
        EXPECT_EQ(dialer.statusText(), QStringLiteral("Disconnected"));
        dialer.currentStatus(handle);
        EXPECT_EQ(dialer.stateCode(), Dialer::Disconnected);
        EXPECT_EQ(dialer.projection(handle), std::nullopt);
        EXPECT_EQ(dialer.firstActiveConnection(), std::nullopt);
        EXPECT_FALSE(LinkInterface::ipv4Address("ppp0").has_value());
        // Only our link went away; ppp9 still has its address.
        EXPECT_TRUE(LinkInterface::ipv4Address("ppp9").has_value());
    });
}

TEST(PppdDialerInNamespace, SettledStateStaysUntilTheNextQuery) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        const QString dir = qv::test::namespaceScratchDir();
        ASSERT_TRUE(prepare(dir, "up ppp0 10.64.0.2"));
        PppdDialer dialer(settingsIn(dir));
        const qint64 handle = dialEntry(dialer);
        ASSERT_TRUE(waitFor([&] { return dialer.stateCode() != PppdDialer::Dialling; }));
        ASSERT_EQ(dialer.stateCode(), Dialer::Connected);

        // The line drops: pppd takes its interface down and ends with 16.
        ASSERT_TRUE(writeFile(dir + "/drop", ""));
        const QString pidPath = dir + "/pid/ppp-qv-" + kEntry + ".pid";
        // The pid file vanishes only after the script has deleted ppp0, so the drop is complete
        // when this wait ends.
        ASSERT_TRUE(waitFor([&] { return !QFile::exists(pidPath); }));
        EXPECT_EQ(dialer.stateCode(), Dialer::Connected) << "settled values stay";
        EXPECT_EQ(dialer.statusText(), QStringLiteral("Connected/Online"));

        // Polling currentStatus is what lets the settled Connected state give way to the new
        // outcome.
        ASSERT_TRUE(waitFor([&] {
            dialer.currentStatus(handle);
            return dialer.stateCode() != Dialer::Connected &&
                   dialer.stateCode() != PppdDialer::Dialling;
        }));
        // Exit 16 after the link was up is reported as HangUpByRemote, shown as "Error 619",
        // matching the "line hung up after connect" row of the exit-status table.
        EXPECT_EQ(dialer.stateCode(), Dialer::HangUpByRemote);
        EXPECT_EQ(dialer.statusText(), QStringLiteral("Error 619"));
        EXPECT_EQ(dialer.firstActiveConnection(), std::nullopt);
    });
}

// ---------------------------------------------------------------------
// Leftovers of a run that died

TEST(PppdDialerLeftovers, StopsOnlyOurOwnProcessesAndClearsTheEntries) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // No namespace is needed: the "wait" script makes no interfaces, and nothing here dials
    // through a PppdDialer.
    ASSERT_TRUE(prepare(dir.path(), "wait"));
    const PppdSettings settings = settingsIn(dir.path());
    ASSERT_TRUE(QDir().mkpath(settings.peersDir));
    ASSERT_TRUE(QDir().mkpath(settings.runDir));
    // An options file for entry "111", as a dead run would have left it. The "provider" file lacks
    // our prefix and must survive.
    ASSERT_EQ(OptionsFile::write(settings.peersDir, "111", pptpEntry(), settings.pptp),
              OptionsFile::Error::None);
    ASSERT_TRUE(writeFile(settings.peersDir + "/provider", "someone else's peer\n"));

    // Ours: the fake pppd on our options file, as a dead run left it.
    PppdProcess ours;
    // Started directly, not through a dialer, so that only files on disk tie this process to us.
    ASSERT_TRUE(ours.start(settings.pppd, {"file", OptionsFile::path(settings.peersDir, "111")},
                           settings.runDir + "/leftover.log"));
    const QString ourPid = settings.pidDir + "/ppp-qv-111.pid";
    ASSERT_TRUE(waitFor([&] { return LinkInterface::readPidFile(ourPid).has_value(); }));
    // Not ours: a pid file of our name pattern pointing at another program.
    PppdProcess stranger;
    // A pid file of our name pattern holding this sleep's pid must not be enough to get it
    // signalled.
    ASSERT_TRUE(stranger.start("/bin/sleep", {"30"}, settings.runDir + "/stranger.log"));
    ASSERT_TRUE(writeFile(settings.pidDir + "/ppp-qv-222.pid",
                          QByteArray::number(qint64(stranger.pid())) + "\n"));

    // Ours too: a pppd that had not written its pid file yet, known from
    // the dialer's own note.
    ASSERT_EQ(OptionsFile::write(settings.peersDir, "333", pptpEntry(), settings.pptp),
              OptionsFile::Error::None);
    // "ours" read its behaviour when it started, so it keeps waiting while the next start turns
    // silent.
    ASSERT_TRUE(writeFile(dir.path() + "/behaviour", "silent"));
    PppdProcess early;
    ASSERT_TRUE(early.start(settings.pppd, {"file", OptionsFile::path(settings.peersDir, "333")},
                            settings.runDir + "/early.log"));
    // The marker shows the script is in its loop before its pid is noted in the record.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(dir.path() + "/silent.running"); }));
    const QString earlyRecord = settings.runDir + "/qv-333.pppd.pid";
    // The record uses the dialer's own name form, run/qv-<entry>.pppd.pid, with no pid file under
    // pid/ yet.
    ASSERT_TRUE(writeFile(earlyRecord, QByteArray::number(qint64(early.pid())) + "\n"));
    // A record of the dialer's form pointing at the sleep must not be enough to get it signalled
    // either.
    ASSERT_TRUE(writeFile(settings.runDir + "/qv-444.pppd.pid",
                          QByteArray::number(qint64(stranger.pid())) + "\n"));

    // Two processes are stopped, "ours" and "early". Neither file naming the sleep is counted.
    EXPECT_EQ(PppdDialer::hangUpLeftovers(settings), 2);
    EXPECT_TRUE(waitFor([&] { return !ours.running() && !early.running(); }));
    EXPECT_TRUE(stranger.running());
    EXPECT_FALSE(QFile::exists(ourPid));
    EXPECT_FALSE(QFile::exists(earlyRecord));
    // Both qv- options files are gone, along with their phone-number files, while "provider"
    // stays.
    EXPECT_EQ(QDir(settings.peersDir).entryList(QDir::Files), QStringList{"provider"});
    // The dialer left the sleep running, so the test stops it itself.
    stranger.stop(1000);
}

} // namespace
