#pragma once

#include <QSettings>
#include <QString>
#include <memory>

namespace qv {

// Everything the client reaches outside the process (hosts, program paths,
// files, values agreed with the server) is read from here, each with the
// real value as its default. The file is "/etc/qorvane/qorvane.conf", or the
// one named by QORVANE_CONFIG, so a lab or a test can point the client
// elsewhere without code changes.
class Config {
public:
    Config(); // the default file
    explicit Config(const QString& path);

    static QString defaultPath();
    QString path() const;

    QString text(const QString& key, const QString& fallback) const;
    int number(const QString& key, int fallback) const;
    bool flag(const QString& key, bool fallback) const;

    // For tests and the lab.
    void set(const QString& key, const QVariant& value);

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace qv
