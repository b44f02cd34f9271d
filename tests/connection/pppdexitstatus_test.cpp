/*
 * Checks ExitStatus, which turns a pppd outcome (signalled, code, hung up by us, was connected)
 * into an error number through a table indexed by exit status, and which scans pppd's log text for
 * an authentication refusal or a peer that never answered. The dialer tests rely on these numbers
 * when they read stateCode.
 */
#include "connection/dialer.h"
#include "connection/pppd/exitstatus.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// One outcome and the error number errorNumber must give for it.
struct ExitCase {
    const char* name;
    ExitStatus::Outcome outcome;
    int error;
};

TEST(PppdExitStatus, ErrorNumberTable) {
    // {signalled, code, hung up by us, was connected}
    const ExitCase cases[] = {
        {"authentication refused", {false, 19, false, false}, 691},
        {"echo time-out after connect", {false, 15, false, true}, 619},
        {"line hung up after connect", {false, 16, false, true}, 619},
        {"pptp could not connect (pty closed before LCP)", {false, 16, false, false}, 800},
        {"connect script failed", {false, 8, false, false}, 800},
        {"negotiation failed", {false, 10, false, false}, 734},
        {"options error", {false, 2, false, false}, 633},
        {"not root", {false, 3, false, false}, 633},
        {"no PPP in the kernel", {false, 4, false, false}, 633},
        {"pty program could not run", {false, 9, false, false}, 633},
        {"SIGTERM from someone else", {false, 5, false, true}, 619},
        {"SIGTERM after our hang-up", {false, 5, true, true}, 8193},
        {"killed by a signal", {true, 9, false, true}, 619},
        {"killed after our hang-up", {true, 9, true, true}, 8193},
        {"any status after our hang-up", {false, 19, true, false}, 8193},
        {"peer ended a connected link", {false, 0, false, true}, 619},
        {"idle time-out", {false, 12, false, true}, 619},
        {"unknown status before connect", {false, 42, false, false}, 800},
        {"unknown status after connect", {false, 42, false, true}, 619},
    };
    for (const ExitCase& c : cases)
        EXPECT_EQ(ExitStatus::errorNumber(c.outcome), c.error) << c.name;
}

// Every documented status has a row, and every row says something the
// window can word: 691, 619/800, 633 or an "unable to connect" number.
TEST(PppdExitStatus, EveryDocumentedStatusHasARow) {
    int count = 0;
    // rows hands back the table and its length through count.
    const ExitStatus::Row* rows = ExitStatus::rows(&count);
    // Twenty rows, for statuses 0 through 19. Row i must hold status i, so a status indexes its
    // row directly.
    ASSERT_EQ(count, 20);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(rows[i].status, i);
        // Both columns of each row are checked, so neither case can fall outside 602 to 1000.
        for (const int error : {rows[i].beforeConnected, rows[i].afterConnected})
            EXPECT_TRUE(error >= 602 && error <= 1000) << "status " << i;
    }
}

TEST(PppdExitStatus, RefusedAccountInPppdsOwnWords) {
    const struct {
        const char* line;
        bool refused;
    } cases[] = {
        // As the lab's pppd wrote it when an L2TP server refused the password.
        {"CHAP authentication failed: E=691 R=0 C=6EC0ACC21D1248557FEC97849F6BDEE8 V=3 "
         "M=Authentication failure",
         true},
        {"PAP authentication failed", true},
        {"Connection terminated.", false},
        {"CHAP authentication succeeded", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExitStatus::authenticationFailedInLog(QByteArray("Using interface ppp0\n") +
                                                        c.line + "\nExit.\n"),
                  c.refused)
            << c.line;
}

TEST(PppdExitStatus, NoAnswerInPppdsOwnWords) {
    // As the lab's pppd wrote it when a dead line never answered.
    EXPECT_TRUE(ExitStatus::noAnswerInLog("Connect: ppp0 <--> /dev/pts/0\n"
                                          "LCP: timeout sending Config-Requests\n"
                                          "Connection terminated.\n"));
    // A refused encryption requirement is not a line that never answered.
    EXPECT_FALSE(ExitStatus::noAnswerInLog("Connect: ppp0 <--> /dev/pts/0\n"
                                           "MPPE required but peer refused\n"));
}

} // namespace
