#pragma once

#include "core/secretstore.h"

namespace qv {

// The desktop's store first; where it does not answer, the second store.
// A secret lives in one of them only.
class FallbackSecretStore : public SecretStore {
public:
    FallbackSecretStore(SecretStore& first, SecretStore& second) : first_(first), second_(second) {}

    bool write(const QString& key, const QString& secret) override {
        if (first_.write(key, secret)) {
            (void)second_.remove(key);
            return true;
        }
        return second_.write(key, secret);
    }
    std::optional<QString> read(const QString& key) override {
        if (auto secret = first_.read(key))
            return secret;
        return second_.read(key);
    }
    bool remove(const QString& key) override {
        const bool first = first_.remove(key);
        const bool second = second_.remove(key);
        return first || second;
    }

private:
    SecretStore& first_;
    SecretStore& second_;
};

} // namespace qv
