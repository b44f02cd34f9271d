#pragma once

#include <QString>

namespace qv {

// The three readings of the reply to the credentials post, compared
// exactly: no answer from either host, the word "error", or the account
// information of a signed-in user.
struct SignInReply {
    enum class Kind { NoAnswer, Refused, SignedIn };
    Kind kind = Kind::NoAnswer;
    QString account; // the text to show, for SignedIn only
};

[[nodiscard]] SignInReply readSignInReply(const QString& reply);

} // namespace qv
