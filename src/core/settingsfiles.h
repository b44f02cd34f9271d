#pragma once

#include <QString>

namespace qv {

// Where the two roots of the settings store live: the per-user root in the
// user's configuration directory and the machine-wide root in the system's.
struct SettingsFiles {
    QString user;
    QString machine;

    // $XDG_CONFIG_HOME/zovorizi.ini and /etc/xdg/zovorizi.ini (QSettings'
    // own locations for the organisation "zovorizi"; the first of
    // $XDG_CONFIG_DIRS in place of /etc/xdg). A process that is not root
    // cannot write the system's directory: its machine-wide values (the
    // line last chosen, the remote access parameter) are then its user's,
    // in $XDG_CONFIG_HOME/zovorizi-machine.ini.
    static SettingsFiles standard();
    static SettingsFiles standard(bool root);
    // Both files inside dir, for tests.
    static SettingsFiles inDirectory(const QString& dir);
};

} // namespace qv
