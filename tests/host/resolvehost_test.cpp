/*
 * Tests resolvehost(name, address), which returns true and writes a dotted IPv4 address, or
 * returns false and leaves the output untouched. Dotted input and invalid texts are checked
 * directly. Name lookups run inside a network namespace whose hosts, resolver and nsswitch files
 * are replaced by the test.
 */
#include "host/resolvehost.h"
#include "support/netnamespace.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

TEST(Resolvehost, DottedAddressComesBackUnchanged) {
    // The output is set to a marker first, so the test proves the function wrote the dotted text
    // back.
    for (const char* dotted : {"192.0.2.44", "10.0.0.1", "255.255.255.255", "0.0.0.0"}) {
        QString address = QStringLiteral("unchanged");
        EXPECT_TRUE(resolvehost(QString::fromLatin1(dotted), address));
        EXPECT_EQ(address, QString::fromLatin1(dotted));
    }
}

TEST(Resolvehost, TextsThatAreNoNameLeaveTheOutputAsItWas) {
    // A null string and a string holding an embedded NUL both fail, and the marker stays.
    for (const QString& name : {QString(), QString::fromLatin1("a\0b", 3)}) {
        QString address = QStringLiteral("unchanged");
        EXPECT_FALSE(resolvehost(name, address));
        EXPECT_EQ(address, QStringLiteral("unchanged"));
    }
}

// Names go through the resolver; inside a namespace it reads only the files
// the test puts there and asks 127.0.0.1, where nothing answers.
TEST(Resolvehost, NamesResolveToTheFirstIpv4Address) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        // The name's IPv6 entry comes first in the file, yet the expected result is the first IPv4
        // entry, so IPv6 results are skipped and file order is kept.
        ASSERT_TRUE(qv::test::overlayFile("/etc/hosts", "127.0.0.1 localhost\n"
                                                        "2001:db8::7 line1.qorvane.test\n"
                                                        "198.51.100.20 line1.qorvane.test\n"
                                                        "198.51.100.21 line1.qorvane.test\n"));
        ASSERT_TRUE(qv::test::overlayFile("/etc/resolv.conf",
                                          "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n"));
        ASSERT_TRUE(qv::test::overlayFile("/etc/nsswitch.conf", "hosts: files dns\n"));

        QString address = QStringLiteral("unchanged");
        EXPECT_TRUE(resolvehost(QStringLiteral("line1.qorvane.test"), address));
        EXPECT_EQ(address, QStringLiteral("198.51.100.20"));

        address = QStringLiteral("unchanged");
        EXPECT_FALSE(resolvehost(QStringLiteral("nowhere.invalid"), address));
        EXPECT_EQ(address, QStringLiteral("unchanged"));
    });
}

} // namespace
