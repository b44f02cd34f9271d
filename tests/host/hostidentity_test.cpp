/*
 * Tests HostIdentity's static helpers. osName reads the PRETTY_NAME value from an os-release style
 * file and appends " (64)" or " (32)"; is64BitMachine classifies machine names; computerName and
 * userSidText are checked against the running host. The gateway lookups take route lines and
 * adapter lines as pipe-separated text: defaultGateway reads the gateway from the first route
 * line, gatewayAdapterLine finds the adapter line carrying that gateway, and gatewayMacAddress
 * returns that adapter's hardware address.
 */
#include "host/hostidentity.h"
#include "support/qtprinters.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;

namespace {

// Each case overwrites the same file (Truncate). The cases cover double quotes, single quotes, no
// quotes and backslash-escaped quotes; a file without PRETTY_NAME gives an empty name that still
// gets its suffix.
TEST(HostIdentity, OsNameFromPrettyName) {
    QTemporaryDir dir;
    const struct {
        const char* content;
        bool is64;
        const char* name;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", true,
         "Debian GNU/Linux 12 (bookworm) (64)"},
        {"PRETTY_NAME='Fedora Linux 40 (Workstation Edition)'\n", false,
         "Fedora Linux 40 (Workstation Edition) (32)"},
        {"PRETTY_NAME=Alpine\n", true, "Alpine (64)"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", true, "Say \"hi\" (64)"},
        {"NAME=Nothing\n", true, " (64)"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath("os-release");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        EXPECT_EQ(HostIdentity::osName(path, c.is64), QString::fromUtf8(c.name)) << c.content;
    }
    // A file that cannot be read also gives an empty name plus the suffix.
    EXPECT_EQ(HostIdentity::osName(dir.filePath("missing"), false), QStringLiteral(" (32)"));
    // The no-argument form reads the machine's own file, so only the suffix can be checked.
    EXPECT_TRUE(HostIdentity::osName().endsWith(QLatin1String(" (64)")) ||
                HostIdentity::osName().endsWith(QLatin1String(" (32)")));
}

// "s390x" counts as 64-bit but "s390" does not, and an empty machine name is not 64-bit.
TEST(HostIdentity, SixtyFourBitMachines) {
    for (const char* machine : {"x86_64", "aarch64", "ppc64le", "s390x", "riscv64"})
        EXPECT_TRUE(HostIdentity::is64BitMachine(QString::fromLatin1(machine))) << machine;
    for (const char* machine : {"i686", "i386", "armv7l", "ppc", "s390", ""})
        EXPECT_FALSE(HostIdentity::is64BitMachine(QString::fromLatin1(machine))) << machine;
    if (sizeof(void*) == 8) // a 64-bit process needs a 64-bit kernel
        EXPECT_TRUE(HostIdentity::is64Bit());
}

TEST(HostIdentity, ComputerNameAndUser) {
    const QString name = HostIdentity::computerName();
    // The name is cut to at most 15 characters and is always a leading part of the host name.
    EXPECT_LE(name.size(), 15);
    EXPECT_TRUE(QSysInfo::machineHostName().startsWith(name));
    EXPECT_EQ(HostIdentity::userSidText(), QStringLiteral("S-1-22-1-%1").arg(getuid()));
}

// Two adapters, each written as four lines: name and description, a fields line (index, type,
// hardware address, a number, gateway, blank columns, DNS server, status), an address line and a
// blank line. eth0's fields line is at list index 1 and carries gateway 192.168.5.1.
const QStringList kAdapters{
    "eth0|Intel PRO/1000|",
    "00000003|Ethernet|00-1A-2B-3C-4D-5E| 1|     192.168.5.1|                |                |"
    "    192.168.5.53|IF_OPER_STATUS_NONE           ",
    "1 IP Addresse(s): 192.168.5.2/255.255.255.0 | ",
    "  ",
    "tun7|tun|",
    "00000009|Tunnel|00-00-00-00-00-00| 0|         0.0.0.0|                |                |"
    "                |IF_OPER_STATUS_NONE           ",
    "1 IP Addresse(s): 10.8.0.12/255.255.255.255 | ",
    "  ",
};

TEST(HostIdentity, HardwareAddressOfTheGatewayAdapter) {
    const struct {
        QStringList routes;
        const char* gateway;
        const char* mac;
    } cases[] = {
        {{"  0.  0.  0.  0|  0.  0.  0.  0|192.168.  5.  1|00000003| remote|   00000|    "
          "NETMGMT|        20",
          "192.168.  5.  0|255.255.255.  0|192.168.  5.  2|00000003|  local|   00000|      "
          "LOCAL|        00"},
         "192.168.5.1",
         "00-1A-2B-3C-4D-5E"},
        // No default route: the first line is an on-link route.
        {{"192.168.  5.  0|255.255.255.  0|192.168.  5.  2|00000003|  local|   00000|      "
          "LOCAL|        00"},
         "192.168.5.2",
         ""},
        // Nothing that is a gateway never matches the adapters without one.
        {{" 10.  0.  0.  0|255.  0.  0.  0|  0.  0.  0.  0|00000000|invalid|   00000|      "
          "OTHER|        00"},
         "0.0.0.0",
         ""},
        {{"no entries."}, "", ""},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HostIdentity::defaultGateway(c.routes), QString::fromLatin1(c.gateway))
            << c.routes.value(0).toStdString();
        EXPECT_EQ(HostIdentity::gatewayMacAddress(c.routes, kAdapters), QString::fromLatin1(c.mac))
            << c.routes.value(0).toStdString();
    }
    // The result is the list index of the matching fields line, and -1 when no line matches.
    EXPECT_EQ(HostIdentity::gatewayAdapterLine(kAdapters, "192.168.5.1"), 1);
    EXPECT_EQ(HostIdentity::gatewayAdapterLine({"no entries."}, "192.168.5.1"), -1);
}

} // namespace
