#include "service/formencoding.h"

#include <QUrl>

namespace qv {

namespace {

bool passesUnchanged(char16_t c) {
    if (c < 0x20 || c > 0x7e)
        return false;
    // The first eight are the server's own list; "&", "=" and "+" would
    // otherwise split or alter the value in any form parser.
    static constexpr char16_t encoded[] = u"*#%<> []&=+";
    for (char16_t e : encoded)
        if (e != 0 && c == e)
            return false;
    return true;
}

} // namespace

QByteArray formencode(const QString& value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(value.size() * 3);
    // Walk whole code points so that a surrogate pair becomes the four UTF-8
    // bytes of its character.
    for (qsizetype i = 0; i < value.size();) {
        const char16_t c = value[i].unicode();
        if (passesUnchanged(c)) {
            out += char(c);
            ++i;
            continue;
        }
        qsizetype n = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < value.size() && value[i + 1].isLowSurrogate())
            n = 2;
        for (const char byte : value.mid(i, n).toUtf8()) {
            const auto b = static_cast<unsigned char>(byte);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0f];
        }
        i += n;
    }
    return out;
}

QByteArray formbody(const FormRequest& form) {
    QByteArray body;
    for (qsizetype i = 0; i < form.size(); ++i) {
        if (i > 0)
            body += '&';
        body += form[i].name.toUtf8();
        body += '=';
        body += formencode(form[i].value);
    }
    return body;
}

QString queryencode(const QString& value) {
    // QUrl's encoder keeps exactly the unreserved set and writes uppercase hex.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace qv
