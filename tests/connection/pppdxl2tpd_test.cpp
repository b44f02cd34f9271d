/*
 * Tests the L2TP path around xl2tpd: the configuration and control text that Xl2tpdInstance
 * produces and its reading of xl2tpd log lines, the ProhibitIpSec setting that Xl2tpdParameters
 * keeps in the machine-wide settings and checks by starting an instance, PppdDialer's cleanup of
 * instances left by earlier runs, and a full dial. Tests that need root run inside
 * runInNetNamespace, which gives them a scratch directory and their own loopback and mounts. They
 * skip when namespaces or xl2tpd are not available. In the dial test a server-side xl2tpd runs
 * first, and then PppdDialer starts a private client instance, which starts the pppd script
 * mounted over /usr/sbin/pppd; the dialer finds that pppd through the pid file named after the
 * link.
 */
#include "connection/pppd/linkinterface.h"
#include "connection/pppd/pppddialer.h"
#include "connection/pppd/pppdprocess.h"
#include "connection/pppd/xl2tpdinstance.h"
#include "connection/pppd/xl2tpdparameters.h"
#include "core/strings4.h"

#include "support/netnamespace.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

using namespace qv;

namespace {

// Entry name used in the per-dial paths, as in l2tp-<entry>, qv-<entry>.log and
// ppp-qv-<entry>.pid.
const QString kEntry = QStringLiteral("20261215090000");
// Tests that run xl2tpd skip when this path does not exist.
const QString kXl2tpd = QStringLiteral("/usr/sbin/xl2tpd");

// Polls done every 20 ms and returns true as soon as it holds; it returns false once the limit
// (15000 ms by default) has passed.
template <typename Done> bool waitFor(Done done, int limitMs = 15000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Permissions are applied after the contents are closed; the function returns false only if open
// or setPermissions fails.
bool writeFile(const QString& path, const QByteArray& contents, QFile::Permissions permissions) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(contents);
    file.close();
    return file.setPermissions(permissions);
}

// Includes the setuid, setgid and sticky bits through the 07777 mask, and gives 0 when stat fails,
// so a missing path never matches 0700.
unsigned modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(Xl2tpdInstanceText, ConfigurationAndCommands) {
    // With a server address and an options file, a [lac qv] section naming both follows the global
    // section.
    EXPECT_EQ(Xl2tpdInstance::configText("203.0.113.9", "/etc/ppp/peers/qv-1"),
              QByteArray("[global]\n"
                         "force userspace = yes\n"
                         "port = 0\n"
                         "\n"
                         "[lac qv]\n"
                         "lns = 203.0.113.9\n"
                         "pppoptfile = /etc/ppp/peers/qv-1\n"
                         "autodial = no\n"
                         "redial = no\n"
                         "length bit = yes\n"));
    // With both values empty, only the global section is produced.
    EXPECT_EQ(Xl2tpdInstance::configText({}, {}),
              QByteArray("[global]\nforce userspace = yes\nport = 0\n"));
    // Control commands name the lac section qv and end in a newline: "c" dials it, "d" hangs it
    // up.
    EXPECT_EQ(Xl2tpdInstance::dialCommand(), QByteArray("c qv\n"));
    EXPECT_EQ(Xl2tpdInstance::hangUpCommand(), QByteArray("d qv\n"));
    // The per-dial directory is the run directory joined with "l2tp-" and the id.
    EXPECT_EQ(Xl2tpdInstance::directory("/run/qorvane", "7"), QString("/run/qorvane/l2tp-7"));
}

// Lines as xl2tpd 1.3.18 wrote them in runs on this machine.
struct LogCase {
    const char* name;
    QByteArray log;
    // Whether pppdEndInLog returns a value; signalled and code are checked only when it does.
    bool ended;
    bool signalled;
    int code;
    // Expected result of tunnelFailedInLog, which is separate from whether pppd ended.
    bool tunnelFailed;
};

TEST(Xl2tpdInstanceText, WhatTheLogSays) {
    // Every case starts with these two lines; alone they show neither an end nor a failed tunnel.
    const QByteArray start = "xl2tpd[8051]: Listening on IP address 0.0.0.0, port 41121\n"
                             "xl2tpd[8051]: Connecting to host 127.0.0.1, port 1701\n";
    // "exited ... with code 19" gives an end with code 19, "terminated ... by signal 9" a
    // signalled end with 9, and "for unknown reason" an unsignalled end with 16. With two exit
    // lines the later one, 16, is reported. "Maximum retries exceeded" and "Connection closed"
    // mark a failed tunnel without any end of pppd.
    const LogCase cases[] = {
        {"still connecting", start, false, false, 0, false},
        {"no answer from the server",
         start + "xl2tpd[8845]: Maximum retries exceeded for tunnel 45533.  Closing.\n"
                 "xl2tpd[8845]: Connection 0 closed to 127.0.0.1, port 1701 (Timeout)\n",
         false, false, 0, true},
        {"pppd refused",
         start + "xl2tpd[27211]: Call established with 127.0.0.1, Local: 13345, Remote: 31174\n"
                 "xl2tpd[27211]: child_handler : pppd exited for call 31174 with code 19\n",
         true, false, 19, false},
        {"pppd killed",
         start + "xl2tpd[1]: child_handler : pppd terminated for call 7 by signal 9\n", true, true,
         9, false},
        {"unknown end",
         start + "xl2tpd[1]: child_handler : pppd exited for call 7 for unknown reason\n", true,
         false, 16, false},
        {"call closed by the server while pppd runs",
         start + "xl2tpd[5007]: start_pppd: I'm running: \n"
                 "xl2tpd[5007]: control_finish: Connection closed to 10.201.1.11, serial 1 ()\n"
                 "xl2tpd[5007]: Terminating pppd: sending TERM signal to pid 5010\n",
         false, false, 0, true},
        {"the last end counts",
         start + "xl2tpd[1]: child_handler : pppd exited for call 7 with code 19\n"
                 "xl2tpd[1]: child_handler : pppd exited for call 8 with code 16\n",
         true, false, 16, false},
    };
    for (const LogCase& c : cases) {
        const auto end = Xl2tpdInstance::pppdEndInLog(c.log);
        ASSERT_EQ(end.has_value(), c.ended) << c.name;
        if (end) {
            EXPECT_EQ(end->signalled, c.signalled) << c.name;
            EXPECT_EQ(end->code, c.code) << c.name;
        }
        EXPECT_EQ(Xl2tpdInstance::tunnelFailedInLog(c.log), c.tunnelFailed) << c.name;
        // True only where the log has a start_pppd line, here the case where the server closes the
        // call.
        EXPECT_EQ(Xl2tpdInstance::pppdStartedInLog(c.log), c.log.contains("start_pppd")) << c.name;
    }
}

TEST(Xl2tpdParametersStore, ProhibitIpSecInTheMachineSettings) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Both settings files are placed in the temporary directory, so nothing outside it is written.
    const SettingsFiles files = SettingsFiles::inDirectory(dir.path());
    PppdSettings settings;
    settings.runDir = dir.path() + "/run";
    Xl2tpdParameters parameters(settings, files);
    // Setting the value before open fails.
    EXPECT_FALSE(parameters.setProhibitIpSec(1)) << "not opened";
    ASSERT_TRUE(parameters.open());
    // No value is stored until one is set.
    EXPECT_EQ(parameters.prohibitIpSec(), std::nullopt);
    ASSERT_TRUE(parameters.setProhibitIpSec(1));
    EXPECT_EQ(parameters.prohibitIpSec(), std::optional<int>(1));
    parameters.close();

