/*
 * Maps the reply text exactly, with no trimming: empty is NoAnswer, "error" is Refused, and
 * anything else is SignedIn with that text.
 */
#include "service/signinreply.h"

namespace qv {

SignInReply readSignInReply(const QString& reply) {
    if (reply.isEmpty())
        return {};
    if (reply == QLatin1String("error"))
        return {SignInReply::Kind::Refused, {}};
    return {SignInReply::Kind::SignedIn, reply};
}

} // namespace qv
