/*
 * Maps how a pppd run ended to a remote access error number, using a fixed table of pppd's exit
 * statuses 0..19. Each status has one number for a link that never came up and one for a link that
 * had been up. errorNumber reads an Outcome in a fixed order: our own hang-up wins over
 * everything, then a signal counts as a drop, then the table decides. A status outside the table
 * falls back to drop or no-line by the same connected flag. Two log checks let a caller prefer
 * pppd's own words over a coarse status.
 */
#include "connection/pppd/exitstatus.h"

#include "connection/dialer.h"

#include <iterator>

namespace qv {

namespace {

constexpr int kDevice = ExitStatus::DeviceNotAvailable;
constexpr int kLcp = ExitStatus::LinkControlTerminated;
constexpr int kDropped = Dialer::HangUpByRemote;     // 619
constexpr int kNoLine = Dialer::CannotConnect;       // 800
constexpr int kAuth = Dialer::AuthenticationFailure; // 691

// A pptp that cannot reach its server exits, and pppd sees its pty hang up
// (16) before LCP ever ran: that is a line that never came up (800), while
// the same status on a link that was up is a drop (619).
constexpr ExitStatus::Row kRows[] = {
    {0, kNoLine, kDropped, "ended at the peer's request"},
    {1, kDevice, kDevice, "fatal error (a system call failed)"},
    {2, kDevice, kDevice, "error in the options"},
    {3, kDevice, kDevice, "not root"},
    {4, kDevice, kDevice, "no PPP support in the kernel"},
    {5, kDropped, kDropped, "SIGINT, SIGTERM or SIGHUP not sent by us"},
    {6, kDevice, kDevice, "the serial port could not be locked"},
    {7, kDevice, kDevice, "the serial port could not be opened"},
    {8, kNoLine, kNoLine, "the connect script failed"},
    {9, kDevice, kDevice, "the pty command could not be run"},
    {10, kLcp, kLcp, "PPP negotiation failed"},
    {11, kLcp, kLcp, "the peer failed or refused to authenticate itself"},
    {12, kDropped, kDropped, "idle time-out"},
    {13, kDropped, kDropped, "connect time limit"},
    {14, kNoLine, kNoLine, "callback negotiated"},
    {15, kDropped, kDropped, "the peer stopped answering echo requests"},
    {16, kNoLine, kDropped, "hang-up of the line (the pptp or L2TP tty closed)"},
    {17, kLcp, kLcp, "serial loopback detected"},
    {18, kNoLine, kNoLine, "the init script failed"},
    {19, kAuth, kAuth, "we failed to authenticate ourselves"},
};

} // namespace

// Hands out the table itself, with its length through count; the array has static storage, so the
// pointer stays valid for the program's life.
const ExitStatus::Row* ExitStatus::rows(int* count) {
    *count = int(std::size(kRows));
    return kRows;
}

// Example: code 16 with wasConnected false finds row 16 and returns 800, and the same code after
// the link was up returns 619. An unknown code such as 42 gives 800 or 619 the same way through
// the last line.
int ExitStatus::errorNumber(const Outcome& outcome) {
    if (outcome.hungUpByUs)
        return Dialer::Disconnected;
    if (outcome.signalled)
        return kDropped;
    for (const Row& row : kRows)
        if (row.status == outcome.code)
            return outcome.wasConnected ? row.afterConnected : row.beforeConnected;
    return outcome.wasConnected ? kDropped : kNoLine;
}

bool ExitStatus::authenticationFailedInLog(const QByteArray& log) {
    return log.contains("authentication failed");
}

bool ExitStatus::noAnswerInLog(const QByteArray& log) {
    return log.contains("LCP: timeout sending Config-Requests");
}

} // namespace qv
