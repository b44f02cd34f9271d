#include "routing/resolvconfinterfacedns.h"

#include "core/config.h"
#include "routing/iphelperlines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <net/if.h>

namespace qv {

ResolvConfInterfaceDns::ResolvConfInterfaceDns(QString resolvConfPath, QString statePath,
                                               LinkExists linkExists)
    : resolvConfPath_(std::move(resolvConfPath)), statePath_(std::move(statePath)),
      linkExists_(std::move(linkExists)) {}

std::unique_ptr<ResolvConfInterfaceDns> ResolvConfInterfaceDns::fromConfig(const Config& config) {
    return std::make_unique<ResolvConfInterfaceDns>(
        config.text(QStringLiteral("dns/resolvconf"), QStringLiteral("/etc/resolv.conf")),
        config.text(QStringLiteral("dns/statefile"),
                    QStringLiteral("/var/lib/qorvane/interface-dns.json")));
}

ResolvConfInterfaceDns::LinkExists ResolvConfInterfaceDns::defaultLinkExists() {
    return [](const QString& adapter) {
        return !adapter.isEmpty() && if_nametoindex(adapter.toLocal8Bit().constData()) != 0;
    };
}

QStringList ResolvConfInterfaceDns::nameservers(const QString& resolvConf) {
    static const QRegularExpression line(QStringLiteral("^\\s*nameserver\\s+(\\S+)"));
    QStringList result;
    for (const QString& text : resolvConf.split(u'\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch())
            result << m.captured(1);
    }
    return result;
}

bool ResolvConfInterfaceDns::loadState(State& state) const {
    state = State();
    QFile file(statePath_);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    state.held = true;
    // "originalBytes" keeps a file that is not UTF-8 exactly; a record
    // without it holds the text alone.
    const QJsonValue bytes = root.value(QStringLiteral("originalBytes"));
    if (bytes.isString())
        state.original = QByteArray::fromBase64(bytes.toString().toLatin1());
    else
        state.original = root.value(QStringLiteral("original")).toString().toUtf8();
    for (const QJsonValue& v : root.value(QStringLiteral("interfaces")).toArray()) {
        const QJsonObject entry = v.toObject();
        state.values.append({entry.value(QStringLiteral("adapter")).toString(),
                             entry.value(QStringLiteral("NameServer")).toString()});
    }
    return true;
}

bool ResolvConfInterfaceDns::saveState(const State& state) const {
    if (!state.held) {
        return !QFile::exists(statePath_) || QFile::remove(statePath_);
    }
    QJsonArray interfaces;
    for (const auto& [adapter, value] : state.values)
        interfaces.append(QJsonObject{{QStringLiteral("adapter"), adapter},
                                      {QStringLiteral("NameServer"), value}});
    const QJsonObject root{
        {QStringLiteral("original"), QString::fromUtf8(state.original)},
        {QStringLiteral("originalBytes"), QString::fromLatin1(state.original.toBase64())},
        {QStringLiteral("interfaces"), interfaces}};
    QDir().mkpath(QFileInfo(statePath_).absolutePath());
    QSaveFile file(statePath_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(root).toJson());
    return file.commit();
}

bool ResolvConfInterfaceDns::readResolvConf(QByteArray& text) const {
    QFile file(resolvConfPath_);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = file.readAll();
    return true;
}

bool ResolvConfInterfaceDns::writeResolvConf(const QByteArray& text) const {
    // The resolv.conf is often a link into a directory some tool owns; the
    // new text goes where it points, replaced in one step so the resolver
    // never reads half a file.
    QString target = QFileInfo(resolvConfPath_).canonicalFilePath();
    if (target.isEmpty())
        target = resolvConfPath_;
    const QFileDevice::Permissions mode = QFile::exists(target)
                                              ? QFile::permissions(target)
                                              : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther;
    {
        QSaveFile file(target);
        if (file.open(QIODevice::WriteOnly)) {
            file.setPermissions(mode);
            file.write(text);
            if (file.commit())
                return true;
        }
    }
    // A file mounted over its place (a container's resolv.conf, a service
    // whose /etc is read-only but for this file) cannot be replaced, only
    // rewritten where it is.
    QFile file(target);
    if (!QFile::exists(target) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text) == text.size() && file.flush();
}

QByteArray ResolvConfInterfaceDns::effective(const State& state) const {
    // Only addresses go into the file: a value is a list of them and nothing
    // else may ride along into the resolver's configuration. The machine's
    // other lines stay as they were, byte for byte.
    QList<QByteArray> servers;
    for (const auto& pair : state.values)
        for (const QString& address : hostAddresses(pair.second))
            if (!servers.contains(address.toLatin1()))
                servers << address.toLatin1();
    QList<QByteArray> out;
    bool placed = false;
    for (const QByteArray& line : state.original.split('\n')) {
        if (line.trimmed().startsWith("nameserver")) {
            if (!placed)
                for (const QByteArray& s : servers)
                    out << "nameserver " + s;
            placed = true;
            continue;
        }
        out << line;
    }
    if (!placed) {
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        for (const QByteArray& s : servers)
            out << "nameserver " + s;
        out << QByteArray();
    }
    return out.join('\n');
}

bool ResolvConfInterfaceDns::apply(State& state) const {
    state.values.removeIf([&](const QPair<QString, QString>& pair) {
        return pair.second.isEmpty() || !linkExists_(pair.first);
    });
    if (state.values.isEmpty()) {
        // The record goes only once the machine's own file is back: without
        // it a failed write would lose the original for good.
        if (!writeResolvConf(state.original))
            return false;
        state = State();
        return saveState(state);
    }
    // The state first: after a crash between the two writes the original
    // is still known.
    return saveState(state) && writeResolvConf(effective(state));
}

bool ResolvConfInterfaceDns::recover() {
    State state;
    if (!loadState(state))
        return false;
    if (!state.held)
        return true; // nothing recorded, nothing to undo
    // Only a run that ended without restoring leaves servers held: none of
    // them is wanted any more, not even those of links that still exist,
    // or the next run would take them for the machine's own.
    state.values.clear();
    return apply(state);
}

InterfaceDns::Value ResolvConfInterfaceDns::nameServer(const QString& adapter) {
    State state;
    if (!loadState(state))
        return {};
    for (const auto& [name, value] : state.values)
        if (name == adapter)
            return {true, value};
    return {true, QString()};
}

InterfaceDns::Value ResolvConfInterfaceDns::dhcpNameServer(const QString& /*adapter*/) {
    State state;
    if (!loadState(state))
        return {};
    QByteArray text = state.original;
    if (!state.held && !readResolvConf(text))
        return {};
    return {true, nameservers(QString::fromUtf8(text)).join(u' ')};
}

bool ResolvConfInterfaceDns::setNameServer(const QString& adapter, const QString& value) {
    State state;
    if (!loadState(state))
        return false;
    if (!state.held) {
        if (value.isEmpty())
            return true; // nothing of ours to take back
        if (!readResolvConf(state.original))
            return false;
        state.held = true;
    }
    bool found = false;
    for (auto& pair : state.values) {
        if (pair.first == adapter) {
            pair.second = value;
            found = true;
        }
    }
    if (!found)
        state.values.append({adapter, value});
    return apply(state);
}

} // namespace qv
