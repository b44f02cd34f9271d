/*
 * Wraps an INI-format QSettings at one path; each reader returns the caller's fallback for a
 * missing key, and set writes to the file at once.
 */
#include "core/config.h"

namespace qv {

QString Config::defaultPath() {
    // A non-empty QORVANE_CONFIG wins and is decoded with the local 8-bit encoding; an empty one
    // counts as unset.
    const QByteArray env = qgetenv("QORVANE_CONFIG");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStringLiteral("/etc/qorvane/qorvane.conf");
}

Config::Config() : Config(defaultPath()) {}

Config::Config(const QString& path)
    : settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

QString Config::path() const {
    return settings_->fileName();
}

// A value read as a list is joined back with commas, so key=x,y gives "x,y".
QString Config::text(const QString& key, const QString& fallback) const {
    const QVariant value = settings_->value(key, fallback);
    // An unquoted "a,b,c" in an INI file reads as a list; it means the text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// A value that is not an integer, such as "abc", gives the fallback instead of 0.
int Config::number(const QString& key, int fallback) const {
    bool ok = false;
    const int value = settings_->value(key, fallback).toInt(&ok);
    return ok ? value : fallback;
}

bool Config::flag(const QString& key, bool fallback) const {
    return settings_->value(key, fallback).toBool();
}

void Config::set(const QString& key, const QVariant& value) {
    settings_->setValue(key, value);
    // sync writes the change to the file now, so another reader of the same file sees it.
    settings_->sync();
}

} // namespace qv
