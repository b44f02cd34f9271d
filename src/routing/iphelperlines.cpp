/*
 * Renders the IpHelper's routing table, ARP cache and adapter list as fixed-width text lines with
 * '|' between fields, and parses pieces of those lines back. Readers elsewhere cut the lines at
 * '|' and strip the blank padding, so they depend on the column order used here. Addresses travel
 * as 32-bit values with the first octet in the lowest byte; IpAddrToText pads each octet to three
 * characters, and TextToIpAddr accepts that padding back. A table error becomes a single message
 * line in place of rows.
 */
#include "routing/iphelperlines.h"

#include "core/strings.h"
#include "routing/iphelper.h"

#include <QRegularExpression>
#include <array>

namespace qv {

namespace {

// Name tables indexed by the numeric code. Index 0 is the empty text, which nameAt also gives for
// any code past the end.
const std::array<const char*, 5> kRouteTypes{"", "other", "invalid", "local", "remote"};

const std::array<const char*, 19> kRouteProtocols{
    "",      "OTHER", "LOCAL", "NETMGMT", "ICMP", "EGP",   "GGP",       "HELO",   "RIP",    "IS_IS",
    "ES_IS", "CISCO", "BBN",   "OSPF",    "BGP",  "BOOTP", "AUTO_STAT", "STATIC", "NOT_DOD"};

const std::array<const char*, 5> kArpTypes{"", "Other", "Invalid", "Dynamic", "Static"};

const std::array<const char*, 8> kOperStatus{
    "IF_OPER_STATUS_NONE",        "IF_OPER_STATUS_UP",
    "IF_OPER_STATUS_DOWN",        "IF_OPER_STATUS_TESTING",
    "IF_OPER_STATUS_UNKNOWN",     "IF_OPER_STATUS_DORMANT",
    "IF_OPER_STATUS_NOT_PRESENT", "IF_OPER_STATUS_LOWER_LAYER_DOWN"};

// Short names of the IANA interface types 1 to 145, at most 9 characters.
const std::array<const char*, 146> kInterfaceTypes{
    "",          "Other",     "Reg1822",   "HDH1822",   "DDN-X25",   "RFC877X25", "Ethernet",
    "ISO88023",  "TokenBus",  "TokenRing", "ISO88026",  "StarLan",   "Proteon10", "Proteon80",
    "HyperChan", "FDDI",      "LAPB",      "SDLC",      "DS1",       "E1",        "BasicISDN",
    "PrimISDN",  "PropP2P",   "PPP",       "Loopback",  "EON",       "Eth3Mbit",  "NSIP",
    "SLIP",      "Ultra",     "DS3",       "SIP",       "FrRelay",   "RS232",     "Para",
    "ARCNet",    "ARCNetPls", "ATM",       "MIOX25",    "SONET",     "X25PLE",    "ISO88022",
    "LocalTalk", "SMDSDxi",   "FrRlySvc",  "V35",       "HSSI",      "HIPPI",     "Modem",
    "AAL5",      "SONETPath", "SONETVT",   "SMDSIcip",  "PropVirt",  "PropMux",   "IEEE80212",
    "FibreChan", "HIPPIIf",   "FrRlyICon", "AFLane3",   "AFLane5",   "CCTEmul",   "FastEther",
    "ISDN",      "V11",       "V36",       "G703-64k",  "G703-2mb",  "QLLC",      "FastEthFX",
    "Channel",   "IEEE80211", "IBM370Par", "ESCON",     "DLSw",      "ISDNS",     "ISDNU",
    "LAPD",      "IPSwitch",  "RSRB",      "ATMLogic",  "DS0",       "DS0Bundle", "BSC",
    "Async",     "CNR",       "ISO88025D", "EPLRS",     "ARAP",      "PropCnls",  "HostPad",
    "TermPad",   "FrRlyMPI",  "X213",      "ADSL",      "RADSL",     "SDSL",      "VDSL",
    "ISO88025C", "Myrinet",   "VoiceEM",   "VoiceFXO",  "VoiceFXS",  "VoiceEnc",  "VoIP",
    "ATMDxi",    "ATMFuni",   "ATMIma",    "PPPMulti",  "IPoCDLC",   "IPoCLAW",   "Stack2Stk",
    "VirtualIP", "MPC",       "IPoATM",    "ISO88025F", "TDLC",      "GigaEther", "HDLC",
    "LAPF",      "V37",       "X25MLP",    "X25Hunt",   "TrnspHDLC", "Interleav", "Fast",
    "IP",        "DocsMac",   "DocsDown",  "DocsUp",    "A12MPP",    "Tunnel",    "Coffee",
    "CES",       "ATMSubIf",  "L2VLAN",    "L3IPVLAN",  "L3IPXVLAN", "PowerLine", "MediaMail",
    "DTM",       "DCN",       "IPForward", "MSDSL",     "IEEE1394",  "IF-GSN"};

// An out-of-range index gives the empty text instead of reading past the table.
template <std::size_t N> QString nameAt(const std::array<const char*, N>& table, quint32 index) {
    return index < N ? QString::fromLatin1(table[index]) : QString();
}

QByteArray latin(const QString& text) {
    return text.toUtf8();
}

// The ordinary decimal integer conversion: leading blanks, an optional sign,
// digits and nothing after them, within 32 bits.
bool decimal(const QString& text, qint32& value) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    // A text of blanks only, a bare sign, or nothing at all fails.
    if (i >= text.size())
        return false;
    qint64 result = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        result = result * 10 + (c - u'0');
        // Stops once the value passes 2147483648, the largest magnitude a negative value may
        // reach, so the 64-bit sum cannot overflow on long digit runs; the check below rejects
        // 2147483648 itself when it is positive.
        if (result > qint64(0x80000000))
            return false;
    }
    if (negative)
        result = -result;
    if (result > 0x7fffffff || result < -qint64(0x80000000))
        return false;
    value = qint32(result);
    return true;
}

