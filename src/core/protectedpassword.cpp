/*
 * Keeps the remembered password in the secret store under one fixed key and hands back the marker
 * plus that key for the settings file. unprotect() follows the reference back, and forget()
 * removes the entry.
 */
#include "core/protectedpassword.h"

namespace qv {

namespace {

const QString secretKey = QStringLiteral("remembered-password");

} // namespace

bool ProtectedPassword::isProtected(const QString& stored) {
    return stored.startsWith(QLatin1String(marker));
}

QString ProtectedPassword::protect(const QString& password) const {
    if (!store_)
        return {};
    if (!store_->write(secretKey, password))
        return {};
    return QLatin1String(marker) + secretKey;
}

QString ProtectedPassword::unprotect(const QString& stored) const {
    if (!isProtected(stored))
        return stored;
    if (!store_)
        return {};
    // The key is whatever follows the marker; a missing entry reads as empty.
    return store_->read(stored.mid(qsizetype(qstrlen(marker)))).value_or(QString());
}

bool ProtectedPassword::forget() const {
    return store_ && store_->remove(secretKey);
}

} // namespace qv
