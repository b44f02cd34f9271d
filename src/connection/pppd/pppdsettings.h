#pragma once

#include <QString>

namespace qv {

class Config;

// Where the dialer's programs and files live; each a setting under
// "dialer/" with the real location as its default, so the lab and the tests
// point them elsewhere.
struct PppdSettings {
    QString pppd = QStringLiteral("/usr/sbin/pppd");
    QString pptp = QStringLiteral("/usr/sbin/pptp");
    QString xl2tpd = QStringLiteral("/usr/sbin/xl2tpd");
    // The phonebook: one options file per entry.
    QString peersDir = QStringLiteral("/etc/ppp/peers");
    // Per-link logs and the private xl2tpd instances.
    QString runDir = QStringLiteral("/run/qorvane");
    // Where pppd writes ppp-LINKNAME.pid.
    QString pidDir = QStringLiteral("/var/run");
    // How long a pppd may go on ending after a hang-up's own wait (putting
    // back its routes) before it is killed.
    int hangUpGraceMs = 15000;

    static PppdSettings fromConfig(const Config& config);
};

} // namespace qv
