#include "service/replytext.h"

#include <QStringDecoder>

namespace qv {

QString replytext(const QByteArray& body, const QString& codepage) {
    QStringDecoder decoder(codepage.toLatin1().constData());
    if (decoder.isValid()) {
        QString text = decoder.decode(body);
        // The decoder holds back a sequence cut off by the end of the body
        // and has no flush; a line feed, which continues no multi-byte
        // sequence, brings it out as a replacement character, so the reply
        // never silently loses its last bytes.
        QString tail = decoder.decode(QByteArrayView("\n", 1));
        if (tail.endsWith(QLatin1Char('\n'))) {
            tail.chop(1);
            text += tail;
        }
        return text;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(body);
}

} // namespace qv
