#include "routing/resolvedinterfacedns.h"

#include "routing/iphelperlines.h"
#include "routing/resolveddnsaddress.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>

#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace qv {

namespace {

const QString kService = QStringLiteral("org.freedesktop.resolve1");
const QString kPath = QStringLiteral("/org/freedesktop/resolve1");
const QString kManager = QStringLiteral("org.freedesktop.resolve1.Manager");
constexpr int kTimeoutMs = 5000;

bool sameNetworkNamespace(uint pid) {
    struct stat ours {};
    struct stat theirs {};
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/ns/net";
    return stat("/proc/self/ns/net", &ours) == 0 && stat(path.constData(), &theirs) == 0 &&
           ours.st_dev == theirs.st_dev && ours.st_ino == theirs.st_ino;
}

QList<ResolvedDnsAddress> records(const QStringList& addresses) {
    QList<ResolvedDnsAddress> out;
    for (const QString& text : addresses) {
        const quint32 v = TextToIpAddr(text);
        const char bytes[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff),
                               char((v >> 24) & 0xff)};
        out << ResolvedDnsAddress{AF_INET, QByteArray(bytes, 4)};
    }
    return out;
}

QString dotted(const QByteArray& bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    return QString::asprintf("%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

} // namespace

ResolvedInterfaceDns::ResolvedInterfaceDns(QDBusConnection bus, IndexOf indexOf)
    : bus_(std::move(bus)), indexOf_(std::move(indexOf)) {
    registerResolvedDnsTypes();
}

ResolvedInterfaceDns::IndexOf ResolvedInterfaceDns::defaultIndexOf() {
    return [](const QString& adapter) {
        return adapter.isEmpty() ? 0 : int(if_nametoindex(adapter.toLocal8Bit().constData()));
    };
}

bool ResolvedInterfaceDns::runsHere(const QDBusConnection& bus) {
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(kService);
    if (!registered.isValid() || !registered.value())
        return false;
    const QDBusReply<uint> pid = bus.interface()->servicePid(kService);
    return pid.isValid() && sameNetworkNamespace(pid.value());
}

InterfaceDns::Value ResolvedInterfaceDns::linkServers(int ifindex) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kManager << QStringLiteral("DNS");
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariant inner = reply.arguments().first().value<QDBusVariant>().variant();
    if (!inner.canConvert<QDBusArgument>())
        return {};
    QList<ResolvedLinkDnsAddress> all;
    inner.value<QDBusArgument>() >> all;
    QStringList servers;
    for (const ResolvedLinkDnsAddress& entry : all)
        if (entry.ifindex == ifindex && entry.family == AF_INET && entry.address.size() == 4)
            servers << dotted(entry.address);
    return {true, servers.join(u' ')};
}

InterfaceDns::Value ResolvedInterfaceDns::nameServer(const QString& adapter) {
    return {true, set_.value(adapter)};
}

InterfaceDns::Value ResolvedInterfaceDns::dhcpNameServer(const QString& adapter) {
    if (previous_.contains(adapter))
        return {true, previous_.value(adapter)};
    const int ifindex = indexOf_(adapter);
    if (ifindex <= 0)
        return {};
    return linkServers(ifindex);
}

bool ResolvedInterfaceDns::setNameServer(const QString& adapter, const QString& value) {
    const int ifindex = indexOf_(adapter);
    if (ifindex <= 0)
        return false;

    QDBusMessage call;
    if (value.isEmpty()) {
        if (!set_.contains(adapter))
            return true; // nothing of ours on the link
        const QStringList before = hostAddresses(previous_.value(adapter));
        if (before.isEmpty()) {
            call = QDBusMessage::createMethodCall(kService, kPath, kManager,
                                                  QStringLiteral("RevertLink"));
            call << ifindex;
        } else {
            call = QDBusMessage::createMethodCall(kService, kPath, kManager,
                                                  QStringLiteral("SetLinkDNS"));
            call << ifindex << QVariant::fromValue(records(before));
        }
    } else {
        if (!set_.contains(adapter)) {
            const Value before = linkServers(ifindex);
            if (!before.ok)
                return false;
            previous_.insert(adapter, before.text);
        }
        call =
            QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("SetLinkDNS"));
        call << ifindex << QVariant::fromValue(records(hostAddresses(value)));
    }
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    if (value.isEmpty()) {
        set_.remove(adapter);
        previous_.remove(adapter);
    } else {
        set_.insert(adapter, value);
    }
    return true;
}

} // namespace qv
