/*
 * Builds server URLs and wraps transport posts. postform empties the text of any failed reply.
 * postwithfailover tries serverhost, then serverhost2, and adopts serverhost2 in the shared state
 * when its post succeeds.
 */
#include "service/postform.h"

#include "core/sharedstate.h"

namespace qv {

QString serverurl(const QString& host, const QString& path) {
    return QStringLiteral("http://") + host + path;
}

HttpReply postform(HttpTransport& transport, const QString& url, const FormRequest& form,
                   int readTimeoutMs) {
    HttpReply reply = transport.postform(url, form, readTimeoutMs);
    // Clearing the text lets callers treat an empty text as failure, whatever body the transport
    // returned.
    if (!reply.ok)
        reply.text.clear();
    return reply;
}

HttpReply postwithfailover(HttpTransport& transport, SharedState& state, const QString& path,
                           const FormRequest& form, int readTimeoutMs) {
    HttpReply reply = postform(transport, serverurl(state.serverhost, path), form, readTimeoutMs);
    if (reply.ok)
        return reply;
    // The second attempt is made only after the first failed, with the same path, form and
    // time-out.
    reply = postform(transport, serverurl(state.serverhost2, path), form, readTimeoutMs);
    if (reply.ok)
        state.serverhost = state.serverhost2;
    return reply;
}

} // namespace qv
