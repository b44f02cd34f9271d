/*
 * Tests the text helpers behind the IP helper dumps and the route, ARP and adapter dumps
 * themselves, fed from MemoryIpHelper. Addresses are quint32 values with the first octet in the
 * lowest byte, and the dumps print them as fifteen-character padded texts that stripblanks turns
 * back into dotted form. The Lines fixture starts every dump test with empty tables and a list
 * holding "stale", so each expectation also shows that a dump replaces the list instead of
 * appending to it.
 */
#include "routing/iphelperlines.h"
#include "routing/memoryiphelper.h"

#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::MemoryIpHelper;

namespace {

struct AddressCase {
    const char* text;
    quint32 value;
};

TEST(IpAddressText, TextToIpAddrTable) {
    const AddressCase cases[] = {
        {"192.168.1.1", 0x0101A8C0u},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFFu},
        {"10.0.0.1", 0x0100000Au},
        {"", 0},                  // nothing converts
        {"1.2.x.4", 0x04000000u}, // the bad piece resets, the last one stays on top
        {"10.0.0", 0},            // the missing fourth piece resets everything
        {"1.2.3.4.5", 0},         // the fourth piece is the rest, "4.5"
        {"8.8.8.8 8.8.4.4", 0},   // a blank-separated list is one unconvertible piece
        {"008.010.1.2", 0x02010A08u},
        {"300.0.0.1", 0x0100002Cu}, // octets are not range-checked; the high bits fall out
    };
    for (const AddressCase& c : cases)
        EXPECT_EQ(TextToIpAddr(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(IpAddressText, IpAddrToTextIsAlwaysFifteenCharacters) {
    // Each octet is right-aligned in three places, so four octets and three dots make fifteen
    // characters.
    EXPECT_EQ(IpAddrToText(0x0101A8C0u), QStringLiteral("192.168.  1.  1"));
    EXPECT_EQ(IpAddrToText(0), QStringLiteral("  0.  0.  0.  0"));
    for (const quint32 v : {0u, 0x0100000Au, 0xFFFFFFFFu, 0x0101A8C0u}) {
        EXPECT_EQ(IpAddrToText(v).size(), 15);
        EXPECT_EQ(TextToIpAddr(stripblanks(IpAddrToText(v))), v);
    }
    EXPECT_EQ(stripblanks(IpAddrToText(TextToIpAddr(QStringLiteral("10.0.0.1")))),
              QStringLiteral("10.0.0.1"));
}

TEST(IpAddressText, MacToText) {
    // Bytes print as upper-case hex pairs joined by '-'; an empty array prints six zero pairs,
    // while a short one prints only its own bytes.
    EXPECT_EQ(MacToText(QByteArray::fromHex("001a2b3c4d5e")), QStringLiteral("00-1A-2B-3C-4D-5E"));
    EXPECT_EQ(MacToText({}), QStringLiteral("00-00-00-00-00-00"));
    EXPECT_EQ(MacToText(QByteArray::fromHex("ff01")), QStringLiteral("FF-01"));
}

// Each table ends at its last name: routeTypeName at 4, routeProtocolName at 18, operStatusName at
// 7 and interfaceTypeName at 145, which also gives an empty text for 0; every interface type name
// fits in nine characters.
TEST(IpAddressText, NameTablesGiveEmptyOutOfRange) {
    EXPECT_EQ(routeTypeName(4), QStringLiteral("remote"));
    EXPECT_EQ(routeTypeName(5), QString());
    EXPECT_EQ(routeProtocolName(3), QStringLiteral("NETMGMT"));
    EXPECT_EQ(routeProtocolName(18), QStringLiteral("NOT_DOD"));
    EXPECT_EQ(routeProtocolName(19), QString());
    EXPECT_EQ(arpTypeName(4), QStringLiteral("Static"));
    EXPECT_EQ(operStatusName(7), QStringLiteral("IF_OPER_STATUS_LOWER_LAYER_DOWN"));
    EXPECT_EQ(operStatusName(8), QString());
    const std::pair<quint32, const char*> types[] = {
        {1, "Other"},      {6, "Ethernet"}, {23, "PPP"},       {24, "Loopback"}, {28, "SLIP"},
        {71, "IEEE80211"}, {131, "Tunnel"}, {144, "IEEE1394"}, {0, ""},          {146, ""}};
    for (const auto& [type, name] : types)
        EXPECT_EQ(interfaceTypeName(type), QString::fromLatin1(name)) << type;
    for (quint32 t = 1; t <= 145; ++t) {
        EXPECT_FALSE(interfaceTypeName(t).isEmpty()) << t;
        EXPECT_LE(interfaceTypeName(t).size(), 9) << t;
    }
}

TEST(IpAddressText, HostAddressesSplitOnCommasAndBlanks) {
    EXPECT_EQ(hostAddresses(QStringLiteral("8.8.8.8,8.8.4.4")),
              (QStringList{QStringLiteral("8.8.8.8"), QStringLiteral("8.8.4.4")}));
    EXPECT_EQ(hostAddresses(QStringLiteral("192.168.5.53 192.168.5.54")),
              (QStringList{QStringLiteral("192.168.5.53"), QStringLiteral("192.168.5.54")}));
    EXPECT_EQ(hostAddresses(QStringLiteral(" 1.1.1.1 , dhcp,0.0.0.0,256.1.1.1,9.9.9.9")),
              (QStringList{QStringLiteral("1.1.1.1"), QStringLiteral("9.9.9.9")}));
}

class Lines : public ::testing::Test {
protected:
    MemoryIpHelper helper;
    QStringList lines{QStringLiteral("stale")};
};

TEST_F(Lines, RouteTable) {
    helper.routes = {
        MemoryIpHelper::route("192.168.1.0", "255.255.255.0", "192.168.1.5", 0x0B, 3, 2, 10),
        MemoryIpHelper::route("0.0.0.0", "0.0.0.0", "192.168.1.1", 0x0B, 4, 3, 20),
        MemoryIpHelper::route("10.0.0.0", "255.0.0.0", "192.168.1.1", 0x10004, 7, 40, 5),
    };
    RouteTableLines(helper, &lines);
    EXPECT_EQ(lines, (QStringList{
                         "  0.  0.  0.  0|  0.  0.  0.  0|192.168.  1.  1|0000000B| remote|   "
                         "00000|    NETMGMT|        20",
                         " 10.  0.  0.  0|255.  0.  0.  0|192.168.  1.  1|00010004|       |   "
                         "00000|           |        05",
                         "192.168.  1.  0|255.255.255.  0|192.168.  1.  5|0000000B|  local|   "
                         "00000|      LOCAL|        10",
                     }));
}

TEST_F(Lines, EmptyTablesAndFailures) {
    RouteTableLines(helper, &lines);
    EXPECT_EQ(lines, QStringList{"no entries."});
    ArpTableLines(helper, &lines);
    EXPECT_EQ(lines, QStringList{" ARP-cache empty."});
    AdapterLines(helper, &lines);
    EXPECT_EQ(lines, QStringList{"no entries."});

    // One error code feeds all three tables, so the loop can check every dump against the same
    // errorMessage.
    helper.tableError = helper.netError = helper.adaptorError = 5;
    for (auto dump : {&RouteTableLines, &ArpTableLines, &AdapterLines}) {
        lines = QStringList{QStringLiteral("stale")};
        dump(helper, &lines);
        EXPECT_EQ(lines, QStringList{helper.errorMessage});
    }

    // A helper that cannot load wins over the table errors still set: the route and ARP dumps
    // leave the list empty, while the adapter dump gives loadError.
    helper.loadable = false;
    RouteTableLines(helper, &lines);
    EXPECT_TRUE(lines.isEmpty());
    lines << QStringLiteral("stale");
    ArpTableLines(helper, &lines);
    EXPECT_TRUE(lines.isEmpty());
    AdapterLines(helper, &lines);
    EXPECT_EQ(lines, QStringList{helper.loadError()});

    // Nothing is checked here; the call only has to return.
    RouteTableLines(helper, nullptr); // a null list is left alone
}

TEST_F(Lines, ArpCache) {
    // Type 3 names Dynamic and 9 has no name; the second row's empty MAC prints as zeros, and each
    // index prints as right-aligned hex without leading zeros.
    helper.arp = {{0x0B, QByteArray::fromHex("001a2b3c4d5e"), TextToIpAddr("192.168.1.1"), 3},
                  {0x2A, {}, TextToIpAddr("10.0.0.1"), 9}};
    ArpTableLines(helper, &lines);
    EXPECT_EQ(lines, (QStringList{"       B | 00-1A-2B-3C-4D-5E |  192.168.  1.  1|    Dynamic",
                                  "      2A | 00-00-00-00-00-00 |   10.  0.  0.  1|           "}));
    // arpInterfaceIndex takes a plain dotted address although the lines hold the padded form; an
    // address in no line gives kUnknownIfIndex.
    EXPECT_EQ(arpInterfaceIndex(lines, QStringLiteral("192.168.1.1")), 0x0Bu);
    EXPECT_EQ(arpInterfaceIndex(lines, QStringLiteral("10.0.0.1")), 0x2Au);
    EXPECT_EQ(arpInterfaceIndex(lines, QStringLiteral("10.0.0.2")), kUnknownIfIndex);
}

TEST_F(Lines, IndexFields) {
    // Blank-padded and zero-padded hex both read as 11; a blank field or text that is not hex
    // gives kUnknownIfIndex.
    EXPECT_EQ(indexFieldValue(QStringLiteral("       B ")), 11u);
    EXPECT_EQ(indexFieldValue(QStringLiteral("0000000B")), 11u);
    EXPECT_EQ(indexFieldValue(QStringLiteral("   ")), kUnknownIfIndex);
    EXPECT_EQ(indexFieldValue(QStringLiteral("no entries.")), kUnknownIfIndex);
}

TEST_F(Lines, Adapters) {
    TAdaptorInfo eth;
    // Blanks around names and descriptions are trimmed in the header line.
    eth.AdapterName = QStringLiteral(" eth0 ");
    eth.Description = QStringLiteral("Intel PRO/1000 ");
    eth.MacAddress = QStringLiteral("00-1A-2B-3C-4D-5E");
    eth.Index = 0x0B;
    eth.aType = 6;
    eth.DHCPEnabled = 1;
    eth.IPAddressList = QStringList{"192.168.1.5", "192.168.1.6"};
    eth.IPMaskList = QStringList{"255.255.255.0", "255.255.255.0"};
    eth.GatewayList = QStringList{"192.168.1.1"};
    eth.DHCPServer = QStringList{"192.168.1.1"};
    eth.DNSServerList = QStringList{"192.168.1.53"};
    TAdaptorInfo odd;
    odd.AdapterName = QStringLiteral("ib0");
    odd.Description = QStringLiteral("ib0");
    odd.MacAddress = QStringLiteral("00-00-00-00-00-00");
    odd.Index = 0x10;
    odd.aType = 199; // beyond the table: an empty name, not a failure
    odd.GatewayList = QStringList{"0.0.0.0"};
    TAdaptorInfo piped; // Linux allows '|' in a name
    piped.AdapterName = QStringLiteral("ppp|0");
    piped.Description = QStringLiteral("a|b");
    piped.MacAddress = QStringLiteral("00-00-00-00-00-00");
    piped.Index = 0x11;
    helper.adapters = {eth, odd, piped};

    // Each adapter gives a name|description| header, a fields line, an address line only when it
    // has addresses, and a "  " line closing the block; '|' inside a name or description prints as
    // '?'.
    AdapterLines(helper, &lines);
    EXPECT_EQ(lines,
              (QStringList{
                  "eth0|Intel PRO/1000|",
                  "0000000B|Ethernet|00-1A-2B-3C-4D-5E| 1|     192.168.1.1|     192.168.1.1|       "
                  "         |    192.168.1.53|IF_OPER_STATUS_NONE           ",
                  "2 IP Addresse(s): 192.168.1.5/255.255.255.0 | 192.168.1.6/255.255.255.0 | ",
                  "  ",
                  "ib0|ib0|",
                  "00000010|      |00-00-00-00-00-00| 0|         0.0.0.0|                |       "
                  "         |                |IF_OPER_STATUS_NONE           ",
                  "  ",
                  "ppp?0|a?b|",
                  "00000011|      |00-00-00-00-00-00| 0|                |                |       "
                  "         |                |IF_OPER_STATUS_NONE           ",
                  "  ",
              }));
}

} // namespace
