#include "helper/helperrecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace qv {

namespace {

QJsonObject rowObject(const IpForwardRow& r) {
    const auto n = [](quint32 v) { return double(v); };
    return {{"destination", n(r.destination)},
            {"mask", n(r.mask)},
            {"nextHop", n(r.nextHop)},
            {"ifIndex", n(r.ifIndex)},
            {"type", n(r.type)},
            {"protocol", n(r.protocol)},
            {"metric1", n(r.metric1)},
            {"table", n(r.kernel.table)},
            {"kernelProtocol", n(r.kernel.protocol)},
            {"preferredSource", n(r.kernel.preferredSource)}};
}

IpForwardRow rowOf(const QJsonObject& o) {
    const auto n = [&o](const char* key) {
        return quint32(o.value(QLatin1String(key)).toDouble());
    };
    IpForwardRow r;
    r.destination = n("destination");
    r.mask = n("mask");
    r.nextHop = n("nextHop");
    r.ifIndex = n("ifIndex");
    r.type = n("type");
    r.protocol = n("protocol");
    r.metric1 = n("metric1");
    r.kernel.table = n("table");
    r.kernel.protocol = n("kernelProtocol");
    r.kernel.preferredSource = n("preferredSource");
    return r;
}

QJsonArray rowsArray(const QList<IpForwardRow>& rows) {
    QJsonArray a;
    for (const IpForwardRow& r : rows)
        a.append(rowObject(r));
    return a;
}

QList<IpForwardRow> rowsOf(const QJsonValue& value) {
    QList<IpForwardRow> rows;
    for (const QJsonValue& v : value.toArray())
        if (v.isObject())
            rows << rowOf(v.toObject());
    return rows;
}

} // namespace

bool HelperRecord::save(const Clients& clients) const {
    QJsonObject all;
    for (auto it = clients.cbegin(); it != clients.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        QJsonArray dns;
        for (const auto& [adapter, before] : it.value().nameServersBefore)
            dns.append(QJsonObject{{"adapter", adapter}, {"before", before}});
        all.insert(it.key(),
                   QJsonObject{{"addedRoutes", rowsArray(it.value().addedRoutes)},
                               {"removedDefaultRoutes", rowsArray(it.value().removedDefaultRoutes)},
                               {"nameServersBefore", dns}});
    }
    if (all.isEmpty())
        return !QFile::exists(path_) || QFile::remove(path_);
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(all).toJson());
    return file.commit();
}

HelperRecord::Clients HelperRecord::load() const {
    Clients clients;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return clients;
    const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        const QJsonObject o = it.value().toObject();
        ClientChanges c;
        c.addedRoutes = rowsOf(o.value(QLatin1String("addedRoutes")));
        c.removedDefaultRoutes = rowsOf(o.value(QLatin1String("removedDefaultRoutes")));
        for (const QJsonValue& v : o.value(QLatin1String("nameServersBefore")).toArray()) {
            const QJsonObject d = v.toObject();
            c.nameServersBefore.append({d.value(QLatin1String("adapter")).toString(),
                                        d.value(QLatin1String("before")).toString()});
        }
        if (!c.isEmpty())
            clients.insert(it.key(), c);
    }
    return clients;
}

} // namespace qv
