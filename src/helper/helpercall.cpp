#include "helper/helpercall.h"

#include "helper/helpernames.h"

namespace qv {

namespace {
// Long enough for a person to type a password into the polkit agent.
constexpr int kCallTimeoutMs = 5 * 60 * 1000;
} // namespace

QDBusMessage HelperCall::call(QDBusConnection& bus, const char* method,
                              const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(kHelperService), QString::fromLatin1(kHelperPath),
        QString::fromLatin1(kHelperInterface), QString::fromLatin1(method));
    message.setArguments(arguments);
    message.setInteractiveAuthorizationAllowed(true);
    return bus.call(message, QDBus::Block, kCallTimeoutMs);
}

} // namespace qv
