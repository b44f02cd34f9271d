#pragma once

#include <QByteArray>

namespace qv {

// How the end of a pppd run reads as a remote access error number. The
// window words them in four groups: 691 the account was refused, 619 and 800
// the line failed (dropped after it was up, or never came up), 633 the
// machine cannot dial (a system fault), anything else "unable to connect".
class ExitStatus {
public:
    // The device or its settings cannot be used: options error, not root,
    // no PPP in the kernel, the tunnel program cannot run.
    static constexpr int DeviceNotAvailable = 633;
    // PPP negotiation ended before a network protocol came up.
    static constexpr int LinkControlTerminated = 734;

    struct Outcome {
        // Ended by a signal rather than exit(); code is then the signal.
        bool signalled = false;
        int code = 0;
        // We sent the hang-up ourselves.
        bool hungUpByUs = false;
        // The link's interface was seen up with its address.
        bool wasConnected = false;
    };

    struct Row {
        int status;
        int beforeConnected;
        int afterConnected;
        const char* meaning;
    };

    // One row per documented pppd exit status, 0..19.
    static const Row* rows(int* count);
    static int errorNumber(const Outcome& outcome);
    // pppd wrote that our authentication was refused ("CHAP authentication
    // failed: E=691 ...", "PAP authentication failed").
    static bool authenticationFailedInLog(const QByteArray& log);
    // pppd wrote that the peer never answered LCP at all ("LCP: timeout
    // sending Config-Requests"): nothing came back through the tunnel.
    static bool noAnswerInLog(const QByteArray& log);
};

} // namespace qv
