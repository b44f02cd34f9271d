#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <thread>

namespace qv::test {

// An HTTP server on 127.0.0.1 that answers every request in one hostile
// way, on its own thread, so that a client blocked on the test's thread can
// be shown to end with a failure and bounded memory. Connections are served
// one at a time; the destructor ends whatever is being sent.
class HostileHttpServer {
public:
    enum class Behaviour {
        EndlessBody,         // no length, bytes until the client hangs up
        HugeDeclaredBody,    // Content-Length of 4 GiB, then bytes until hang-up
        Drip,                // a declared body sent one byte a second
        NulBytes,            // a short body with NUL bytes inside
        InvalidGbk,          // a body that is no valid GBK
        RedirectLoop,        // every answer redirects to itself
        RedirectToFile,      // redirect to file:///etc/passwd
        RedirectToFtp,       // redirect to ftp:// on loopback
        RedirectToGopher,    // redirect to gopher:// on loopback
        HugeHeader,          // a header line of one mebibyte
        LongerContentLength, // declares more than it sends, then closes
        ShorterContentLength // declares less than it sends
    };

    explicit HostileHttpServer(Behaviour behaviour);
    ~HostileHttpServer();
    HostileHttpServer(const HostileHttpServer&) = delete;
    HostileHttpServer& operator=(const HostileHttpServer&) = delete;

    QString url() const;
    // The body bytes the well-formed cases send, to compare with.
    static QByteArray bodyOf(Behaviour behaviour);
    // Bytes written to clients so far and connections accepted.
    qint64 bytesSent() const { return sent_.load(); }
    int connections() const { return connections_.load(); }

private:
    void run();
    void serve(int fd);
    bool readRequest(int fd);
    bool sendAll(int fd, const char* data, qsizetype size);
    bool sendAll(int fd, const QByteArray& data) {
        return sendAll(fd, data.constData(), data.size());
    }
    bool clientGone(int fd, int waitMs);
    void stream(int fd);

    Behaviour behaviour_;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> sent_{0};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

} // namespace qv::test
