#pragma once

#include <QString>
#include <optional>

namespace qv {

struct AgreedValues;
struct DecodingKeys;

// The user name and password a line is dialled with.
struct DialCredentials {
    QString user;
    QString password;
    // The account's own password: the server does not track the link.
    bool directauth = true;
};

// The scheme of a line's marknum; none when the pre-connect check decides.
std::optional<DialCredentials> credentialsformark(const QString& marknum, const QString& loginuser,
                                                  const QString& loginpass);

// The pre-connect check's reply read into credentials.
struct PreconnectReading {
    enum class Outcome { Credentials, NetworkFailure, NoUserName };
    Outcome outcome = Outcome::NetworkFailure;
    DialCredentials credentials;
};

PreconnectReading readpreconnect(const QString& reply, const QString& loginuser,
                                 const QString& loginpass, const AgreedValues& agreed,
                                 const DecodingKeys& keys);

} // namespace qv
