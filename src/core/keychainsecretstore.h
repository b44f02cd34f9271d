#pragma once

#include "core/secretstore.h"

namespace qv {

// The secret store through QtKeychain (the Secret Service or KWallet of the
// session). It never falls back to a plain file.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("qorvane"), int timeoutMs = 5000);

    bool write(const QString& key, const QString& secret) override;
    std::optional<QString> read(const QString& key) override;
    bool remove(const QString& key) override;

private:
    QString service_;
    int timeoutMs_;
};

} // namespace qv
