#pragma once

#include "core/httptransport.h"

#include <QString>

namespace qv {

struct SharedState;

// "http://" + host and port + path: the form of every URL the client asks.
QString serverurl(const QString& host, const QString& path);

// One form POST with a fresh client; a connection failure, a time-out or an
// error status comes back as !ok with an empty text.
HttpReply postform(HttpTransport& transport, const QString& url, const FormRequest& form,
                   int readTimeoutMs);

// The sign-in's failover: post to serverhost; if that fails, post the same
// form once more (fresh client, same time-out) to serverhost2, and when that
// completes serverhost2 becomes serverhost for the rest of the run. When both
// fail the reply is !ok and empty.
HttpReply postwithfailover(HttpTransport& transport, SharedState& state, const QString& path,
                           const FormRequest& form, int readTimeoutMs);

} // namespace qv
