#pragma once

#include <QString>

namespace qv {

struct EchoRequest {
    int payloadBytes = 56;
    int ttl = 64;
    int timeoutMs = 4000;
};

struct EchoResult {
    enum class Outcome {
        Reply,      // exactly one reply came back
        Timeout,    // no reply within the time-out
        Unresolved, // the host name did not resolve
        Failure,    // the echo client could not be created or used
    };
    Outcome outcome = Outcome::Failure;
    int rttMs = 0; // whole milliseconds, for a reply
    // The same as the prober measured it, before the cut to whole
    // milliseconds; 0 where the prober has no finer figure.
    qint64 rttUs = 0;

    static EchoResult reply(int rttMs) { return {Outcome::Reply, rttMs, qint64(rttMs) * 1000}; }
    static EchoResult replyUs(qint64 rttUs) { return {Outcome::Reply, int(rttUs / 1000), rttUs}; }
    static EchoResult timeout() { return {Outcome::Timeout, 0, 0}; }
};

// One ICMP echo over IPv4. Called from several threads at once.
class IcmpProber {
public:
    virtual ~IcmpProber() = default;
    virtual EchoResult echo(const QString& host, const EchoRequest& request) = 0;
};

} // namespace qv