    // Read back through the settings helper, as the rest of the client does.
    strings4 store(files);
    store.setroot(RegistryRoot::LocalMachine);
    ASSERT_TRUE(store.openkey("\\SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters", false));
    store.selectvalue("ProhibitIpSec");
    EXPECT_EQ(store.readint(), 1);
    // The user settings file must not even be created.
    EXPECT_FALSE(QFile::exists(files.user)) << "machine-wide only";
}

TEST(Xl2tpdParametersStore, OpenFailsWhereTheMachineSettingsCannotBeWritten) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        // Root writes anywhere, except on a read-only mount.
        const QString dir = qv::test::namespaceScratchDir() + "/ro";
        ASSERT_TRUE(QDir().mkpath(dir));
        qv::test::runProgram({"mount", "-t", "tmpfs", "-o", "ro", "tmpfs", dir});
        Xl2tpdParameters parameters(PppdSettings{}, SettingsFiles::inDirectory(dir));
        // open fails, and setting the value still fails after that.
        EXPECT_FALSE(parameters.open());
        EXPECT_FALSE(parameters.setProhibitIpSec(1));
        qv::test::runProgram({"umount", dir});
    });
}

TEST(Xl2tpdParametersService, RestartChecksThatAnInstanceStarts) {
    QV_SKIP_WITHOUT_NAMESPACES();
    if (!QFile::exists(kXl2tpd))
        GTEST_SKIP() << "xl2tpd is not installed";
    qv::test::runInNetNamespace([] {
        const QString dir = qv::test::namespaceScratchDir();
        PppdSettings settings;
        settings.runDir = dir + "/run";
        Xl2tpdParameters parameters(settings, SettingsFiles::inDirectory(dir));
        ASSERT_TRUE(parameters.open());
        ASSERT_TRUE(parameters.setProhibitIpSec(1));
        // The restart check starts an instance; lastCheckPassed reports whether it started, the
        // stored value survives, and runDir is left empty.
        parameters.restartrasservices();
        EXPECT_TRUE(parameters.lastCheckPassed());
        EXPECT_EQ(parameters.prohibitIpSec(), std::optional<int>(1));
        EXPECT_TRUE(
            QDir(settings.runDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
            << "the check leaves nothing behind";

        // An xl2tpd path that does not exist makes the same check fail.
        settings.xl2tpd = dir + "/missing-xl2tpd";
        Xl2tpdParameters broken(settings, SettingsFiles::inDirectory(dir));
        broken.restartrasservices();
        EXPECT_FALSE(broken.lastCheckPassed());
    });
}

TEST(PppdDialerL2tp, LeftoverInstancesAreStopped) {
    QV_SKIP_WITHOUT_NAMESPACES();
    if (!QFile::exists(kXl2tpd))
        GTEST_SKIP() << "xl2tpd is not installed";
    qv::test::runInNetNamespace([] {
        const QString dir = qv::test::namespaceScratchDir();
        PppdSettings settings;
        settings.peersDir = dir + "/peers";
        settings.runDir = dir + "/run";
        settings.pidDir = dir + "/pid";
        ASSERT_TRUE(QDir().mkpath(settings.pidDir));
        // An instance a dead run left, with its pid file written by xl2tpd.
        Xl2tpdInstance left;
        const QString leftDir = Xl2tpdInstance::directory(settings.runDir, "111");
        ASSERT_TRUE(left.start(kXl2tpd, leftDir, "127.0.0.1", settings.peersDir + "/qv-111",
                               dir + "/left.log"));
        ASSERT_TRUE(
            waitFor([&] { return LinkInterface::readPidFile(left.pidPath()).has_value(); }));
        // A directory of our pattern whose pid file names another program.
        PppdProcess stranger;
        ASSERT_TRUE(stranger.start("/bin/sleep", {"30"}, dir + "/stranger.log"));
        const QString strangerDir = Xl2tpdInstance::directory(settings.runDir, "222");
        ASSERT_TRUE(QDir().mkpath(strangerDir));
        ASSERT_TRUE(writeFile(strangerDir + "/xl2tpd.pid",
                              QByteArray::number(qint64(stranger.pid())) + "\n",
                              QFile::ReadOwner | QFile::WriteOwner));

        // One instance is stopped: the one whose pid file points at an xl2tpd. The sleep keeps
        // running, but both directories are removed.
        EXPECT_EQ(PppdDialer::hangUpLeftovers(settings), 1);
        EXPECT_TRUE(waitFor([&] { return !left.process().running(); }));
        EXPECT_TRUE(stranger.running());
        EXPECT_FALSE(QFileInfo::exists(leftDir));
        EXPECT_FALSE(QFileInfo::exists(strangerDir));
        stranger.stop(1000);
    });
}

// A stand-in for the pppd that xl2tpd starts from its fixed path (bound over
// /usr/sbin/pppd in the test's own mount namespace). On the server side (an
// options file without our link name) it only waits; on ours it does what
// the file "behaviour" says, as the PPTP stand-in does.
const char kFakePppd[] = R"(#!/bin/sh
dir=@DIR@
echo "$@" >> "$dir/pppd-args"
opts=
while [ $# -gt 0 ]; do
    [ "$1" = file ] && opts=$2
    shift
done
link=$(sed -n 's/^linkname //p' "$opts")
# Either side ends with its xl2tpd, never outliving the test.
if [ -z "$link" ]; then
    trap 'exit 5' TERM
    while kill -0 $PPID 2>/dev/null; do sleep 0.05; done
    exit 16
fi
pidfile="$dir/pid/ppp-$link.pid"
set -- $(cat "$dir/behaviour")
case "$1" in
exit)
    echo $$ > "$pidfile"
    exit "$2" ;;
up)
    ip link add "$2" type veth peer name "$2p" || exit 1
    # Quiet links: no IPv6 chatter of their own in the byte counters.
    for i in "$2" "$2p"; do echo 1 > "/proc/sys/net/ipv6/conf/$i/disable_ipv6"; done
    ip addr add "$3/24" dev "$2" && ip link set "$2p" up && ip link set "$2" up || exit 1
    printf '%s\n%s\n' $$ "$2" > "$pidfile"
    trap 'ip link del "$2"; rm -f "$pidfile"; exit 5' TERM
    while kill -0 $PPID 2>/dev/null; do sleep 0.05; done
    exit 16 ;;
esac
exit 1
)";

