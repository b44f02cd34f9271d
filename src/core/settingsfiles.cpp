/*
 * Builds the user and machine-wide settings file paths, using the system directory only for a root
 * process.
 */
#include "core/settingsfiles.h"

#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

namespace qv {

SettingsFiles SettingsFiles::standard() {
    return standard(geteuid() == 0);
}

SettingsFiles SettingsFiles::standard(bool root) {
    const QString userDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!root)
        return {userDir + QStringLiteral("/zovorizi.ini"),
                userDir + QStringLiteral("/zovorizi-machine.ini")};
    QString systemDir = QStringLiteral("/etc/xdg");
    const QByteArray xdgDirs = qgetenv("XDG_CONFIG_DIRS");
    if (!xdgDirs.isEmpty())
        systemDir = QString::fromLocal8Bit(xdgDirs).split(QLatin1Char(':')).value(0, systemDir);
    return {userDir + QStringLiteral("/zovorizi.ini"), systemDir + QStringLiteral("/zovorizi.ini")};
}

SettingsFiles SettingsFiles::inDirectory(const QString& dir) {
    return {QDir(dir).filePath(QStringLiteral("user.ini")),
            QDir(dir).filePath(QStringLiteral("machine.ini"))};
}

} // namespace qv
