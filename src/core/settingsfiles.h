#pragma once

#include <QString>

namespace qv {

// Where the two roots of the settings store live: the per-user root in the
// user's configuration directory and the machine-wide root in the system's.
struct SettingsFiles {
    QString user;
    QString machine;

    // $XDG_CONFIG_HOME/zovorizi.ini and /etc/xdg/zovorizi.ini (QSettings'
    // own locations for the organisation "zovorizi").
    static SettingsFiles standard();
    // Both files inside dir, for tests.
    static SettingsFiles inDirectory(const QString& dir);
};

} // namespace qv
