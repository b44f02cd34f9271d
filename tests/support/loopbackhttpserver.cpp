/*
 * Serves HTTP/1.x on a kernel-chosen loopback port from one background thread that loops in run:
 * wait for the listener or the wake pipe, accept, then serve that one connection to the end before
 * accepting the next. serve reads a request, picks its script from the handler, the routes or the
 * fallback, records the request, wakes waiters, then sends the rendered answer and either closes
 * the connection or holds it. Routes, fallback, handler and the recorded requests live under
 * mutex_, because the test thread sets and reads them while the server thread uses them. The
 * destructor stops the thread through the wake pipe before it closes any descriptor.
 */
#include "support/loopbackhttpserver.h"

#include <QUrl>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::test {

namespace {

// A request that does not arrive within this bound is dropped, so a client
// that connects and says nothing cannot stall the server for good.
constexpr int requestReadTimeoutMs = 10000;
// Once more than this has arrived without a blank line ending the headers, readRequest gives the
// request up.
constexpr qsizetype maxHeaderBytes = 1 << 20;

// Only fills the status line when the script gives no reason; an unlisted code such as 418 gets
// the word "Status".
QByteArray reasonFor(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Header names compare case-insensitively, so "content-length" in a script also stops the
// automatic Content-Length.
bool hasHeaderIn(const HttpHeaderList& headers, const QByteArray& name) {
    for (const auto& h : headers)
        if (sameName(h.first, name))
            return true;
    return false;
}

// Example: text("not found", 404) renders "HTTP/1.1 404 Not Found", then Content-Type: text/html,
// Content-Length: 9 and Connection: close, a blank line and the body. A non-empty raw replaces all
// of that byte for byte.
QByteArray render(const HttpResponseScript& script) {
    if (!script.raw.isEmpty())
        return script.raw;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(script.status) + ' ' +
                     (script.reason.isEmpty() ? reasonFor(script.status) : script.reason) + "\r\n";
    for (const auto& h : script.headers)
        out += h.first + ": " + h.second + "\r\n";
    // With contentLength off and no header naming a length, the client can only find the body's
    // end when the connection closes.
    if (script.contentLength && !hasHeaderIn(script.headers, "Content-Length"))
        out += "Content-Length: " + QByteArray::number(script.body.size()) + "\r\n";
    if (!hasHeaderIn(script.headers, "Connection"))
        out += "Connection: close\r\n";
    out += "\r\n";
    out += script.body;
    return out;
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL keeps a client that has hung
// up from raising SIGPIPE in the test process; the error just ends the loop.
void sendAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the client went away; nothing to tell anyone
        data += n;
        size -= n;
    }
}

} // namespace

QByteArray RecordedHttpRequest::requestLine() const {
    return method + ' ' + target + ' ' + version;
}

// Example: target "/a?b=1" gives path "/a" and query "b=1"; "/a" alone gives path "/a" and an
// empty query.
QByteArray RecordedHttpRequest::path() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray RecordedHttpRequest::query() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

bool RecordedHttpRequest::hasHeader(const QByteArray& name) const {
    return hasHeaderIn(headers, name);
}

QByteArray RecordedHttpRequest::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (sameName(h.first, name))
            return h.second;
    return {};
}

// "+" becomes a space before percent-decoding, so "%2B" still ends up as "+". Example: "a=1+2&b"
// gives ("a", "1 2") and ("b", ""). A trailing "&" adds one pair with an empty name and value.
QList<QPair<QString, QString>> RecordedHttpRequest::formFields() const {
    QList<QPair<QString, QString>> fields;
    if (body.isEmpty())
        return fields;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray name = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        name.replace('+', ' ');
        value.replace('+', ' ');
        fields.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return fields;
}

HttpResponseScript HttpResponseScript::text(const QByteArray& body, int status) {
    HttpResponseScript s;
    s.status = status;
    s.headers = {{"Content-Type", "text/html"}};
    s.body = body;
    return s;
}

HttpResponseScript HttpResponseScript::redirect(const QByteArray& location, int status) {
    HttpResponseScript s;
    s.status = status;
    s.headers = {{"Location", location}};
    return s;
}

HttpResponseScript HttpResponseScript::silent() {
    HttpResponseScript s;
    s.answerBytes = 0;
    return s;
}

LoopbackHttpServer::LoopbackHttpServer() {
    fallback_ = HttpResponseScript::text("not found", 404);
    // Port 0 at bind lets the kernel pick a free port, which getsockname then reads back into
    // port_.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::runtime_error("loopback server: socket failed");
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    // The wake pipe lets the destructor interrupt a poll that would otherwise wait forever on the
    // listener or on a silent client.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("loopback server: pipe failed");
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    thread_ = std::thread([this] { run(); });
}

