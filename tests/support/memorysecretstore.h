/*
 * Stores secrets in an in-memory hash. Setting answering to false makes write, read and remove all
 * fail, as an unreachable store would, while the stored secrets stay in place for when it answers
 * again.
 */
#pragma once

#include "core/secretstore.h"

#include <QHash>

namespace qv::test {

class MemorySecretStore : public SecretStore {
public:
    bool write(const QString& key, const QString& secret) override {
        if (!answering)
            return false;
        secrets.insert(key, secret);
        return true;
    }
    std::optional<QString> read(const QString& key) override {
        if (!answering || !secrets.contains(key))
            return std::nullopt;
        return secrets.value(key);
    }
    bool remove(const QString& key) override { return answering && secrets.remove(key) > 0; }

    bool answering = true;
    QHash<QString, QString> secrets;
};

} // namespace qv::test
