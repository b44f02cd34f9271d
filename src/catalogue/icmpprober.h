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

    static EchoResult reply(int rttMs) { return {Outcome::Reply, rttMs}; }
    static EchoResult timeout() { return {Outcome::Timeout, 0}; }
};

// One ICMP echo over IPv4. Called from several threads at once.
class IcmpProber {
public:
    virtual ~IcmpProber() = default;
    virtual EchoResult echo(const QString& host, const EchoRequest& request) = 0;
};

} // namespace qv
