/*
 * Checks and splits the discovery reply into its named fields. readDiscoveryReply splits the reply
 * on "|" and rejects it unless field 2 passes isServerHost. It then splits the address field and
 * the version field on "-" into their parts. isServerHost separates an optional port at the first
 * colon and hands the host to isHost. isHost checks each dotted label with isLabel; when the final
 * label starts with a digit, it demands a full four-part dotted address checked with isNumberUpTo.
 */
#include "service/discoveryreply.h"

#include "core/strings.h"

#include <QStringList>

namespace qv {

namespace {

constexpr qsizetype maxHostLength = 253;
constexpr qsizetype maxLabelLength = 63;

bool isDigits(QStringView text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// A decimal number without leading zeros that is at most max.
bool isNumberUpTo(QStringView text, int max) {
    // The five-digit cap keeps toInt in range before the comparison. Leading zeros fail, so "08"
    // and "00" are rejected while "0" passes; "65536" has five digits and fails only at the
    // comparison.
    if (!isDigits(text) || text.size() > 5 || (text.size() > 1 && text.front() == QLatin1Char('0')))
        return false;
    return text.toInt() <= max;
}

bool isLabel(QStringView label) {
    // A label is 1 to 63 ASCII letters, digits or hyphens, with no hyphen at either end.
    if (label.isEmpty() || label.size() > maxLabelLength)
        return false;
    if (label.front() == QLatin1Char('-') || label.back() == QLatin1Char('-'))
        return false;
    for (const QChar c : label) {
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                            (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!letter && !digit && c != QLatin1Char('-'))
            return false;
    }
    return true;
}

bool isHost(QStringView host) {
    if (host.isEmpty() || host.size() > maxHostLength)
        return false;
    // Splitting on "." makes "a..b" or a trailing dot yield an empty label, which isLabel rejects.
    const auto labels = host.split(QLatin1Char('.'));
    for (const QStringView label : labels) {
        if (!isLabel(label))
            return false;
    }
    // A name never ends in a label that starts with a digit; anything that
    // does must be a whole dotted address, or a resolver might read "10.1",
    // "0x7f.1" or "127.1.0x1" its own way.
    const QChar last = labels.back().front();
    if (!(last >= QLatin1Char('0') && last <= QLatin1Char('9')))
        return true;
    if (labels.size() != 4)
        return false;
    for (const QStringView label : labels) {
        if (!isNumberUpTo(label, 255))
            return false;
    }
    return true;
}

} // namespace

bool isServerHost(const QString& text) {
    // Only the first colon splits; in "host:80:1" the port text "80:1" fails isDigits, and "host:"
    // leaves an empty port that fails too.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return isHost(text);
    const QStringView port = QStringView(text).mid(colon + 1);
    // isNumberUpTo accepts "0", so port zero is excluded here separately.
    return isHost(QStringView(text).left(colon)) && isNumberUpTo(port, 65535) &&
           port != QLatin1String("0");
}

std::optional<DiscoveryReply> readDiscoveryReply(const QString& reply) {
    if (reply.isEmpty())
        return std::nullopt;
    Fields5 fields;
    // Field 2 is the management host; without a valid one the rest of the reply is not read.
    strings(reply).split5(fields, QStringLiteral("|"));
    if (!isServerHost(fields[2]))
        return std::nullopt;
    DiscoveryReply read;
    read.serverhost = fields[2];
    Fields5 address;
    strings(fields[0]).split5(address, QStringLiteral("-"));
    read.clientip = address[0];
    read.bypassip = address[1];
    Fields5 version;
    strings(fields[1]).split5(version, QStringLiteral("-"));
    read.serverversion = version[0];
    read.updateflag = version[1];
    // version[2] is skipped; the interval is the fourth part.
    read.reportinterval = version[3];
    Fields5 open;
    strings(fields[3]).split5(open, QStringLiteral("("));
    Fields5 close;
    strings(open[0]).split5(close, QStringLiteral(")"));
    read.downloadurl = close[0];
    return read;
}

} // namespace qv
