/*
 * Works out which rights the client lacks and returns them as lines of user text in the chosen
 * language. It reads them from the text of a process status file and from the access found
 * elsewhere. field() pulls one line's value, and effectiveRoot() reads the effective user id from
 * it. The text-taking missing() combines that with the CapEff mask; the other overload only reads
 * /proc/self/status and hands its text on.
 */
#include "core/privileges.h"

#include "core/language.h"

#include <QFile>

namespace qv {

namespace {

// The value of a "Name:\t..." line, or a null text when there is none.
QString field(const QString& statusText, QLatin1String name) {
    for (const QString& line : statusText.split(QLatin1Char('\n'))) {
        // The name must be followed directly by a colon, so "Uid" does not match a line such as
        // "UidX:".
        if (line.startsWith(name) && line.mid(name.size()).startsWith(QLatin1Char(':')))
            return line.mid(name.size() + 1).trimmed();
    }
    return {};
}

bool effectiveRoot(const QString& statusText) {
    // "Uid:" lists the real, effective, saved and file system user ids.
    const QStringList ids =
        field(statusText, QLatin1String("Uid")).split(QLatin1Char('\t'), Qt::SkipEmptyParts);
    bool ok = false;
    // The second entry is the effective id: for "Uid:\t1000\t0\t0\t0" it is 0, which counts as
    // root. A missing line or a non-number leaves ok false, so that case never counts as root.
    return ids.size() >= 2 && ids[1].trimmed().toUInt(&ok) == 0 && ok;
}

} // namespace

QStringList Privileges::missing(const QString& statusText, const Access& access, int langtype) {
    const bool root = effectiveRoot(statusText);
    bool ok = false;
    const quint64 effective = field(statusText, QLatin1String("CapEff")).toULongLong(&ok, 16);
    // Root holds every bit; otherwise the hexadecimal CapEff mask is used, or nothing when it is
    // missing or unreadable. For CapEff 0000000000003000, bits 12 and 13 are set, so neither
    // capability line is added.
    const quint64 held = root ? ~quint64(0) : ok ? effective : 0;
    QStringList lines;
    // Going through the helper, CAP_NET_ADMIN is not checked; only a reported helper problem
    // becomes a line.
    if (access.throughHelper) {
        if (!access.helperProblem.isEmpty())
            lines << Language::choose(
                         langtype, QStringLiteral("网络助手服务不可用：无法修改路由和拨号（%1）"),
                         QStringLiteral("The network helper service is not available: routes "
                                        "and dialling will not work (%1)"))
                         .arg(access.helperProblem);
    } else if (!(held & (quint64(1) << capNetAdmin))) {
        lines << Language::choose(
            langtype, QStringLiteral("缺少网络管理权限 (CAP_NET_ADMIN)：无法修改路由和拨号"),
            QStringLiteral("Missing network administration (CAP_NET_ADMIN): routes and dialling "
                           "will not work"));
    }
    if (!access.pingSockets && !(held & (quint64(1) << capNetRaw)))
        lines << Language::choose(
            langtype,
            QStringLiteral("缺少原始套接字权限 (CAP_NET_RAW)，且 ping 套接字不对本用户开放 "
                           "(net.ipv4.ping_group_range)：无法测量线路延时"),
            QStringLiteral("Missing raw sockets (CAP_NET_RAW), and ping sockets are closed to "
                           "this user (net.ipv4.ping_group_range): line latency cannot be "
                           "measured"));
    return lines;
}

QStringList Privileges::missing(const Access& access, int langtype) {
    QFile status(QStringLiteral("/proc/self/status"));
    // An unreadable status file gives an empty text, which grants nothing, so every right not
    // covered by access is reported.
    const QString text = status.open(QIODevice::ReadOnly | QIODevice::Text)
                             ? QString::fromLatin1(status.readAll())
                             : QString();
    return missing(text, access, langtype);
}

} // namespace qv
