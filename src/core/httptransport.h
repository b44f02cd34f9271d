#pragma once

#include <QList>
#include <QString>

namespace qv {

struct HttpReply {
    // What kind of failure it was, for diagnostics and tests; the
    // procedures only ever look at ok.
    enum class Failure {
        None,
        Unreachable, // no connection within the connect time-out
        Stalled,     // no data for the read time-out
        Overdue,     // no whole reply within the connect plus read time-out
        TooLarge,    // longer than the bound
        Redirect,    // a redirect refused: another scheme, a loop, or any for a post
        Status,      // an error status
        Malformed,   // a reply that breaks HTTP: truncated, giant header lines
        Other,
    };

    bool ok = false;
    QString text;  // body decoded with the server's code page
    QString error; // why it failed, for diagnostics only
    int status = 0;
    Failure failure = Failure::None;
};

struct FormField {
    QString name;
    QString value;
};
// Fields in wire order.
using FormRequest = QList<FormField>;

// The management server's HTTP exchanges. Each call builds and frees its own
// client, so no cookie or connection survives between requests.
class HttpTransport {
public:
    static constexpr int getReadTimeoutMs = 30000;

    virtual ~HttpTransport() = default;
    // GET with redirects followed; any failure is !ok.
    virtual HttpReply get(const QString& url, int readTimeoutMs = getReadTimeoutMs) = 0;
    // GET of a reply the caller bounds more tightly than the transport does:
    // a body over maxBytes is a failure. A transport that can stop reading
    // at the bound does so; this fallback reads the reply first and then
    // measures its text.
    virtual HttpReply getAtMost(const QString& url, qint64 maxBytes,
                                int readTimeoutMs = getReadTimeoutMs) {
        HttpReply reply = get(url, readTimeoutMs);
        if (reply.ok && reply.text.size() > maxBytes) {
            reply = HttpReply{};
            reply.error = QStringLiteral("reply larger than %1 bytes").arg(maxBytes);
            reply.failure = HttpReply::Failure::TooLarge;
        }
        return reply;
    }
    // Form-encoded POST; a connection failure, time-out or error status is !ok.
    virtual HttpReply postform(const QString& url, const FormRequest& form, int readTimeoutMs) = 0;
};

} // namespace qv
