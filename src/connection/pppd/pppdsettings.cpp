/*
 * Builds PppdSettings from the configuration: each field is read from its key under "dialer/",
 * passing the struct's own default as the fallback, and only the grace time is read as a number.
 */
#include "connection/pppd/pppdsettings.h"

#include "core/config.h"

namespace qv {

PppdSettings PppdSettings::fromConfig(const Config& config) {
    PppdSettings s;
    s.pppd = config.text(QStringLiteral("dialer/pppd"), s.pppd);
    s.pptp = config.text(QStringLiteral("dialer/pptp"), s.pptp);
    s.xl2tpd = config.text(QStringLiteral("dialer/xl2tpd"), s.xl2tpd);
    s.peersDir = config.text(QStringLiteral("dialer/peersdir"), s.peersDir);
    s.runDir = config.text(QStringLiteral("dialer/rundir"), s.runDir);
    s.pidDir = config.text(QStringLiteral("dialer/piddir"), s.pidDir);
    s.hangUpGraceMs = config.number(QStringLiteral("dialer/hangupgracems"), s.hangUpGraceMs);
    return s;
}

} // namespace qv
