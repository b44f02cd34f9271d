#include "helper/helperarguments.h"

#include "routing/iphelperlines.h"

#include <QRegularExpression>
#include <QtEndian>

#include <linux/rtnetlink.h>
#include <net/if.h>

namespace qv {

namespace {

// Dotted decimal without the table's padding, for messages.
QString dotted(quint32 address) {
    return IpAddrToText(address).remove(QLatin1Char(' '));
}

// A caller's text quoted in a message and a log line: control characters
// shown as escapes, so that it cannot start a line of its own.
QString shown(const QString& text) {
    QString out;
    for (QChar c : text.left(40))
        out += c.unicode() < 0x20 || c.unicode() == 0x7f
                   ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                   : QString(c);
    return out;
}

} // namespace

bool HelperArguments::isContiguousMask(quint32 mask) {
    // The first octet is in the lowest byte; in host order a contiguous mask
    // is ones followed by zeros, so its complement is 2^k - 1.
    const quint32 inverse = ~qbswap(mask);
    return (inverse & (inverse + 1)) == 0;
}

bool HelperArguments::isIpv4Address(QStringView text) {
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (QStringView part : parts) {
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == u'0'))
            return false;
        int value = 0;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255)
            return false;
    }
    return true;
}

QString HelperArguments::routeRefusal(const IpForwardRow& row) {
    if (!isContiguousMask(row.mask))
        return QStringLiteral("the mask %1 is not contiguous").arg(dotted(row.mask));
    if ((row.destination & ~row.mask) != 0)
        return QStringLiteral("the destination %1 has bits outside the mask %2")
            .arg(dotted(row.destination), dotted(row.mask));
    // No index lets the kernel find the interface from the next hop.
    if (row.ifIndex != 0 && row.ifIndex != kUnknownIfIndex) {
        char name[IF_NAMESIZE] = {};
        if (row.ifIndex > 0x7fffffffu || if_indextoname(row.ifIndex, name) == nullptr)
            return QStringLiteral("no interface has the index %1").arg(row.ifIndex);
    }
    if (row.kernel.table != 0 && row.kernel.table != RT_TABLE_MAIN)
        return QStringLiteral("only the main table may change, not table %1").arg(row.kernel.table);
    if (row.kernel.protocol > 255)
        return QStringLiteral("the kernel protocol %1 is out of range").arg(row.kernel.protocol);
    if (row.type > 4)
        return QStringLiteral("the route type %1 is out of range").arg(row.type);
    if (row.protocol > 255)
        return QStringLiteral("the protocol %1 is out of range").arg(row.protocol);
    return {};
}

QString HelperArguments::adapterRefusal(const QString& adapter) {
    // What the kernel takes as an interface name, less the characters that
    // mean something to a shell or a configuration file.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.:@-]{1,15}$"));
    if (!pattern.match(adapter).hasMatch() || adapter == QLatin1String(".") ||
        adapter == QLatin1String(".."))
        return QStringLiteral("\"%1\" is not an interface name").arg(shown(adapter));
    if (if_nametoindex(adapter.toLatin1().constData()) == 0)
        return QStringLiteral("there is no interface %1").arg(shown(adapter));
    return {};
}

QString HelperArguments::nameServerRefusal(const QString& value) {
    if (value.size() > 1024)
        return QStringLiteral("the name server list is too long");
    // A line break or any other character would end up in the resolver's
    // configuration as text of its own.
    for (QChar c : value) {
        if (!(c >= u'0' && c <= u'9') && c != u'.' && c != u',' && c != u' ' && c != u'\t')
            return QStringLiteral("the name server list holds the character U+%1")
                .arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    static const QRegularExpression separators(QStringLiteral("[ \\t,]+"));
    for (const QString& part : value.split(separators, Qt::SkipEmptyParts)) {
        if (!isIpv4Address(part))
            return QStringLiteral("the name server list holds \"%1\", not an IPv4 address")
                .arg(shown(part));
    }
    return {};
}

} // namespace qv
