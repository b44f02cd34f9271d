/*
 * Hashes text into the lowercase hex check values exchanged with the server.
 */
#include "service/md5hex.h"

#include <QCryptographicHash>

namespace qv {

QString md5hex(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace qv