QString routeLine(const IpForwardRow& row) {
    // Codes past the name tables fall back to 0, whose name is empty.
    const quint32 type = row.type > 4 ? 0 : row.type;
    const quint32 protocol = row.protocol > 18 ? 0 : row.protocol;
    // Columns are destination, mask, next hop, interface index as 8 hex digits, type, next-hop AS,
    // protocol and first metric; defaultGateway reads field 2.
    return QString::asprintf("%15s|%15s|%15s|%08X|%7s|   %05u|    %7s|        %02u",
                             latin(IpAddrToText(row.destination)).constData(),
                             latin(IpAddrToText(row.mask)).constData(),
                             latin(IpAddrToText(row.nextHop)).constData(), row.ifIndex,
                             latin(routeTypeName(type)).constData(), row.nextHopAs,
                             latin(routeProtocolName(protocol)).constData(), row.metric1);
}

} // namespace

bool LoadIpHelper(IpHelper& helper) {
    return helper.load();
}

QString IpAddrToText(quint32 address) {
    // Low byte first: 0x0100000A prints as " 10.  0.  0.  1".
    return QString::asprintf("%3u.%3u.%3u.%3u", address & 0xff, (address >> 8) & 0xff,
                             (address >> 16) & 0xff, (address >> 24) & 0xff);
}

quint32 TextToIpAddr(const QString& text) {
    quint32 value = 0;
    QString rest = text;
    for (int n = 0; n < 4; ++n) {
        QString piece;
        const qsizetype dot = rest.indexOf(u'.');
        if (n < 3 && dot >= 0) {
            piece = rest.left(dot);
            rest = rest.mid(dot + 1);
        } else {
            piece = rest;
            rest.clear();
        }
        qint32 number = 0;
        // A piece that fails to parse zeroes what was gathered so far, and later pieces still
        // shift in.
        if (decimal(piece, number))
            value = (value >> 8) | (quint32(number) << 24);
        else
            value = 0;
    }
    return value;
}

QString MacToText(const QByteArray& address) {
    // An empty address prints as six zero bytes; otherwise each byte becomes two upper-case hex
    // digits, joined by '-'.
    if (address.isEmpty())
        return QStringLiteral("00-00-00-00-00-00");
    QStringList bytes;
    for (const char b : address)
        bytes << QString::asprintf("%02X", unsigned(static_cast<unsigned char>(b)));
    return bytes.join(u'-');
}

QString routeTypeName(quint32 type) {
    return nameAt(kRouteTypes, type);
}
QString routeProtocolName(quint32 protocol) {
    return nameAt(kRouteProtocols, protocol);
}
QString arpTypeName(quint32 type) {
    return nameAt(kArpTypes, type);
}
QString operStatusName(quint32 status) {
    return nameAt(kOperStatus, status);
}
QString interfaceTypeName(quint32 type) {
    return nameAt(kInterfaceTypes, type);
}

void RouteTableLines(IpHelper& helper, QStringList* lines) {
    if (lines == nullptr)
        return;
    lines->clear();
    // A failed load leaves the list empty, unlike AdapterLines, which returns the load error as
    // its only line.
    if (!helper.load())
        return;
    const IpHelper::ForwardTable table = helper.forwardTable();
    // A table error and an empty table each become one text line that readers get instead of rows.
    if (table.error != 0) {
        lines->append(table.message);
        return;
    }
    if (table.rows.isEmpty()) {
        lines->append(QStringLiteral("no entries."));
        return;
    }
    for (const IpForwardRow& row : table.rows)
        lines->append(routeLine(row));
}

