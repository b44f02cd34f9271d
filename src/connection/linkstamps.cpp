/*
 * Builds a dial's entry name and unique id from the moment it starts.
 */
#include "connection/linkstamps.h"

#include "core/random.h"

namespace qv::linkstamps {

namespace {

QString clockpart(const QDateTime& at) {
    const QTime t = at.time();
    // At 09:05:07.003 this gives "95703", so on 3 March the entry name is "030395703".
    return QString::number(t.hour()) + QString::number(t.minute()) + QString::number(t.second()) +
           QStringLiteral("%1").arg(t.msec(), 2, 10, QLatin1Char('0'));
}

} // namespace

QString entryname(const QDateTime& at) {
    return at.toString(QStringLiteral("MMdd")) + clockpart(at);
}

QString uniqueid(const QDateTime& at, Random& random) {
    QString id = at.toString(QStringLiteral("yyyyMMdd")) + clockpart(at);
    for (int i = 0; i < 8; ++i)
        id += QChar(u'0' + random.bounded(10));
    return id;
}

} // namespace qv::linkstamps
