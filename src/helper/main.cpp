#include "connection/pppd/pppddialer.h"
#include "connection/pppd/pppdsettings.h"
#include "connection/pppd/xl2tpdparameters.h"
#include "core/config.h"
#include "core/settingsfiles.h"
#include "helper/callerauthority.h"
#include "helper/clientdialers.h"
#include "helper/helpernames.h"
#include "helper/helperrecord.h"
#include "helper/helperservice.h"
#include "routing/interfacednsfactory.h"
#include "routing/netlinkiphelper.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QSocketNotifier>
#include <cstdio>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

// qorvane-helper: changes routes and DNS for the desktop client, which runs
// as its user, and puts them back when the client goes. The system bus is
// the one DBUS_SYSTEM_BUS_ADDRESS names, when set.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qorvane-helper"));

    // SIGTERM and SIGINT end the event loop, so the bus name goes cleanly.
    static int signalPipe[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        struct sigaction action {};
        action.sa_handler = [](int) {
            const char c = 1;
            (void)!write(signalPipe[0], &c, 1);
        };
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }
    QSocketNotifier quitNotifier(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    const qv::Config config;
    const QString stateDir =
        config.text(QStringLiteral("helper/statedir"), QStringLiteral("/var/lib/qorvane"));
    QDBusConnection bus = QDBusConnection::systemBus();

    qv::NetlinkIpHelper routes;
    if (!routes.load()) {
        std::fprintf(stderr, "qorvane-helper: %s\n", qPrintable(routes.loadError()));
        return 1;
    }
    const std::unique_ptr<qv::InterfaceDns> dns = qv::makeInterfaceDns(config);
    qv::CallerAuthority authority(
        bus, QString::fromLatin1(qv::kHelperAction),
        config.text(QStringLiteral("helper/group"), QString::fromLatin1(qv::kHelperGroup)));
    qv::HelperService service(
        bus, routes, *dns, authority,
        qv::HelperRecord(QDir(stateDir).filePath(QStringLiteral("helper-clients.record"))));
    // pppd and xl2tpd processes an earlier run of ours left go first.
    const qv::PppdSettings dialerSettings = qv::PppdSettings::fromConfig(config);
    (void)qv::PppdDialer::hangUpLeftovers(dialerSettings);
    qv::ClientDialers dialers(
        [&dialerSettings] { return std::make_unique<qv::PppdDialer>(dialerSettings); });
    service.setDialers(&dialers, dialerSettings.pptp);
    qv::Xl2tpdParameters ras(dialerSettings, qv::SettingsFiles::standard());
    service.setRasParameters(&ras);
    QString why;
    if (!service.start(&why)) {
        std::fprintf(stderr, "qorvane-helper: %s\n", qPrintable(why));
        return 1;
    }
    // Whoever started the service may wait for this line.
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
