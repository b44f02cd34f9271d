#include "helper/helperrecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>

// The record is lines of words, written whole for each change, so it must
// be quick to write with a thousand routes in it:
//   client <bus name>
//   added <ten numbers>      a route added for the client
//   removed <ten numbers>    a default route deleted for the client
//   dns <adapter> <before>   percent-encoded; the adapter's NameServer before
// The ten numbers are a row's destination, mask, next hop, interface index,
// type, protocol, metric 1, table, kernel protocol and preferred source.

namespace qv {

namespace {

void appendRow(QByteArray& out, const char* kind, const IpForwardRow& r) {
    out += kind;
    for (quint32 v : {r.destination, r.mask, r.nextHop, r.ifIndex, r.type, r.protocol, r.metric1,
                      r.kernel.table, r.kernel.protocol, r.kernel.preferredSource}) {
        out += ' ';
        out += QByteArray::number(v);
    }
    out += '\n';
}

bool rowOf(const QList<QByteArray>& words, IpForwardRow& r) {
    if (words.size() != 11)
        return false;
    quint32 v[10];
    for (int i = 0; i < 10; ++i) {
        bool ok = false;
        v[i] = words[i + 1].toUInt(&ok);
        if (!ok)
            return false;
    }
    r = {};
    r.destination = v[0];
    r.mask = v[1];
    r.nextHop = v[2];
    r.ifIndex = v[3];
    r.type = v[4];
    r.protocol = v[5];
    r.metric1 = v[6];
    r.kernel = {v[7], v[8], v[9]};
    return true;
}

QByteArray encoded(const QString& text) {
    const QByteArray e = QUrl::toPercentEncoding(text);
    return e.isEmpty() ? QByteArrayLiteral("-") : e;
}

QString decoded(const QByteArray& word) {
    return word == "-" ? QString() : QUrl::fromPercentEncoding(word);
}

} // namespace

bool HelperRecord::save(const Clients& clients) const {
    QByteArray text;
    for (auto it = clients.cbegin(); it != clients.cend(); ++it) {
        const ClientChanges& c = it.value();
        if (c.isEmpty())
            continue;
        text += "client " + encoded(it.key()) + '\n';
        for (const IpForwardRow& r : c.addedRoutes)
            appendRow(text, "added", r);
        for (const IpForwardRow& r : c.removedDefaultRoutes)
            appendRow(text, "removed", r);
        for (const auto& [adapter, before] : c.nameServersBefore)
            text += "dns " + encoded(adapter) + ' ' + encoded(before) + '\n';
    }
    if (text.isEmpty())
        return !QFile::exists(path_) || QFile::remove(path_);
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // Replaced whole by a rename, but not synced to disk: the record is
    // there for a helper that dies, and the routes it names do not outlive
    // a power cut either. A sync per route made each change ten times slower.
    const QString next = path_ + QStringLiteral(".new");
    QFile file(next);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(text) == text.size() && file.flush();
    file.close();
    return written && std::rename(QFile::encodeName(next).constData(),
                                  QFile::encodeName(path_).constData()) == 0;
}

HelperRecord::Clients HelperRecord::load() const {
    Clients clients;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return clients;
    QString client;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2 && words[0] == "client") {
            client = decoded(words[1]);
            continue;
        }
        if (client.isEmpty())
            continue;
        IpForwardRow row;
        if (words[0] == "added" && rowOf(words, row))
            clients[client].addedRoutes << row;
        else if (words[0] == "removed" && rowOf(words, row))
            clients[client].removedDefaultRoutes << row;
        else if (words[0] == "dns" && words.size() == 3)
            clients[client].nameServersBefore.append({decoded(words[1]), decoded(words[2])});
    }
    for (auto it = clients.begin(); it != clients.end();)
        it = it.value().isEmpty() ? clients.erase(it) : std::next(it);
    return clients;
}

} // namespace qv
