#pragma once

#include "core/httptransport.h"

#include <QString>
#include <QtGlobal>

namespace qv {

struct AgreedValues;

// One report of a running link to the management server.
struct StatusReport {
    QString serverip;
    QString userpeerip;
    QString clientip;
    QString uniqueid;
    QString username;
    quint32 xmitdata = 0;
    quint32 recvdata = 0;
    qint64 onlinetime = 0;

    // The form of a status report, fields in wire order.
    FormRequest form() const;
    // The end-of-link report: the same facts in its own order.
    FormRequest stopform() const;
};

// The three answers that end a link.
enum class ReportAnswer { None, OverLimit, Expired, UsedUp };

// Compares the whole reply body, exactly, with the codes in order.
ReportAnswer reportanswer(const QString& reply, const AgreedValues& agreed);
// The message shown for an answer, in the interface language.
QString reportmessage(ReportAnswer answer, int langtype);

} // namespace qv