// The byte is never read, so the pipe stays readable and every later waitReadable returns false.
// That ends run and any read in progress. Held connections are closed only after the join, so
// their clients see the end only now.
LoopbackHttpServer::~LoopbackHttpServer() {
    const char stop = 's';
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &stop, 1);
    thread_.join();
    for (int fd : heldFds_)
        ::close(fd);
    ::close(listenFd_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

QString LoopbackHttpServer::hostPort() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QString LoopbackHttpServer::url(const QString& pathAndQuery) const {
    return QStringLiteral("http://") + hostPort() + pathAndQuery;
}

void LoopbackHttpServer::route(const QByteArray& path, const HttpResponseScript& script) {
    std::lock_guard lock(mutex_);
    routes_.insert(path, script);
}

void LoopbackHttpServer::setFallback(const HttpResponseScript& script) {
    std::lock_guard lock(mutex_);
    fallback_ = script;
}

void LoopbackHttpServer::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

QList<RecordedHttpRequest> LoopbackHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackHttpServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// The count is the total recorded since the last clearRequests, not the number of new arrivals.
// The result is false when the timeout passes first.
bool LoopbackHttpServer::waitForRequests(qsizetype count, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return requests_.size() >= count; });
}

quint16 LoopbackHttpServer::unusedPort() {
    // Bind a port and release it without listening: nothing on this machine
    // will accept on it until some other socket happens to take it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

bool LoopbackHttpServer::waitReadable(int fd, int timeoutMs) {
    // The wake pipe is checked even when fd is readable too, so a stop request wins over pending
    // data. A timeout of -1 waits without end.
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || (fds[1].revents & POLLIN))
            return false; // timed out or told to stop
        return true;
    }
}

void LoopbackHttpServer::run() {
    for (;;) {
        if (!waitReadable(listenFd_, -1))
            return;
        // A failed accept is ignored and the loop goes back to waiting.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            serve(fd);
    }
}

// Reads until "\r\n\r\n", then keeps reading until Content-Length bytes follow it. The size check
// runs before each read, so raw can pass maxHeaderBytes by up to one buffer. A client that closes
// mid-body still yields a request holding the partial body, and bytes beyond the declared length
// stay in body.
bool LoopbackHttpServer::readRequest(int fd, RecordedHttpRequest& request) {
    QByteArray& raw = request.raw;
    char buffer[16384];
    auto readMore = [&]() -> bool {
        if (!waitReadable(fd, requestReadTimeoutMs))
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        raw.append(buffer, n);
        return true;
    };
    qsizetype headerEnd;
    while ((headerEnd = raw.indexOf("\r\n\r\n")) < 0) {
        if (raw.size() > maxHeaderBytes || !readMore())
            return false;
    }
    const QList<QByteArray> lines = raw.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    request.version = first.value(2);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Lines are split at "\n" with the "\r" removed here. A line without a colon, or one that
        // starts with a colon, is dropped.
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    // Clients that send Expect: 100-continue may hold the body back until this interim answer
    // arrives, and the read below would then only end at its timeout.
    if (request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
        static const char cont[] = "HTTP/1.1 100 Continue\r\n\r\n";
        sendAll(fd, cont, sizeof cont - 1);
    }
    const qsizetype bodyStart = headerEnd + 4;
    // A missing or unparsable Content-Length reads as 0, so only the bytes that came with the
    // headers form the body.
    const qsizetype length = request.header("Content-Length").toLongLong();
    while (raw.size() - bodyStart < length) {
        if (!readMore())
            break;
    }
    request.body = raw.mid(bodyStart);
    return true;
}

// The handler is copied under the lock and called outside it. mutex_ is not recursive, so a
// handler that calls route or requests would otherwise deadlock.
HttpResponseScript LoopbackHttpServer::answerFor(const RecordedHttpRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
        if (!handler) {
            const auto it = routes_.constFind(request.path());
            return it != routes_.constEnd() ? *it : fallback_;
        }
    }
    return handler(request);
}

void LoopbackHttpServer::serve(int fd) {
    RecordedHttpRequest request;
    if (!readRequest(fd, request)) {
        ::close(fd);
        return;
    }
    // The request is recorded only after its answer is chosen, so within a handler requests() does
    // not yet include the request being answered.
    const HttpResponseScript script = answerFor(request);
    {
        std::lock_guard lock(mutex_);
        requests_.append(request);
    }
    arrived_.notify_all();
    const QByteArray response = render(script);
    if (script.answerBytes < 0) {
        sendAll(fd, response.constData(), response.size());
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
        return;
    }
    // Example: answerBytes 10 sends "HTTP/1.1 4" of a 404 and then nothing more. 0 sends nothing
    // at all. The descriptor stays open until the destructor.
    sendAll(fd, response.constData(), std::min(script.answerBytes, response.size()));
    heldFds_.push_back(fd);
}

} // namespace qv::test
