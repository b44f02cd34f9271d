/*
 * Sets and reads per-link IPv4 DNS servers through systemd-resolved's Manager over D-Bus, keeping
 * two in-memory maps (the list set per adapter, and the link's list before it) mirrored in a JSON
 * record file. setNameServer captures a link's prior list on its first change, writes the record,
 * then calls SetLinkDNS, rolling both the maps and the record back if the call is refused.
 * Clearing a value, and recover() at start, undo a link through revert(), which sends the prior
 * list or RevertLink. recover() clears both maps before reading, so it belongs before any set in a
 * run.
 */
#include "routing/resolvedinterfacedns.h"

#include "core/config.h"
#include "routing/iphelperlines.h"
#include "routing/resolveddnsaddress.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>
#include <cerrno>
#include <optional>

#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace qv {

namespace {

const QString kService = QStringLiteral("org.freedesktop.resolve1");
const QString kPath = QStringLiteral("/org/freedesktop/resolve1");
const QString kManager = QStringLiteral("org.freedesktop.resolve1.Manager");
constexpr int kTimeoutMs = 5000;

// Whether the process serves this process's network namespace. A service
// run with ProtectProc=invisible (the helper's unit) cannot see resolved's
// process at all; such a service runs in the machine's own namespace, which
// is the one the resolved on the system bus serves.
bool sameNetworkNamespace(uint pid) {
    struct stat ours {};
    struct stat theirs {};
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/ns/net";
    if (stat("/proc/self/ns/net", &ours) != 0)
        return false;
    // Any other stat failure counts as a different namespace.
    if (stat(path.constData(), &theirs) != 0)
        return errno == EACCES || errno == ENOENT;
    // Two namespaces are the same when their ns/net entries have the same device and inode.
    return ours.st_dev == theirs.st_dev && ours.st_ino == theirs.st_ino;
}

QList<ResolvedDnsAddress> records(const QStringList& addresses) {
    QList<ResolvedDnsAddress> out;
    for (const QString& text : addresses) {
        // Each text becomes one AF_INET record of four bytes, taken from the converted value low
        // byte first.
        const quint32 v = TextToIpAddr(text);
        const char bytes[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff),
                               char((v >> 24) & 0xff)};
        out << ResolvedDnsAddress{AF_INET, QByteArray(bytes, 4)};
    }
    return out;
}

// Which boot of the machine this is: resolved's own settings last no longer.
QString bootId() {
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed()
                                          : QString();
}

QString dotted(const QByteArray& bytes) {
    // Callers pass only four-byte addresses; linkServers checks the size before calling this.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    return QString::asprintf("%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

} // namespace

ResolvedInterfaceDns::ResolvedInterfaceDns(QDBusConnection bus, IndexOf indexOf, QString statePath)
    : bus_(std::move(bus)), indexOf_(std::move(indexOf)), statePath_(std::move(statePath)) {
    registerResolvedDnsTypes();
}

QString ResolvedInterfaceDns::statePathFrom(const Config& config) {
    return config.text(QStringLiteral("dns/resolvedstatefile"),
                       QStringLiteral("/var/lib/qorvane/resolved-dns.json"));
}

