#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::test {

using HttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as it arrived, byte for byte, with the parsed parts beside it.
struct RecordedHttpRequest {
    QByteArray raw; // everything received: request line, headers, body
    QByteArray method;
    QByteArray target; // path and query as on the request line
    QByteArray version;
    HttpHeaderList headers; // in arrival order
    QByteArray body;

    QByteArray requestLine() const; // "GET /a HTTP/1.1"
    QByteArray path() const;        // target without the query
    QByteArray query() const;       // after "?", empty when none
    bool hasHeader(const QByteArray& name) const;
    // First header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
    // Body as application/x-www-form-urlencoded pairs, decoded the way a
    // standard form parser does ("+" is a space, %XX a byte, UTF-8 text).
    QList<QPair<QString, QString>> formFields() const;
};

// What the server does with a request.
struct HttpResponseScript {
    int status = 200;
    QByteArray reason; // empty: the usual phrase for the status
    HttpHeaderList headers;
    QByteArray body;
    // Content-Length is added unless the headers name one; without it the
    // body ends when the connection closes.
    bool contentLength = true;
    // Sent verbatim instead of status, headers and body when not empty.
    QByteArray raw;
    // Send only this many bytes of the response, then keep the connection
    // open without a word until the server is destroyed (-1: send it all
    // and close). 0 accepts and reads the request but never answers.
    qsizetype answerBytes = -1;

    static HttpResponseScript text(const QByteArray& body, int status = 200);
    static HttpResponseScript redirect(const QByteArray& location, int status = 302);
    static HttpResponseScript silent();
};

// An HTTP/1.x server on 127.0.0.1 and a port of its own, answering on its own
// thread so that a test can block inside a client on its thread. It records
// every request and answers from a script per path (the path without its
// query). Connections are served one at a time and closed after the answer.
class LoopbackHttpServer {
public:
    using Handler = std::function<HttpResponseScript(const RecordedHttpRequest&)>;

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    quint16 port() const { return port_; }
    QString hostPort() const; // "127.0.0.1:port", the form of a server host value
    QString url(const QString& pathAndQuery) const;

    // Answer for a path; replaces an earlier one.
    void route(const QByteArray& path, const HttpResponseScript& script);
    // Answer for paths without a route (default: 404 "not found").
    void setFallback(const HttpResponseScript& script);
    // Decides every answer when set (called on the server's thread).
    void setHandler(Handler handler);

    QList<RecordedHttpRequest> requests() const;
    void clearRequests();
    // Waits on the server's own signal, not on the clock.
    bool waitForRequests(qsizetype count, int timeoutMs = 10000) const;

    // A loopback port with no listener: connecting to it is refused.
    static quint16 unusedPort();

private:
    void run();
    void serve(int fd);
    HttpResponseScript answerFor(const RecordedHttpRequest& request);
    bool readRequest(int fd, RecordedHttpRequest& request);
    bool waitReadable(int fd, int timeoutMs);

    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    quint16 port_ = 0;
    std::vector<int> heldFds_; // connections kept open without an answer
    std::thread thread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    QList<RecordedHttpRequest> requests_;
    QMap<QByteArray, HttpResponseScript> routes_;
    HttpResponseScript fallback_;
    Handler handler_;
};

} // namespace qv::test
