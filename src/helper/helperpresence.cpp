#include "helper/helperpresence.h"

#include "helper/helpernames.h"

#include <QDBusMessage>

namespace qv {

namespace {
// Activation by the bus and the service's own start-up undo both fit well
// within this; a service that takes longer is as good as absent.
constexpr int kPingTimeoutMs = 10 * 1000;
} // namespace

QString HelperPresence::problem(QDBusConnection bus) {
    if (!bus.isConnected())
        return QStringLiteral("no system bus: %1").arg(bus.lastError().message());
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QString::fromLatin1(kHelperService), QString::fromLatin1(kHelperPath),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    const QDBusMessage reply = bus.call(ping, QDBus::Block, kPingTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {};
    return QStringLiteral("%1 does not answer: %2")
        .arg(QString::fromLatin1(kHelperService), reply.errorMessage());
}

} // namespace qv
