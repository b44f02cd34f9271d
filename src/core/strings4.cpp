/*
 * Maps the registry-style helper onto INI files through QSettings. openkey turns a backslash path
 * under f_prekey into a slash-separated group and opens the root's file; selectvalue then names
 * the value that the readers and writers address in that group. setroot and openkey both drop the
 * open file, so a key must be opened again after changing the root.
 */
#include "core/strings4.h"

#include <QDir>
#include <QFileInfo>

namespace qv {

strings4::strings4(SettingsFiles files) : files_(std::move(files)) {}

void strings4::setroot(RegistryRoot root) {
    f_root = root;
    f_reg.reset();
}

bool strings4::openkey(const QString& path, bool create) {
    f_key = path;
    f_reg.reset();
    QString relative = path;
    if (relative.startsWith(QLatin1Char('\\')))
        relative.remove(0, 1);
    QString full = relative.isEmpty() ? f_prekey : f_prekey + QLatin1Char('\\') + relative;
    // Example: with f_prekey empty, "\Software\x" gives full "\Software\x" and group "Software/x";
    // skipping empty parts also absorbs doubled or trailing separators.
    QStringList parts = full.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    group_ = parts.join(QLatin1Char('/'));

    const QString file = f_root == RegistryRoot::CurrentUser ? files_.user : files_.machine;
    if (create) {
        const QFileInfo info(file);
        // The directory is made only when creating; if that fails, nothing is opened.
        if (!QDir().mkpath(info.absolutePath()))
            return false;
    }
    f_reg = std::make_unique<QSettings>(file, QSettings::IniFormat);
    if (f_reg->status() != QSettings::NoError) {
        f_reg.reset();
        return false;
    }
    // QSettings keeps no empty groups, so a key counts as present only when some value lies under
    // it.
    if (!create && !group_.isEmpty()) {
        f_reg->beginGroup(group_);
        const bool exists = !f_reg->allKeys().isEmpty();
        f_reg->endGroup();
        if (!exists) {
            f_reg.reset();
            return false;
        }
    }
    return true;
}

QString strings4::settingsKey(const QString& name) const {
    return group_.isEmpty() ? name : group_ + QLatin1Char('/') + name;
}

QString strings4::readstring(bool keep) {
    QString text;
    if (f_reg && !f_name.isEmpty()) {
        const QVariant value = f_reg->value(settingsKey(f_name));
        if (value.isValid())
            text = value.toString();
    }
    if (keep)
        f_string = text;
    return text;
}

bool strings4::readbool() {
    return readint() != 0;
}

int strings4::readint() {
    if (!f_reg || f_name.isEmpty())
        return 0;
    bool ok = false;
    const int value = f_reg->value(settingsKey(f_name)).toInt(&ok);
    // Missing or non-numeric values read as 0, which readbool turns into false.
    return ok ? value : 0;
}

bool strings4::valueexists(const QString& name) {
    return f_reg && f_reg->contains(settingsKey(name));
}

bool strings4::write(const QVariant& value) {
    if (!f_reg || f_name.isEmpty())
        return false;
    f_reg->setValue(settingsKey(f_name), value);
    // Syncing at once lets the returned status say whether the file was written.
    f_reg->sync();
    return f_reg->status() == QSettings::NoError;
}

bool strings4::writestring(const QString& text) {
    return write(text);
}

bool strings4::writebool(bool value) {
    return write(value ? 1 : 0);
}

} // namespace qv
