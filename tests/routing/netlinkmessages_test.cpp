/*
 * Checks that NetlinkIpHelper turns raw rtnetlink bytes into rows: a route message into one
 * IpForwardRow, a neighbour message into one IpNetRow, and anything that is not exactly one whole
 * route message into no rows. Message builds each message by hand. Attributes are appended with
 * their 4-byte header and padding, then bytes() puts the 16-byte netlink header in front, with a
 * length that counts the body and the attributes together. All multi-byte fields are written
 * little-endian.
 */
#include "routing/iphelperlines.h"
#include "routing/netlinkiphelper.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

using namespace qv;

namespace {

// An rtnetlink message written byte by byte here, as the kernel sends it.
class Message {
public:
    Message(quint16 type, QByteArray body) : type_(type), body_(std::move(body)) {}

    // The attribute length counts the 4-byte header plus the payload but not the padding. A 6-byte
    // MAC gives length 10, then two zero bytes pad it to 12.
    Message& attribute(quint16 kind, const QByteArray& payload) {
        QByteArray a(4, '\0');
        qToLittleEndian<quint16>(quint16(4 + payload.size()), a.data());
        qToLittleEndian<quint16>(kind, a.data() + 2);
        a += payload;
        while (a.size() % 4)
            a += '\0';
        attributes_ += a;
        return *this;
    }
    Message& u32(quint16 kind, quint32 value) {
        QByteArray v(4, '\0');
        qToLittleEndian<quint32>(value, v.data());
        return attribute(kind, v);
    }
    Message& address(quint16 kind, std::initializer_list<int> octets) {
        QByteArray v;
        for (int o : octets)
            v += char(o);
        return attribute(kind, v);
    }

    // Only the length and type of the 16-byte header are set; flags, sequence and port stay zero.
    // In the route test, a 12-byte body plus five 8-byte attributes gives a length of 16 + 52 =
    // 68.
    QByteArray bytes() const {
        QByteArray m(16, '\0');
        const QByteArray rest = body_ + attributes_;
        qToLittleEndian<quint32>(quint32(16 + rest.size()), m.data());
        qToLittleEndian<quint16>(type_, m.data() + 4);
        return m + rest;
    }

private:
    quint16 type_;
    QByteArray body_;
    QByteArray attributes_;
};

// Lays out the 12-byte rtmsg body: family, destination prefix length, then table, protocol, scope
// and type at offsets 4 to 7. Source length, tos and flags stay zero.
QByteArray rtmsg(int prefix, int protocol, int type) {
    QByteArray b(12, '\0');
    b[0] = char(AF_INET);
    b[1] = char(prefix);
    b[4] = char(RT_TABLE_MAIN);
    b[5] = char(protocol);
    b[6] = char(RT_SCOPE_UNIVERSE);
    b[7] = char(type);
    return b;
}

TEST(NetlinkMessages, ARouteViaAGatewayIsOneRemoteRow) {
    const QByteArray message = Message(RTM_NEWROUTE, rtmsg(16, RTPROT_STATIC, RTN_UNICAST))
                                   .u32(RTA_TABLE, RT_TABLE_MAIN)
                                   .address(RTA_DST, {10, 201, 0, 0})
                                   .address(RTA_GATEWAY, {192, 168, 5, 2})
                                   .u32(RTA_OIF, 3)
                                   .u32(RTA_PRIORITY, 100)
                                   .bytes();
    const QList<IpForwardRow> rows = NetlinkIpHelper::routeRows(message);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].destination, TextToIpAddr("10.201.0.0"));
    // The prefix length 16 given to rtmsg becomes the mask: sixteen leading one bits, 255.255.0.0.
    EXPECT_EQ(rows[0].mask, TextToIpAddr("255.255.0.0"));
    EXPECT_EQ(rows[0].nextHop, TextToIpAddr("192.168.5.2"));
    EXPECT_EQ(rows[0].ifIndex, 3u);
    EXPECT_EQ(rows[0].type, 4u);
    EXPECT_EQ(rows[0].protocol, 3u); // static: NETMGMT
    EXPECT_EQ(rows[0].metric1, 100u);
    // The row keeps the kernel's own protocol value next to the translated one.
    EXPECT_EQ(rows[0].kernel.protocol, quint32(RTPROT_STATIC));
}

TEST(NetlinkMessages, ANeighbourIsOneArpRow) {
    // The ndmsg body: family at offset 0, interface index as a 32-bit value at 4, neighbour state
    // at 8.
    QByteArray ndmsg(12, '\0');
    ndmsg[0] = char(AF_INET);
    qToLittleEndian<qint32>(2, ndmsg.data() + 4);
    qToLittleEndian<quint16>(NUD_PERMANENT, ndmsg.data() + 8);
    const QByteArray message = Message(RTM_NEWNEIGH, ndmsg)
                                   .address(NDA_DST, {192, 168, 5, 1})
                                   .address(NDA_LLADDR, {0, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e})
                                   .bytes();
    const QList<IpNetRow> rows = NetlinkIpHelper::netRows(message);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].ifIndex, 2u);
    EXPECT_EQ(rows[0].addr, TextToIpAddr("192.168.5.1"));
    // The six NDA_LLADDR bytes come back as the physical address, printed upper-case and
    // dash-separated.
    EXPECT_EQ(MacToText(rows[0].physAddr), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(rows[0].type, 4u); // static
}

TEST(NetlinkMessages, BytesThatAreNotOneWholeMessageGiveNoRows) {
    const QByteArray message = Message(RTM_NEWROUTE, rtmsg(16, RTPROT_STATIC, RTN_UNICAST))
                                   .address(RTA_DST, {10, 201, 0, 0})
                                   .bytes();
    // Each case differs from one valid route message in a single way. The first 10 bytes are fewer
    // than a 16-byte header. chopped(4) leaves a header that claims 4 more bytes than are present.
    // The trailing case has 4 bytes beyond the stated length. The last case has the wrong message
    // type. The name is streamed into the failure so it shows which case failed.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"header cut short", message.left(10)},
        {"body cut short", message.chopped(4)},
        {"trailing bytes", message + QByteArray(4, '\0')},
        {"a link message read as a route", Message(RTM_NEWLINK, QByteArray(16, '\0')).bytes()},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(NetlinkIpHelper::routeRows(c.bytes).isEmpty()) << c.name;
}

} // namespace