bool ResolvedInterfaceDns::saveRecord() const {
    // Without a state path nothing is recorded, and that counts as success.
    if (statePath_.isEmpty())
        return true;
    // With no link of ours left there is nothing to undo, so success means the file is absent
    // afterwards, whether removed now or never there.
    if (set_.isEmpty()) {
        QFile::remove(statePath_);
        return !QFile::exists(statePath_);
    }
    if (!QDir().mkpath(QFileInfo(statePath_).absolutePath()))
        return false;
    QJsonArray links;
    for (auto it = set_.constBegin(); it != set_.constEnd(); ++it)
        links.append(QJsonObject{
            {"adapter", it.key()}, {"set", it.value()}, {"previous", previous_.value(it.key())}});
    // QSaveFile writes a temporary file and replaces the record only on commit, so a crash
    // mid-write leaves the previous record whole; the file is readable by its owner only.
    QSaveFile file(statePath_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Each link entry holds the adapter, the list set and the list before; the boot id lets
    // recover() drop a record left from an earlier boot.
    file.write(QJsonDocument(QJsonObject{{"boot", bootId()}, {"links", links}}).toJson());
    return file.commit();
}

bool ResolvedInterfaceDns::recover() {
    if (statePath_.isEmpty())
        return true;
    QFile file(statePath_);
    if (!file.open(QIODevice::ReadOnly))
        return true; // nothing recorded
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    // Both maps start over from the record, so anything set earlier in this run is forgotten.
    set_.clear();
    previous_.clear();
    // A record from another boot reverts nothing: both maps stay empty, saveRecord() deletes the
    // file, and the call returns true.
    if (record.value("boot").toString() == bootId()) {
        for (const auto& value : record.value("links").toArray()) {
            const QJsonObject link = value.toObject();
            const QString adapter = link.value("adapter").toString();
            const int ifindex = indexOf_(adapter);
            if (ifindex <= 0)
                continue; // the link is gone, and resolved's setting with it
            const QString previous = link.value("previous").toString();
            // A link that resolved refuses to revert stays in both maps and is written back, so a
            // later recover() tries it again.
            if (!revert(ifindex, previous)) {
                set_.insert(adapter, link.value("set").toString());
                previous_.insert(adapter, previous);
            }
        }
    }
    // True only when the record was written or removed and every recorded link was reverted.
    return saveRecord() && set_.isEmpty();
}

bool ResolvedInterfaceDns::revert(int ifindex, const QString& previous) {
    QDBusMessage call;
    const QStringList before = hostAddresses(previous);
    if (before.isEmpty()) {
        call =
            QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("RevertLink"));
        call << ifindex;
    } else {
        call =
            QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("SetLinkDNS"));
        call << ifindex << QVariant::fromValue(records(before));
    }
    // An error reply, or no reply within five seconds, counts as failure.
    return bus_.call(call, QDBus::Block, kTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

ResolvedInterfaceDns::IndexOf ResolvedInterfaceDns::defaultIndexOf() {
    return [](const QString& adapter) {
        // if_nametoindex gives 0 for an unknown name, and every caller treats an index of 0 or
        // less as a missing link.
        return adapter.isEmpty() ? 0 : int(if_nametoindex(adapter.toLocal8Bit().constData()));
    };
}

bool ResolvedInterfaceDns::runsHere(const QDBusConnection& bus) {
    // False when the bus is down, resolved is not registered, or its pid cannot be read; only
    // after all that is the namespace compared.
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(kService);
    if (!registered.isValid() || !registered.value())
        return false;
    const QDBusReply<uint> pid = bus.interface()->servicePid(kService);
    return pid.isValid() && sameNetworkNamespace(pid.value());
}

InterfaceDns::Value ResolvedInterfaceDns::linkServers(int ifindex) {
    // The Manager's DNS property lists the servers of every link together with their interface
    // index, so one Get is filtered down to this link.
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kManager << QStringLiteral("DNS");
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // The property arrives wrapped in a variant, and its content must still be a D-Bus argument
    // for the (iiay) list to be decoded.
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
    // Only what this run set is reported; an adapter that was never set gives an ok empty text.
    return {true, set_.value(adapter)};
}

InterfaceDns::Value ResolvedInterfaceDns::dhcpNameServer(const QString& adapter) {
    // Once this process has set a link, resolved reports our list for it, so the list captured
    // before the first change answers instead.
    if (previous_.contains(adapter))
        return {true, previous_.value(adapter)};
    const int ifindex = indexOf_(adapter);
    if (ifindex <= 0)
        return {};
    return linkServers(ifindex);
}

bool ResolvedInterfaceDns::setNameServer(const QString& adapter, const QString& value) {
    const int ifindex = indexOf_(adapter);
    // A missing link fails every write, a clear included.
    if (ifindex <= 0)
        return false;

    if (value.isEmpty()) {
        if (!set_.contains(adapter))
            return true; // nothing of ours on the link
        // If resolved refuses the revert, both maps and the record stay as they are, so clearing
        // again retries it.
        if (!revert(ifindex, previous_.value(adapter)))
            return false;
        set_.remove(adapter);
        previous_.remove(adapter);
        (void)saveRecord();
        return true;
    }
    // Only the first change on a link captures its list; later changes keep that original, so a
    // clear goes back past all of them. A failed read stops here, before anything is recorded.
    if (!set_.contains(adapter)) {
        const Value before = linkServers(ifindex);
        if (!before.ok)
            return false;
        previous_.insert(adapter, before.text);
    }
    // Recorded before resolved hears of it; a refused call leaves a record
    // whose undo gives the link its own list again, which is harmless.
    const std::optional<QString> earlier =
        set_.contains(adapter) ? std::optional(set_.value(adapter)) : std::nullopt;
    // Rolls the maps back: to the earlier value when the link was already ours, otherwise the link
    // is forgotten along with its captured previous list.
    const auto forget = [&] {
        if (earlier) {
            set_.insert(adapter, *earlier);
        } else {
            set_.remove(adapter);
            previous_.remove(adapter);
        }
    };
    set_.insert(adapter, value);
    if (!saveRecord()) {
        // Without a record a crash would leave the choice in force for good.
        forget();
        return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("SetLinkDNS"));
    call << ifindex << QVariant::fromValue(records(hostAddresses(value)));
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kTimeoutMs);
    // The rolled-back maps are written again, best effort, so the record matches what resolved
    // still holds.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        forget();
        (void)saveRecord();
        return false;
    }
    return true;
}

} // namespace qv
