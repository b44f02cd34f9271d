#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qv {

class IpHelper;

// The interface index used when a gateway's interface cannot be found.
inline constexpr quint32 kUnknownIfIndex = 65540;

// True once the IP helper can reach the system's tables.
bool LoadIpHelper(IpHelper& helper);

// The three tables as fixed-format text lines. Each clears lines and fills
// it; a null list does nothing.
void RouteTableLines(IpHelper& helper, QStringList* lines);
void ArpTableLines(IpHelper& helper, QStringList* lines);
void AdapterLines(IpHelper& helper, QStringList* lines);

// Four groups "%3d." with the last "." removed: always 15 characters.
QString IpAddrToText(quint32 address);
// Dotted text back to a value, first octet in the lowest byte. Never fails:
// a piece that is not a number resets what was accumulated to 0.
quint32 TextToIpAddr(const QString& text);
// Upper-case hexadecimal bytes joined by "-"; no bytes give
// "00-00-00-00-00-00".
QString MacToText(const QByteArray& address);

// Name tables; an index out of range gives the empty text.
QString routeTypeName(quint32 type);
QString routeProtocolName(quint32 protocol);
QString arpTypeName(quint32 type);
QString operStatusName(quint32 status);
QString interfaceTypeName(quint32 type);

// Reading the lines: every blank removed from a field before it is compared.
QString stripblanks(QString text);
// An index field: blanks removed, read as hexadecimal; kUnknownIfIndex when
// it does not convert.
quint32 indexFieldValue(const QString& field);
// The interface index of the ARP line whose address is address;
// kUnknownIfIndex when no line has it.
quint32 arpInterfaceIndex(const QStringList& arpLines, const QString& address);

// Whether text is one dotted IPv4 address usable as a host route's
// destination: four decimal octets, not 0.0.0.0 (a host route to 0.0.0.0
// would later make the delete remove the default route).
bool isHostAddress(const QString& text);
// The host addresses in a server list whose addresses are separated by ","
// or by blanks (as a DHCP-given list is); everything else is skipped.
QStringList hostAddresses(const QString& list);

} // namespace qv
