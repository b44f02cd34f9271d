#pragma once

#include <QString>
#include <QStringList>

namespace qv {

// What the client needs beyond an ordinary user, checked at start so that
// a missing right is said plainly instead of failing later in silence:
// routes and pppd need CAP_NET_ADMIN, ICMP echo on raw sockets needs
// CAP_NET_RAW. An effective user id of 0 counts as holding both.
class Privileges {
public:
    static constexpr int capNetAdmin = 12;
    static constexpr int capNetRaw = 13;

    // The missing rights as user text, one line each, read from the text of
    // /proc/<pid>/status (its "Uid:" and "CapEff:" lines). A text without
    // a readable "CapEff:" line grants nothing.
    static QStringList missing(const QString& statusText, int langtype);

    // The same for this process.
    static QStringList missing(int langtype);
};

} // namespace qv
