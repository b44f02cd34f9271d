#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <functional>

namespace qv {

struct DecodingKeys;

// The record behind one row of the line tree.
struct ps {
    QString ip; // unscrambled server address, the probe target
    QString name;
    QString delay; // "NA" until measured
    QString lostpacket;
    QString sendtimes;
    qint32 losttimes = 0;
    QString onlinerate;
    QString l2tpstatus;
    QString marknum;
    QString mode;
    QString modekey;

    // A row's record from a line list entry: the value is cut at "," and its
    // fourth field again at "|", both with the splitting rule, so an empty
    // field moves every later one forward.
    static ps fromentry(const QString& key, const QString& value, const DecodingKeys& keys);
    // The same for a caller that keeps what it made before: decode turns the
    // address field into the address, and share turns every other non-empty
    // field into the text the record keeps (a text it already holds, so
    // lines that repeat a field share one string). Both see the field as a
    // view into value; the address field's view is null exactly when the
    // field is missing, as fromentry's cut gives it.
    static ps fromEntryWith(const QString& key, const QString& value,
                            const std::function<QString(QStringView)>& decode,
                            const std::function<QString(QStringView)>& share);
};

} // namespace qv
