/*
 * Reads and writes an adapter's name servers by asking the helper service, and keeps the reason
 * for the last failure in lastError_. Both reads share read, which takes the reply's first value
 * as the text. A write succeeds on any reply message.
 */
#include "helper/helperinterfacedns.h"

#include "helper/helpercall.h"

namespace qv {

HelperInterfaceDns::HelperInterfaceDns(QDBusConnection bus) : bus_(std::move(bus)) {}

InterfaceDns::Value HelperInterfaceDns::read(const char* method, const QString& adapter) {
    const QDBusMessage reply = HelperCall::call(bus_, method, {adapter});
    // An error reply, or a reply that carries no values, reads as the default Value instead of an
    // ok one.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        lastError_ = reply.errorMessage();
        return {};
    }
    lastError_.clear();
    return {true, reply.arguments().constFirst().toString()};
}

InterfaceDns::Value HelperInterfaceDns::nameServer(const QString& adapter) {
    return read("NameServer", adapter);
}

InterfaceDns::Value HelperInterfaceDns::dhcpNameServer(const QString& adapter) {
    return read("DhcpNameServer", adapter);
}

bool HelperInterfaceDns::setNameServer(const QString& adapter, const QString& value) {
    const QDBusMessage reply = HelperCall::call(bus_, "SetNameServer", {adapter, value});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        lastError_ = reply.errorMessage();
        return false;
    }
    lastError_.clear();
    return true;
}

} // namespace qv
