/*
 * Checks LinkInterface, which reads pppd's pid file (its pid, then its interface once it has one)
 * and looks up an interface's IPv4 address and byte counters and a process's liveness and command
 * line. The dialer uses these helpers to find and watch its links.
 */
#include "connection/pppd/linkinterface.h"

#include "support/netnamespace.h"
#include "support/qtprinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// One pid-file text and what readPidFile must make of it. readable false means nullopt.
struct PidFileCase {
    const char* name;
    QByteArray text;
    bool readable;
    pid_t pid;
    const char* interfaceName;
};

TEST(PppdLinkInterface, PidFileTable) {
    const PidFileCase cases[] = {
        {"pid only, while pppd has no unit yet", "4242\n", true, 4242, ""},
        {"pid and interface", "4242\nppp0\n", true, 4242, "ppp0"},
        {"no final newline", "4242\nppp3", true, 4242, "ppp3"},
        {"blanks around", " 4242 \n ppp0 \n", true, 4242, "ppp0"},
        {"a path is no interface name", "4242\n../../etc\n", true, 4242, ""},
        {"too long an interface name", "4242\npppabcdefghijklmn\n", true, 4242, ""},
        {"empty", "", false, 0, ""},
        {"not a number", "ppp0\n", false, 0, ""},
        {"zero", "0\nppp0\n", false, 0, ""},
        {"negative", "-1\nppp0\n", false, 0, ""},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // All cases reuse one file, rewritten with Truncate, so no earlier text lingers.
    for (const PidFileCase& c : cases) {
        // The path is dir + "/ppp-" + link + ".pid", the name pppd uses for a link name.
        const QString path = LinkInterface::pidFilePath(dir.path(), "qv-1");
        EXPECT_EQ(path, dir.path() + "/ppp-qv-1.pid");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        const auto read = LinkInterface::readPidFile(path);
        // ASSERT stops the loop if a case is read when it should not be, so the field checks below
        // never run on an empty result.
        ASSERT_EQ(read.has_value(), c.readable) << c.name;
        if (!read)
            continue;
        EXPECT_EQ(read->pid, c.pid) << c.name;
        EXPECT_EQ(read->interfaceName, QString::fromLatin1(c.interfaceName)) << c.name;
    }
    // A missing file gives nullopt, the same as an unreadable one.
    EXPECT_FALSE(LinkInterface::readPidFile(dir.path() + "/missing.pid").has_value());
}

TEST(PppdLinkInterface, LoopbackAndMissingInterfaces) {
    // Loopback has its address in every namespace; an unknown name has none.
    EXPECT_EQ(LinkInterface::ipv4Address("lo"), std::optional<QString>("127.0.0.1"));
    // No namespace is needed: loopback and this test's own process exist everywhere.
    EXPECT_TRUE(LinkInterface::counters("lo").has_value());
    EXPECT_EQ(LinkInterface::ipv4Address("qvnone0"), std::nullopt);
    EXPECT_EQ(LinkInterface::counters("qvnone0"), std::nullopt);
    // The test's own pid is always alive and has a command line.
    EXPECT_TRUE(LinkInterface::alive(::getpid()));
    EXPECT_FALSE(LinkInterface::commandLine(::getpid()).isEmpty());
}

// pppd's own interfaces have no hardware address, unlike the veth pairs
// the other tests use; a TUN interface is one of that kind.
TEST(PppdLinkInterface, PointToPointInterfaceWithoutHardwareAddress) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        // A TUN device has no hardware address, like a real pppd link.
        ASSERT_TRUE(qv::test::ip("tuntap add dev ppp7 mode tun"));
        ASSERT_TRUE(qv::test::ip("addr add 10.90.1.10 peer 10.90.1.1 dev ppp7"));
        ASSERT_TRUE(qv::test::ip("link set ppp7 up"));
        EXPECT_EQ(LinkInterface::ipv4Address("ppp7"), std::optional<QString>("10.90.1.10"));
        const auto counters = LinkInterface::counters("ppp7");
        ASSERT_TRUE(counters.has_value());
        // Nothing has crossed the new link, so both counters start at 0.
        EXPECT_EQ(counters->sent, 0u);
        EXPECT_EQ(counters->received, 0u);
        ASSERT_TRUE(qv::test::ip("link set ppp7 down"));
        // The address is still assigned, yet a link that is down reports none.
        EXPECT_EQ(LinkInterface::ipv4Address("ppp7"), std::nullopt) << "down is not connected";
    });
}

} // namespace
