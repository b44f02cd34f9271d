#pragma once

#include "core/httptransport.h"

namespace qv {

class Config;

// The management server's HTTP exchanges over libcurl. Every request gets a
// fresh handle with no cookie engine and no shared connection, so nothing
// carries over from one request to the next. Calls block the calling thread
// for at most the connect time-out plus the read time-out (per step without
// data); separate calls may run on separate threads.
class CurlTransport : public HttpTransport {
public:
    struct Options {
        QString codepage = QStringLiteral("GBK");
        // Name resolution and connection; the read time-out starts after it.
        int connectTimeoutMs = 5000;
        // A larger reply is a failure rather than a memory hog.
        qint64 maxReplyBytes = qint64(16) * 1024 * 1024;
    };

    CurlTransport() : CurlTransport(Options{}) {}
    explicit CurlTransport(Options options);
    // The code page from the setting "server/codepage" (default "GBK").
    explicit CurlTransport(const Config& config);

    const Options& options() const { return options_; }

    // HTTP/1.1, User-Agent "iisuser_class", redirects followed. A status of
    // 400 or more, like any other failure, is !ok with an empty text.
    HttpReply get(const QString& url, int readTimeoutMs = getReadTimeoutMs) override;
    // As get, reading no byte past the smaller of maxBytes and the
    // transport's own bound.
    HttpReply getAtMost(const QString& url, qint64 maxBytes,
                        int readTimeoutMs = getReadTimeoutMs) override;
    // HTTP/1.0 with the headers the server has always seen from this client
    // and the fields encoded by formbody.
    HttpReply postform(const QString& url, const FormRequest& form, int readTimeoutMs) override;

private:
    HttpReply getWithin(const QString& url, int readTimeoutMs, qint64 maxBytes);

    Options options_;
};

} // namespace qv
