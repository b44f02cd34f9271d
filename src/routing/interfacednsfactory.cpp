/*
 * Picks and prepares the InterfaceDns back end from the configuration and the resolver file, and
 * undoes left-over switches in both back ends. Each back end created here runs its recover()
 * before it is returned.
 */
#include "routing/interfacednsfactory.h"

#include "core/config.h"
#include "routing/resolvconfinterfacedns.h"
#include "routing/resolvedinterfacedns.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace qv {

bool resolvConfUsesResolved(const QString& path) {
    const QFileInfo info(path);
    // A resolv.conf linked into resolved's run directory counts at once, without reading the file.
    if (info.isSymLink() && info.symLinkTarget().startsWith(QLatin1String("/run/systemd/resolve/")))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    static const QRegularExpression nameserver(QStringLiteral("^\\s*nameserver\\s+(\\S+)"));
    int servers = 0;
    int stubs = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        const QRegularExpressionMatch m = nameserver.match(line);
        if (!m.hasMatch())
            continue;
        ++servers;
        const QString address = m.captured(1);
        if (address == QLatin1String("127.0.0.53") || address == QLatin1String("127.0.0.54"))
            ++stubs;
    }
    return servers > 0 && servers == stubs;
}

std::unique_ptr<InterfaceDns> makeInterfaceDns(const Config& config) {
    // The resolver file path comes from dns/resolvconf and defaults to /etc/resolv.conf.
    const QString resolvconf =
        config.text(QStringLiteral("dns/resolvconf"), QStringLiteral("/etc/resolv.conf"));
    // Per-link DNS in resolved changes nothing for a machine whose resolver
    // file does not send lookups to it.
    if (ResolvedInterfaceDns::runsHere() && resolvConfUsesResolved(resolvconf)) {
        auto dns = std::make_unique<ResolvedInterfaceDns>(
            QDBusConnection::systemBus(), ResolvedInterfaceDns::defaultIndexOf(),
            ResolvedInterfaceDns::statePathFrom(config));
        dns->recover();
        return dns;
    }
    auto dns = ResolvConfInterfaceDns::fromConfig(config);
    dns->recover();
    return dns;
}

bool recoverInterfaceDns(const Config& config) {
    // The resolv.conf record is always tried. Because of the &&, a failure there skips the
    // resolved recovery, whose record then stays for a later call.
    bool recovered = ResolvConfInterfaceDns::fromConfig(config)->recover();
    const QString record = ResolvedInterfaceDns::statePathFrom(config);
    if (QFile::exists(record)) {
        // Only resolved itself can take back what was set in it.
        recovered = recovered && ResolvedInterfaceDns::runsHere() &&
                    ResolvedInterfaceDns(QDBusConnection::systemBus(),
                                         ResolvedInterfaceDns::defaultIndexOf(), record)
                        .recover();
    }
    return recovered;
}

} // namespace qv
