/*
 * Turns a line's mark number, or the pre-connect check's reply, into the user name and password to
 * dial with, plus whether the account's own password is used (directauth). credentialsformark
 * settles the marks it knows and returns nothing for the rest, so that the caller falls back to
 * readpreconnect.
 */
#include "connection/credentials.h"

#include "core/strings.h"
#include "host/fielddecoding.h"
#include "service/agreedvalues.h"

namespace qv {

std::optional<DialCredentials> credentialsformark(const QString& marknum, const QString& loginuser,
                                                  const QString& loginpass) {
    // Mark 1 dials with the login exactly as typed.
    if (marknum == QLatin1String("1"))
        return DialCredentials{loginuser, loginpass, true};
    static const QStringList prefixed{QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                      QStringLiteral("6"), QStringLiteral("7")};
    // Marks 3 to 7 put a fixed prefix and the mark before the user name, joined by a backslash.
    // For example, mark 4 and user bob give that prefix, then "4\bob".
    if (prefixed.contains(marknum))
        return DialCredentials{QStringLiteral("daduradur0") + marknum + QLatin1Char('\\') +
                                   loginuser,
                               loginpass, true};
    return std::nullopt;
}

PreconnectReading readpreconnect(const QString& reply, const QString& loginuser,
                                 const QString& loginpass, const AgreedValues& agreed,
                                 const DecodingKeys& keys) {
    PreconnectReading reading;
    // An empty reply keeps the default NetworkFailure outcome.
    if (reply.isEmpty())
        return reading;
    reading.outcome = PreconnectReading::Outcome::Credentials;
    if (reply == agreed.codeA) {
        reading.credentials = {loginuser, loginpass, true};
        return reading;
    }
    Fields5 pieces;
    strings(reply).split5(pieces, agreed.codeB);
    // A second field after splitting on codeB means server-issued credentials: the user name is
    // base64-decoded twice, the password is decoded with the keys, and directauth is false.
    // Otherwise the reply is split on codeC, only the user name comes from it, and the account
    // password is kept.
    if (!pieces[1].isEmpty()) {
        reading.credentials = {base64totext(base64totext(pieces[0])), decodepass(pieces[1], keys),
                               false};
    } else {
        strings(reply).split5(pieces, agreed.codeC);
        reading.credentials = {base64totext(base64totext(pieces[1])), loginpass, true};
    }
    // Any branch can yield an empty user name, which turns the outcome into NoUserName.
    if (reading.credentials.user.isEmpty())
        reading.outcome = PreconnectReading::Outcome::NoUserName;
    return reading;
}

} // namespace qv
