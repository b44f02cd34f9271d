#include "core/protectedpassword.h"

namespace qv {

bool ProtectedPassword::isProtected(const QString& stored) {
    return stored.startsWith(QLatin1String(marker));
}

QString ProtectedPassword::protect(const QString& password) const {
    if (!store_)
        return {};
    const QString key = QStringLiteral("remembered-password");
    if (!store_->write(key, password))
        return {};
    return QLatin1String(marker) + key;
}

QString ProtectedPassword::unprotect(const QString& stored) const {
    if (!isProtected(stored))
        return stored;
    if (!store_)
        return {};
    return store_->read(stored.mid(qsizetype(qstrlen(marker)))).value_or(QString());
}

} // namespace qv
