#pragma once

#include <QString>
#include <QtGlobal>

namespace qv::dialtexts {

// "Error:" + code + " " + reason for a dial error (602 to 1000).
QString dialerror(int langtype, int code);
// A byte counter in thousands, rounded half to even ("KB" as shown).
quint64 kilobytes(quint32 bytes);
// "hh:nn:ss" of a duration; whole days are dropped.
QString onlinetime(qint64 ms);
// The traffic display: sent and received, then the online time.
QString traffic(int langtype, quint32 sent, quint32 received, qint64 onlineMs);
// A dial's state counts as connected.
bool connected(int code, const QString& statusText);
// A state code from 602 to 1000 is a dial error.
bool dialerrorcode(int code);

} // namespace qv::dialtexts
