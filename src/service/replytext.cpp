#include "service/replytext.h"

#include <QStringDecoder>

namespace qv {

QString replytext(const QByteArray& body, const QString& codepage) {
    QStringDecoder decoder(codepage.toLatin1().constData());
    if (decoder.isValid())
        return decoder.decode(body);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(body);
}

} // namespace qv
