/*
 * Implements splitting, replacing and fetching on the single held value f_string. pieces is the
 * one splitting rule behind split5 and split10; replaceall and httpget return their result and
 * store it back only with keep.
 */
#include "core/strings.h"

#include "core/httptransport.h"

#include <QStringList>

namespace qv {

QStringList strings::pieces(const QString& value, const QString& delimiter) {
    QStringList result;
    // Without this the loop would find the empty delimiter at start on every pass and never
    // advance.
    if (delimiter.isEmpty()) {
        result << value;
        return result;
    }
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = value.indexOf(delimiter, start);
        if (at < 0)
            break;
        const QString piece = value.mid(start, at - start);
        if (!piece.isEmpty())
            result << piece;
        start = at + delimiter.size();
    }
    // Example: "a||b|" with "|" gives "a", then an empty piece that is dropped, then "b", then the
    // empty tail, so three pieces.
    result << value.mid(start);
    return result;
}

template <std::size_t N>
static void fill(std::array<QString, N>& fields, const QStringList& parts) {
    for (std::size_t i = 0; i < N; ++i)
        fields[i] = i < std::size_t(parts.size()) ? parts[qsizetype(i)] : QString();
}

void strings::split5(Fields5& fields, const QString& delimiter) const {
    fill(fields, pieces(f_string, delimiter));
}

void strings::split10(Fields10& fields, const QString& delimiter) const {
    fill(fields, pieces(f_string, delimiter));
}

QString strings::replaceall(const QString& find, const QString& replacement, bool keep, int flags) {
    QString result = f_string;
    if (!find.isEmpty()) {
        const auto cs = (flags & IgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (flags & ReplaceAll) {
            result.replace(find, replacement, cs);
        } else {
            const qsizetype at = result.indexOf(find, 0, cs);
            if (at >= 0)
                result.replace(at, find.size(), replacement);
        }
    }
    if (keep)
        f_string = result;
    return result;
}

QString strings::httpget(HttpTransport& transport, const QString& url, bool keep) {
    const HttpReply reply = transport.get(url);
    // A failed reply gives empty text, which with keep also clears the held value.
    const QString text = reply.ok ? reply.text : QString();
    if (keep)
        f_string = text;
    return text;
}

} // namespace qv