const char kLnsConfig[] = "[global]\n"
                          "listen-addr = 127.0.0.1\n"
                          "port = 1701\n"
                          "force userspace = yes\n"
                          "\n"
                          "[lns default]\n"
                          "ip range = 192.0.2.10-192.0.2.20\n"
                          "local ip = 192.0.2.1\n"
                          "require authentication = no\n"
                          "pppoptfile = @DIR@/lns.options\n"
                          "length bit = yes\n";

// behaviour is written to the file the pppd script reads on the client side; state is the dialer
// state expected once dialling settles.
struct L2tpDialCase {
    const char* name;
    const char* behaviour;
    int state;
};

// The whole L2TP path on the real xl2tpd at both ends, on this namespace's
// own loopback: a private LAC instance per dial, the control pipe, the
// pppd that xl2tpd starts found through our link name's pid file.
TEST(PppdDialerL2tp, DialThroughPrivateXl2tpd) {
    QV_SKIP_WITHOUT_NAMESPACES();
    if (!QFile::exists(kXl2tpd) || !QFile::exists("/usr/sbin/pppd"))
        GTEST_SKIP() << "xl2tpd or ppp is not installed";
    const L2tpDialCase cases[] = {
        {"link up", "up ppp0 10.64.0.2", Dialer::Connected},
        {"authentication refused", "exit 19", Dialer::AuthenticationFailure},
    };
    for (const L2tpDialCase& c : cases) {
        // Each case runs in a fresh namespace, so the bind mount, ppp0 and the scratch files do
        // not carry over.
        qv::test::runInNetNamespace([&c] {
            const QString dir = qv::test::namespaceScratchDir();
            const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
            const auto owner = QFile::ReadOwner | QFile::WriteOwner;
            ASSERT_TRUE(QDir().mkpath(dir + "/pid"));
            // @DIR@ is replaced so the script finds its behaviour file, its pid directory and its
            // pppd-args log.
            ASSERT_TRUE(writeFile(dir + "/pppd",
                                  QByteArray(kFakePppd).replace("@DIR@", dir.toUtf8()), all));
            ASSERT_TRUE(writeFile(dir + "/behaviour", c.behaviour, owner));
            ASSERT_TRUE(writeFile(dir + "/lns.options", "noauth\n", owner));
            ASSERT_TRUE(writeFile(dir + "/lns.conf",
                                  QByteArray(kLnsConfig).replace("@DIR@", dir.toUtf8()), owner));
            // xl2tpd starts pppd from this fixed path, so the bind mount makes both instances run
            // the script.
            qv::test::runProgram({"mount", "--bind", dir + "/pppd", "/usr/sbin/pppd"});

            PppdProcess lns;
            ASSERT_TRUE(lns.start(
                kXl2tpd,
                {"-D", "-c", dir + "/lns.conf", "-C", dir + "/lns.control", "-p", dir + "/lns.pid"},
                dir + "/lns.log"));
            // The server's control pipe appearing is taken as the server being ready before the
            // dial starts.
            ASSERT_TRUE(waitFor([&] { return QFileInfo(dir + "/lns.control").exists(); }));

            PppdSettings settings;
            settings.peersDir = dir + "/peers";
            settings.runDir = dir + "/run";
            settings.pidDir = dir + "/pid";
            PppdDialer dialer(settings);
            DialEntry entry;
            // L2TP only with encryption required; the phone number is the address of the loopback
            // server started above.
            entry.vpnStrategy = DialEntry::StrategyL2tpOnly;
            entry.encryptionType = DialEntry::EncryptionRequire;
            entry.localPhoneNumber = "127.0.0.1";
            // Each of these calls returns 0 on success.
            ASSERT_EQ(dialer.setEntryProperties(kEntry, entry), 0);
            ASSERT_EQ(dialer.setEntryDialParams(kEntry, "player7", "s3cret"), 0);
            ASSERT_EQ(dialer.getEntryDialParams(kEntry), 0);
            qint64 handle = 0;
            ASSERT_EQ(dialer.dial(kEntry, handle), 0);

            const QString lacDir = Xl2tpdInstance::directory(settings.runDir, kEntry);
            // The private client directory must be owner-only, and so must the config written into
            // it.
            EXPECT_EQ(modeOf(lacDir), 0700u);
            EXPECT_EQ(modeOf(lacDir + "/xl2tpd.conf"), 0600u);

            // The state stays Dialling until the link comes up or fails; on a timeout both xl2tpd
            // logs are printed.
            const bool settled =
                waitFor([&] { return dialer.stateCode() != PppdDialer::Dialling; });
            EXPECT_TRUE(settled)
                << c.name << "\nLAC log:\n"
                << readFile(settings.runDir + "/qv-" + kEntry + ".log").toStdString()
                << "\nLNS log:\n"
                << readFile(dir + "/lns.log").toStdString();
            EXPECT_EQ(dialer.stateCode(), c.state)
                << c.name << "\npppd arguments:\n"
                << readFile(dir + "/pppd-args").toStdString() << "\nLAC log:\n"
                << readFile(settings.runDir + "/qv-" + kEntry + ".log").toStdString();
            // Our pppd read our options file, handed over by our xl2tpd.
            EXPECT_TRUE(
                readFile(dir + "/pppd-args")
                    .contains("file " + settings.peersDir.toUtf8() + "/qv-" + kEntry.toUtf8()))
                << c.name;

            if (c.state == Dialer::Connected) {
                EXPECT_EQ(dialer.projection(handle), std::optional<QString>("10.64.0.2"));
                // The script names its pid file after the linkname line in the options, so
                // qv-<entry> is the link name.
                const QString pidPath = settings.pidDir + "/ppp-qv-" + kEntry + ".pid";
                const auto pidFile = LinkInterface::readPidFile(pidPath);
                ASSERT_TRUE(pidFile.has_value());
                // Hang-up waits up to 3000 ms; afterwards the state is Disconnected, that pppd is
                // gone, and ppp0 no longer has an address because the script's TERM trap deletes
                // the link.
                dialer.hangUp(handle, 3000);
                EXPECT_EQ(dialer.stateCode(), Dialer::Disconnected);
                EXPECT_FALSE(LinkInterface::alive(pidFile->pid)) << "xl2tpd's pppd ended";
                EXPECT_FALSE(LinkInterface::ipv4Address("ppp0").has_value());
            } else {
                dialer.hangUp(handle, 3000);
            }
            // In both cases the private instance directory is removed by hang-up.
            EXPECT_FALSE(QFileInfo::exists(lacDir)) << "the instance is gone with its files";
            // The bind mount goes with this namespace.
            lns.stop(3000);
        });
    }
}

} // namespace
