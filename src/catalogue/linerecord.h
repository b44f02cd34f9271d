#pragma once

#include <QString>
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
    // The same with the address field turned into the address by decode,
    // for a caller that keeps addresses it has decoded before.
    static ps fromEntryWith(const QString& key, const QString& value,
                            const std::function<QString(const QString&)>& decode);
};

} // namespace qv
