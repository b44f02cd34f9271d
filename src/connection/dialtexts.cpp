/*
 * Produces a dial's user-facing texts in the chosen language (error lines, traffic and online
 * time) and the two tests that classify a dial's state code.
 */
#include "connection/dialtexts.h"

#include "connection/dialer.h"
#include "core/language.h"

namespace qv::dialtexts {

namespace {

// Codes with one cause share a text; any code not listed gets the generic "replace the line" text.
QString reason(int langtype, int code) {
    switch (code) {
    case 930:
        return Language::choose(langtype, QStringLiteral("服务器无法进行身份验证"),
                                QStringLiteral("cannot be authenticated"));
    case 691:
        return Language::choose(langtype, QStringLiteral("用户名和密码无法验证"),
                                QStringLiteral("Username or password cannot be verified"));
    case 619:
    case 800:
        return Language::choose(langtype, QStringLiteral("可能您的网络有限制或此线路存在故障"),
                                QStringLiteral("May your network to limit or the line fault"));
    case 756:
    case 633:
        return Language::choose(
            langtype, QStringLiteral("系统故障，请重新打开客户端或重新启动电脑"),
            QStringLiteral("System fault, please open the client or restart the computer"));
    default:
        return Language::choose(langtype, QStringLiteral("无法连接，请更换线路"),
                                QStringLiteral("Unable to connect, please replace the line"));
    }
}

QString twoDigits(qint64 n) {
    // Pads to two digits; larger numbers keep all their digits.
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString dialerror(int langtype, int code) {
    return Language::choose(langtype, QStringLiteral("错误："), QStringLiteral("Error:")) +
           QString::number(code) + QLatin1Char(' ') + reason(langtype, code);
}

quint64 kilobytes(quint32 bytes) {
    quint64 whole = bytes / 1000;
    const quint32 rest = bytes % 1000;
    // Rounds half to even: 1499 gives 1, 1500 gives 2, 2500 gives 2 and 2501 gives 3.
    if (rest > 500 || (rest == 500 && whole % 2 == 1))
        ++whole;
    return whole;
}

QString onlinetime(qint64 ms) {
    // A negative duration counts as zero. Hours wrap at 24, so 90061000 ms (25 h 1 min 1 s) shows
    // "01:01:01".
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    return twoDigits(seconds / 3600 % 24) + QLatin1Char(':') + twoDigits(seconds / 60 % 60) +
           QLatin1Char(':') + twoDigits(seconds % 60);
}

QString traffic(int langtype, quint32 sent, quint32 received, qint64 onlineMs) {
    const QString kb = QStringLiteral("KB");
    return Language::choose(langtype, QStringLiteral("已加速:"), QStringLiteral("Data:")) +
           QString::number(kilobytes(sent)) + kb + QLatin1Char('/') +
           QString::number(kilobytes(received)) + kb +
           Language::choose(langtype, QStringLiteral("  在线时间:"), QStringLiteral("  Time:")) +
           onlinetime(onlineMs);
}

bool connected(int code, const QString& statusText) {
    // Either the connected code or the status text alone is enough.
    return code == Dialer::Connected || statusText == QLatin1String("Connected/Online");
}

bool dialerrorcode(int code) {
    // The bounds are inclusive, so 601 (invalid handle) and 1001 are not errors here.
    return code >= 602 && code <= 1000;
}

} // namespace qv::dialtexts
