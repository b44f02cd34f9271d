/*
 * Keeps the route plans' record as a JSON file holding two arrays of route rows. toJson and
 * fromJson carry every IpForwardRow field, kernel ones included, under fixed keys. save replaces
 * the whole file through QSaveFile, and deletes it for an empty record. load reads the file back
 * and keeps only the rows of the kind their array holds.
 */
#include "routing/routerecord.h"

#include "core/config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace qv {

namespace {

QJsonObject toJson(const IpForwardRow& r) {
    // JSON numbers are doubles, and every quint32 fits in one exactly, so a row comes back bit for
    // bit.
    const auto n = [](quint32 v) { return double(v); };
    return {{"destination", n(r.destination)},
            {"mask", n(r.mask)},
            {"policy", n(r.policy)},
            {"nextHop", n(r.nextHop)},
            {"ifIndex", n(r.ifIndex)},
            {"type", n(r.type)},
            {"protocol", n(r.protocol)},
            {"age", n(r.age)},
            {"nextHopAs", n(r.nextHopAs)},
            {"metric1", n(r.metric1)},
            {"metric2", n(r.metric2)},
            {"metric3", n(r.metric3)},
            {"metric4", n(r.metric4)},
            {"metric5", n(r.metric5)},
            {"table", n(r.kernel.table)},
            {"kernelProtocol", n(r.kernel.protocol)},
            {"preferredSource", n(r.kernel.preferredSource)}};
}

IpForwardRow fromJson(const QJsonObject& o) {
    const auto n = [&o](const char* key) {
        // A missing or non-numeric key reads as 0, so a row from a file with fewer keys has those
        // fields zero.
        return quint32(o.value(QLatin1String(key)).toDouble());
    };
    IpForwardRow r;
    r.destination = n("destination");
    r.mask = n("mask");
    r.policy = n("policy");
    r.nextHop = n("nextHop");
    r.ifIndex = n("ifIndex");
    r.type = n("type");
    r.protocol = n("protocol");
    r.age = n("age");
    r.nextHopAs = n("nextHopAs");
    r.metric1 = n("metric1");
    r.metric2 = n("metric2");
    r.metric3 = n("metric3");
    r.metric4 = n("metric4");
    r.metric5 = n("metric5");
    r.kernel.table = n("table");
    r.kernel.protocol = n("kernelProtocol");
    r.kernel.preferredSource = n("preferredSource");
    return r;
}

} // namespace

RouteRecord RouteRecord::fromConfig(const Config& config) {
    return RouteRecord(config.text(QStringLiteral("routing/statefile"),
                                   QStringLiteral("/var/lib/qorvane/routes.json")));
}

bool RouteRecord::save(const Contents& contents) const {
    // Nothing is left to undo, so the file goes; this returns true even when there was no file.
    if (contents.isEmpty()) {
        clear();
        return true;
    }
    // The record's directory may not exist yet on a first run.
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        return false;
    const auto rows = [](const QList<IpForwardRow>& list) {
        QJsonArray out;
        for (const IpForwardRow& row : list)
            out.append(toJson(row));
        return out;
    };
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set while the file is still QSaveFile's temporary one, so it is owner-only before any row is
    // written to it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(
        QJsonDocument(QJsonObject{{"removedDefaultRoutes", rows(contents.removedDefaultRoutes)},
                                  {"addedHostRoutes", rows(contents.addedHostRoutes)}})
            .toJson());
    // On a failed write or rename, commit returns false and the old record stays as it was.
    return file.commit();
}

RouteRecord::Contents RouteRecord::load() const {
    QFile file(path_);
    // No file means no run left anything to undo.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that is not a JSON object yields an empty object, so both arrays read as empty.
    const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
    Contents contents;
    for (const auto& value : document.value("removedDefaultRoutes").toArray()) {
        // Only whole default routes: anything else in the file is not ours.
        const IpForwardRow row = fromJson(value.toObject());
        // For example, destination 0 with mask 0 is kept, while destination 0 with mask 0xffffff00
        // is dropped.
        if (row.destination == 0 && row.mask == 0)
            contents.removedDefaultRoutes << row;
    }
    for (const auto& value : document.value("addedHostRoutes").toArray()) {
        // Only host routes: deleting anything wider could cut the machine off.
        const IpForwardRow row = fromJson(value.toObject());
        // A row with destination 0 and mask 0xffffffff is dropped too: that is the default slot,
        // not a host.
        if (row.destination != 0 && row.mask == 0xffffffffu)
            contents.addedHostRoutes << row;
    }
    return contents;
}

void RouteRecord::clear() const {
    // Removing a file that is not there is harmless, and the result is not checked.
    QFile::remove(path_);
}

} // namespace qv
