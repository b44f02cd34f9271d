/*
 * Builds the form bodies of the running-link status reports and reads the server's answer to them.
 * form and stopform send the same facts, but stopform has no field of the client's own address and
 * sends userpeerip under the name clientip. reportanswer compares the whole reply with the three
 * codes from AgreedValues. reportmessage turns its result into text in the interface language.
 */
#include "service/statusreport.h"

#include "core/language.h"
#include "service/agreedvalues.h"

namespace qv {

// The counters go as decimal text through QString::number.
FormRequest StatusReport::form() const {
    return {{QStringLiteral("serverip"), serverip},
            {QStringLiteral("userpeerip"), userpeerip},
            {QStringLiteral("clientip"), clientip},
            {QStringLiteral("uniqueid"), uniqueid},
            {QStringLiteral("username"), username},
            {QStringLiteral("xmitdata"), QString::number(xmitdata)},
            {QStringLiteral("recvdata"), QString::number(recvdata)},
            {QStringLiteral("onlinetime"), QString::number(onlinetime)}};
}

FormRequest StatusReport::stopform() const {
    return {{QStringLiteral("serverip"), serverip},
            {QStringLiteral("clientip"), userpeerip},
            {QStringLiteral("uniqueid"), uniqueid},
            {QStringLiteral("username"), username},
            {QStringLiteral("xmitdata"), QString::number(xmitdata)},
            {QStringLiteral("recvdata"), QString::number(recvdata)},
            {QStringLiteral("onlinetime"), QString::number(onlinetime)}};
}

// The codes are tested in a fixed order: over limit, then expired, then used up. If two codes are
// equal, the earlier test wins, and a reply matching none is None.
ReportAnswer reportanswer(const QString& reply, const AgreedValues& agreed) {
    if (reply == agreed.overlimitcode)
        return ReportAnswer::OverLimit;
    if (reply == agreed.expiredcode)
        return ReportAnswer::Expired;
    if (reply == agreed.usedupcode)
        return ReportAnswer::UsedUp;
    return ReportAnswer::None;
}

QString reportmessage(ReportAnswer answer, int langtype) {
    // The traditional form is made from its own text where it differs.
    auto pick = [langtype](const QString& simplified, const QString& traditionalSource,
                           const QString& english) {
        // English takes the English text and Traditional converts the traditional source with
        // Language::totraditional. Any other langtype gets the simplified text.
        if (langtype == Language::English)
            return english;
        if (langtype == Language::Traditional)
            return Language::totraditional(traditionalSource);
        return simplified;
    };
    switch (answer) {
    case ReportAnswer::OverLimit: {
        const QString text =
            QStringLiteral("您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开");
        return pick(text, text,
                    QStringLiteral("Your account has been beyond the online computer connection "
                                   "number, please check the previous connection is "
                                   "disconnected"));
    }
    // For Expired and UsedUp the traditional source is worded differently from the simplified
    // text; OverLimit uses one text for both.
    case ReportAnswer::Expired:
        return pick(QStringLiteral("您的帐户已经已过期，请充值后再试"),
                    QStringLiteral("您的帐户已过期，请充值后再试"),
                    QStringLiteral("This account has expired, please recharge in time to use"));
    case ReportAnswer::UsedUp:
        return pick(QStringLiteral("您的帐户使用时间已用过，请充值后再试"),
                    QStringLiteral("您的帐户使用时间已用完，请充值后再试"),
                    QStringLiteral("This account use time have used, please recharge in time "
                                   "to use"));
    case ReportAnswer::None:
        break;
    }
    // Reached only for None, which gets an empty message.
    return {};
}

} // namespace qv
