/*
 * Serves scripted misbehaviour to HTTP clients on a loopback port the kernel picks, one behaviour
 * per server. The behaviours are endless or oversized bodies, a one-byte drip, NUL and malformed
 * GBK bytes, redirect loops and redirects to file, ftp and gopher URLs, a one-megabyte header, and
 * Content-Length values that disagree with the body. The constructor binds and starts one thread
 * running run, which accepts connections one at a time and passes each to serve once the request
 * head is read. A pipe is the stop signal: the destructor sets stop_ and writes a byte, and every
 * poll in the thread also watches the pipe, so any wait ends and the thread can be joined.
 * connections_ and sent_ count accepted connections and bytes sent.
 */
#include "support/hostilehttpserver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::test {

namespace {

// Longest wait for each piece of the request, and how long ShorterContentLength lingers for the
// hang-up.
constexpr int requestWaitMs = 10000;
// A head that grows past 1 MiB without its blank line stops being read and is served anyway.
constexpr qsizetype maxRequestBytes = 1 << 20;

// Every response carries Connection: close, so one connection holds one exchange and run can close
// it after serve.
QByteArray head(const QByteArray& statusLine, const QByteArray& headers) {
    return "HTTP/1.1 " + statusLine + "\r\n" + headers + "Connection: close\r\n\r\n";
}

} // namespace

HostileHttpServer::HostileHttpServer(Behaviour behaviour) : behaviour_(behaviour) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int pipeFds[2];
    if (listenFd_ < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("hostile server: no socket");
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    // A zeroed address leaves the port 0, so the kernel picks a free one, which getsockname then
    // reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("hostile server: cannot listen");
    port_ = ntohs(address.sin_port);
    // The thread starts last, once every descriptor it polls exists.
    thread_ = std::thread([this] { run(); });
}

HostileHttpServer::~HostileHttpServer() {
    // stop_ is set before the wake byte, so the thread sees it whichever poll the byte wakes.
    stop_ = true;
    (void)::write(wakeWrite_, "x", 1);
    thread_.join();
    ::close(listenFd_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

QString HostileHttpServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1/x").arg(port_);
}

QByteArray HostileHttpServer::bodyOf(Behaviour behaviour) {
    switch (behaviour) {
    case Behaviour::NulBytes:
        // The explicit length of 14 keeps the embedded NULs, which a length-less constructor would
        // stop at.
        return QByteArray("head\0mid\0\0tail", 14);
    case Behaviour::InvalidGbk:
        // A lead byte with a bad trail, a byte no GBK sequence starts with,
        // a good pair (中), and a lead byte cut off by the end.
        return QByteArray("head\x81\x20mid\xff\xd6\xd0tail\x81", 17);
    // Eight bytes match the declared Content-Length of 8; the 4096 bytes after them are surplus
    // beyond the declared body.
    case Behaviour::ShorterContentLength:
        return QByteArray("declared") + QByteArray(4096, 'x');
    default:
        return {};
    }
}

void HostileHttpServer::run() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // A signal interrupting poll retries; any other poll error ends the thread.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // A wake byte ends the loop without accepting, even when a connection is also waiting.
        if (stop_ || (fds[1].revents & POLLIN))
            return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++connections_;
        serve(fd);
        ::close(fd);
    }
}

bool HostileHttpServer::readRequest(int fd) {
    QByteArray request;
    // Reads until the blank line ending the head or maxRequestBytes; a timeout, a wake, a hang-up
    // or a read error first drops the connection with no response.
    while (!request.contains("\r\n\r\n") && request.size() < maxRequestBytes) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(fds, 2, requestWaitMs) <= 0 || (fds[1].revents & POLLIN))
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        request.append(buffer, n);
    }
    // A form post's body is short and follows at once; what is left of it
    // is read with the hang-up check.
    return true;
}

bool HostileHttpServer::sendAll(int fd, const char* data, qsizetype size) {
    // Waits for room and then sends without blocking, so a client that stops reading leaves the
    // thread in poll, where a wake still ends it; EAGAIN just waits again.
    while (size > 0 && !stop_) {
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fds[1].revents & POLLIN)
            return false;
        if (fds[0].revents & (POLLERR | POLLHUP))
            return false;
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        sent_ += n;
        data += n;
        size -= n;
    }
    // False once stopped even if every byte went, so callers end the response.
    return !stop_;
}

