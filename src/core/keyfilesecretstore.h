#pragma once

#include "core/secretstore.h"

namespace qv {

// Where no desktop secret store answers (a root session, a bare window
// manager), secrets are sealed with a one-time pad of random bytes: the pad
// and the sealed bytes live in two files of a directory only the user may
// read (0700, files 0600), outside the settings file, and every write draws
// a new pad. No file ever holds the clear text.
class KeyFileSecretStore : public SecretStore {
public:
    explicit KeyFileSecretStore(QString directory);

    // The user's own data directory ("qorvane" under it).
    static QString standardDirectory();

    bool write(const QString& key, const QString& secret) override;
    std::optional<QString> read(const QString& key) override;
    bool remove(const QString& key) override;

private:
    QString path(const QString& key, const char* suffix) const;

    QString directory_;
};

} // namespace qv
