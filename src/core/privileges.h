#pragma once

#include <QString>
#include <QStringList>

namespace qv {

// What the client needs beyond an ordinary user, checked at start so that
// a missing right is said plainly instead of failing later in silence.
// Routes, DNS and pppd need CAP_NET_ADMIN, or the helper service that
// makes those changes for a client run as its user. ICMP echo needs a ping
// socket open to the user's group, or raw sockets (CAP_NET_RAW). An
// effective user id of 0 counts as holding both capabilities.
class Privileges {
public:
    static constexpr int capNetAdmin = 12;
    static constexpr int capNetRaw = 13;

    // What the process can reach besides its capabilities.
    struct Access {
        // Routes, DNS and dialling are asked of the helper service.
        bool throughHelper = false;
        // Why the helper service does not answer; empty when it does.
        QString helperProblem;
        // ICMP ping sockets are open to this process.
        bool pingSockets = false;
    };

    // The missing rights as user text, one line each, read from the text of
    // /proc/<pid>/status (its "Uid:" and "CapEff:" lines) and the access
    // found. A text without a readable "CapEff:" line grants nothing.
    static QStringList missing(const QString& statusText, const Access& access, int langtype);
    static QStringList missing(const QString& statusText, int langtype) {
        return missing(statusText, Access{}, langtype);
    }

    // The same for this process.
    static QStringList missing(const Access& access, int langtype);
};

} // namespace qv