void ArpTableLines(IpHelper& helper, QStringList* lines) {
    if (lines == nullptr)
        return;
    lines->clear();
    if (!helper.load())
        return;
    const IpHelper::NetTable table = helper.netTable();
    if (table.error != 0) {
        lines->append(table.message);
        return;
    }
    if (table.rows.isEmpty()) {
        lines->append(QStringLiteral(" ARP-cache empty."));
        return;
    }
    for (const IpNetRow& row : table.rows) {
        // Columns are interface index in hex, hardware address, IP address and type name;
        // arpInterfaceIndex reads fields 0 and 2.
        lines->append(QString::asprintf(
            "%8X | %12s | %16s| %10s", row.ifIndex, latin(MacToText(row.physAddr)).constData(),
            latin(IpAddrToText(row.addr)).constData(), latin(arpTypeName(row.type)).constData()));
    }
}

void AdapterLines(IpHelper& helper, QStringList* lines) {
    if (lines == nullptr)
        return;
    lines->clear();
    if (!helper.load()) {
        lines->append(helper.loadError());
        return;
    }
    const IpHelper::Adaptors adaptors = helper.adaptors();
    if (adaptors.error != 0) {
        lines->append(adaptors.message);
        return;
    }
    if (adaptors.rows.isEmpty()) {
        lines->append(QStringLiteral("no entries."));
        return;
    }
    // The readers cut this line at '|': a name (Linux allows '|' in one) or
    // a description carrying it would hand its tail to the next field, and
    // the DNS switch would act on part of a name. There '|' reads as '?'.
    const auto field = [](QString text) { return text.replace(u'|', u'?'); };
    // Each adapter gives a name line, then a detail line, then an address line only when it has
    // addresses, then a blank line; DnsSwitch and gatewayAdapterLine count lines by this layout.
    for (const TAdaptorInfo& a : adaptors.rows) {
        lines->append(field(a.AdapterName.trimmed()) + u'|' + field(a.Description.trimmed()) +
                      u'|' + field(a.FriendlyName));
        // Detail columns are index, type, hardware address (field 2), DHCP flag, first gateway
        // (field 4), DHCP server, WINS server, DNS server and operational status; a missing list
        // entry prints empty.
        lines->append(QString::asprintf(
            "%08X|%-6s|%16s|%2d|%16s|%16s|%16s|%16s|%-30s", a.Index,
            latin(interfaceTypeName(a.aType)).constData(), latin(a.MacAddress).constData(),
            a.DHCPEnabled, latin(a.GatewayList.value(0)).constData(),
            latin(a.DHCPServer.value(0)).constData(), latin(a.PrimWINSServer.value(0)).constData(),
            latin(a.DNSServerList.value(0)).constData(),
            latin(operStatusName(a.OperStatus)).constData()));
        if (a.IPAddressTot() > 0) {
            QString line = QString::number(a.IPAddressTot()) + QStringLiteral(" IP Addresse(s): ");
            for (int i = 0; i < a.IPAddressTot(); ++i)
                line += a.IPAddressList[i] + u'/' + a.IPMaskList.value(i) + QStringLiteral(" | ");
            lines->append(line);
        }
        lines->append(QStringLiteral("  "));
    }
}

QString stripblanks(QString text) {
    return text.remove(u' ');
}

quint32 indexFieldValue(const QString& field) {
    const QString hex = stripblanks(field);
    // More than 8 hex digits cannot be a 32-bit index; that, like empty or non-hex text, gives
    // kUnknownIfIndex.
    if (hex.isEmpty() || hex.size() > 8)
        return kUnknownIfIndex;
    bool ok = false;
    const quint32 value = hex.toUInt(&ok, 16);
    return ok ? value : kUnknownIfIndex;
}

quint32 arpInterfaceIndex(const QStringList& arpLines, const QString& address) {
    Fields5 fields;
    for (const QString& line : arpLines) {
        strings(line).split5(fields, QStringLiteral("|"));
        // address must be compact dotted text, because the padding of the rendered field is
        // stripped before comparing; the first matching line wins.
        if (stripblanks(fields[2]) == address)
            return indexFieldValue(fields[0]);
    }
    return kUnknownIfIndex;
}

bool isHostAddress(const QString& text) {
    static const QRegularExpression dotted(
        QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch m = dotted.match(text);
    if (!m.hasMatch())
        return false;
    int sum = 0;
    for (int i = 1; i <= 4; ++i) {
        const int octet = m.captured(i).toInt();
        if (octet > 255)
            return false;
        sum += octet;
    }
    return sum != 0;
}

QStringList hostAddresses(const QString& list) {
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    QStringList result;
    for (const QString& piece : list.split(separators, Qt::SkipEmptyParts)) {
        if (isHostAddress(piece))
            result << piece;
    }
    return result;
}

} // namespace qv
