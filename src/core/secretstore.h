#pragma once

#include <QString>
#include <optional>

namespace qv {

// The desktop's per-user secret store. Every call answers within a bounded
// time; a store that does not answer is a failure.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual bool write(const QString& key, const QString& secret) = 0;
    virtual std::optional<QString> read(const QString& key) = 0;
    virtual bool remove(const QString& key) = 0;
};

} // namespace qv
