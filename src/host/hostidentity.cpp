/*
 * Builds short host descriptions from os-release, uname, gethostname and getuid, and from the text
 * tables rendered by the routing helpers. The gateway functions chain together: defaultGateway
 * reads the first route line, gatewayAdapterLine finds the adapter detail line naming that
 * gateway, and gatewayMacAddress takes the hardware address from that line. Every failure yields
 * an empty text, false or -1 rather than an error.
 */
#include "host/hostidentity.h"

#include "core/strings.h"

#include <QFile>

#include <sys/utsname.h>
#include <unistd.h>

namespace qv {

namespace {

QString withoutBlanks(QString text) {
    return text.remove(QLatin1Char(' '));
}

// Undoes the shell-style quoting os-release values may carry.
QString unquote(const QString& value) {
    QString out;
    QChar quote;
    // quote holds the open quote character, or null when none is open; the quote characters
    // themselves are dropped. A backslash outside single quotes takes the next character
    // literally, so "My \"OS\"" gives My "OS", while a backslash at the very end is kept.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (quote.isNull() && (c == u'"' || c == u'\'')) {
            quote = c;
        } else if (!quote.isNull() && c == quote) {
            quote = QChar();
        } else if (c == u'\\' && quote != u'\'' && i + 1 < value.size()) {
            out += value[++i];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString HostIdentity::prettyName(const QString& osReleasePath) {
    QFile file(osReleasePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // 12 is the length of PRETTY_NAME=. Lines are trimmed first so indented keys still match,
        // and the first such line wins.
        if (line.startsWith(QLatin1String("PRETTY_NAME=")))
            return unquote(line.mid(12));
    }
    return {};
}

QString HostIdentity::osName(const QString& osReleasePath, bool is64) {
    return prettyName(osReleasePath) + (is64 ? QStringLiteral(" (64)") : QStringLiteral(" (32)"));
}

QString HostIdentity::osName() {
    // /etc/os-release wins; /usr/lib/os-release is where distributions keep
    // the original.
    QString path = QStringLiteral("/etc/os-release");
    if (!QFile::exists(path))
        path = QStringLiteral("/usr/lib/os-release");
    return osName(path, is64Bit());
}

bool HostIdentity::is64BitMachine(const QString& machine) {
    static const QStringList machines{
        QStringLiteral("x86_64"),  QStringLiteral("aarch64"),     QStringLiteral("arm64"),
        QStringLiteral("ppc64"),   QStringLiteral("ppc64le"),     QStringLiteral("s390x"),
        QStringLiteral("ia64"),    QStringLiteral("riscv64"),     QStringLiteral("mips64"),
        QStringLiteral("sparc64"), QStringLiteral("loongarch64"), QStringLiteral("alpha")};
    return machines.contains(machine);
}

bool HostIdentity::is64Bit() {
    utsname name{};
    // A failing uname counts as 32-bit, so osName then ends in (32).
    if (uname(&name) != 0)
        return false;
    return is64BitMachine(QString::fromLatin1(name.machine));
}

QString HostIdentity::computerName() {
    char buffer[256] = {};
    // The buffer is zeroed and gethostname may use only 255 of its bytes, so even a cut-off name
    // still ends in a NUL.
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return QString::fromLocal8Bit(buffer).left(15);
}

QString HostIdentity::defaultGateway(const QStringList& routeLines) {
    if (routeLines.isEmpty())
        return {};
    Fields10 fields;
    strings(routeLines.first()).split10(fields, QStringLiteral("|"));
    // Field 2 of a route line is the next-hop column; withoutBlanks drops the padding that the
    // %15s width and IpAddrToText put in.
    return withoutBlanks(fields[2]);
}

int HostIdentity::gatewayAdapterLine(const QStringList& adapterLines, const QString& gateway) {
    if (gateway.isEmpty() || gateway == QLatin1String("0.0.0.0"))
        return -1;
    Fields5 fields;
    // Starts at 1 because each adapter's detail line follows its name line, so index 0 can never
    // be one; field 4 of a detail line is the first gateway.
    for (qsizetype i = 1; i < adapterLines.size(); ++i) {
        strings(adapterLines[i]).split5(fields, QStringLiteral("|"));
        if (withoutBlanks(fields[4]) == gateway)
            return int(i);
    }
    return -1;
}

QString HostIdentity::gatewayMacAddress(const QStringList& routeLines,
                                        const QStringList& adapterLines) {
    const int at = gatewayAdapterLine(adapterLines, defaultGateway(routeLines));
    if (at < 0)
        return {};
    Fields5 fields;
    strings(adapterLines[at]).split5(fields, QStringLiteral("|"));
    // Field 2 of the detail line is the hardware address column.
    return withoutBlanks(fields[2]);
}

QString HostIdentity::userSidText() {
    return QStringLiteral("S-1-22-1-") + QString::number(getuid());
}

} // namespace qv