// Waits up to waitMs for the client to hang up (or the server to stop);
// this is the pace of the drip, not a synchronisation.
bool HostileHttpServer::clientGone(int fd, int waitMs) {
    // POLLRDHUP reports the peer's half close even while unread request bytes are pending.
    pollfd fds[2] = {{fd, POLLRDHUP, 0}, {wakeRead_, POLLIN, 0}};
    const int n = ::poll(fds, 2, waitMs);
    if (n <= 0)
        return false;
    if (fds[1].revents & POLLIN)
        return true;
    if (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR))
        return true;
    // Unread request bytes (a post's body): drain them and go on.
    char buffer[4096];
    // A read of 0 is an orderly close; pending body bytes are drained and count as still
    // connected, as does any read error here.
    return ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) == 0;
}

void HostileHttpServer::stream(int fd) {
    // 64 KiB chunks, repeated until sendAll fails on a hang-up, an error or a stop.
    const QByteArray chunk(64 * 1024, 'a');
    while (sendAll(fd, chunk)) {
    }
}

void HostileHttpServer::serve(int fd) {
    if (!readRequest(fd))
        return;
    const QString self = url();
    switch (behaviour_) {
    case Behaviour::EndlessBody:
        if (sendAll(fd, head("200 OK", "Content-Type: text/html\r\n")))
            stream(fd);
        return;
    case Behaviour::HugeDeclaredBody:
        // The declared length is 2^32 bytes, one more than a 32-bit unsigned size holds.
        if (sendAll(fd, head("200 OK", "Content-Length: 4294967296\r\n")))
            stream(fd);
        return;
    case Behaviour::Drip:
        if (!sendAll(fd, head("200 OK", "Content-Length: 100000\r\n")))
            return;
        // One byte per turn, each followed by up to a second's wait for a hang-up, so the whole
        // 100000-byte body would take over a day; the response ends as soon as the client hangs
        // up.
        for (int i = 0; i < 100000; ++i) {
            if (!sendAll(fd, "a", 1) || clientGone(fd, 1000))
                return;
        }
        return;
    case Behaviour::NulBytes:
    case Behaviour::InvalidGbk: {
        const QByteArray body = bodyOf(behaviour_);
        (void)sendAll(
            fd,
            head("200 OK", "Content-Length: " + QByteArray::number(body.size()) + "\r\n") + body);
        return;
    }
    case Behaviour::RedirectLoop:
        (void)sendAll(
            fd, head("302 Found", "Location: " + self.toLatin1() + "\r\nContent-Length: 0\r\n"));
        return;
    case Behaviour::RedirectToFile:
        (void)sendAll(fd,
                      head("302 Found", "Location: file:///etc/passwd\r\nContent-Length: 0\r\n"));
        return;
    case Behaviour::RedirectToFtp:
        (void)sendAll(fd,
                      head("302 Found", "Location: ftp://127.0.0.1:" + QByteArray::number(port_) +
                                            "/x\r\nContent-Length: 0\r\n"));
        return;
    case Behaviour::RedirectToGopher:
        (void)sendAll(
            fd, head("302 Found", "Location: gopher://127.0.0.1:" + QByteArray::number(port_) +
                                      "/1x\r\nContent-Length: 0\r\n"));
        return;
    case Behaviour::HugeHeader:
        (void)sendAll(fd, head("200 OK", "X-Filler: " + QByteArray(1 << 20, 'h') +
                                             "\r\nContent-Length: 2\r\n") +
                              "ok");
        return;
    case Behaviour::LongerContentLength:
        (void)sendAll(fd, head("200 OK", "Content-Length: 100000\r\n") + "only this much");
        return;
    case Behaviour::ShorterContentLength: {
        const QByteArray body = bodyOf(behaviour_);
        (void)sendAll(fd, head("200 OK", "Content-Length: 8\r\n") + body);
        // Lingers until the client hangs up, so the surplus is never cut
        // off by a reset before the client could see it.
        (void)clientGone(fd, requestWaitMs);
        return;
    }
    }
}

} // namespace qv::test
