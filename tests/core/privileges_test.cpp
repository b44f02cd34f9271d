/*
 * Checks Privileges::missing, which turns the text of a /proc/<pid>/status file, and optionally
 * the state of a helper service and of ping sockets, into messages for the rights the client
 * lacks. The rules rest on the effective user id and the CapEff mask; messages come in a fixed
 * order, route rights before latency rights, and in the language passed last.
 */
#include "core/language.h"
#include "core/privileges.h"
#include "support/qtprinters.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace qv;

namespace {

const QString adminZh = "缺少网络管理权限 (CAP_NET_ADMIN)：无法修改路由和拨号";
const QString rawZh = "缺少原始套接字权限 (CAP_NET_RAW)，且 ping 套接字不对本用户开放 "
                      "(net.ipv4.ping_group_range)：无法测量线路延时";
const QString adminEn =
    "Missing network administration (CAP_NET_ADMIN): routes and dialling will not work";
const QString rawEn = "Missing raw sockets (CAP_NET_RAW), and ping sockets are closed to this user "
                      "(net.ipv4.ping_group_range): line latency cannot be measured";

// The lines of /proc/<pid>/status that matter, around others that do not.
QString status(const char* uid, const char* capEff) {
    // The Uid line lists real, effective, saved and filesystem ids, and CapEff is a hexadecimal
    // mask; CapPrm stays set to both bits, so the cases lacking rights show that CapPrm alone
    // grants nothing.
    return QStringLiteral("Name:\tqorvane\nUmask:\t0022\nUid:\t%1\nGid:\t1000\t1000\t1000\t1000\n"
                          "CapInh:\t0000000000000000\nCapPrm:\t0000000000003000\n"
                          "CapEff:\t%2\nCapBnd:\t000001ffffffffff\n")
        .arg(QString::fromLatin1(uid), QString::fromLatin1(capEff));
}

} // namespace

// Bit 12 (0x1000) is CAP_NET_ADMIN and bit 13 (0x2000) CAP_NET_RAW; 0xc00 sets only bits 10 and
// 11, so both messages remain. An effective uid of 0 passes with an empty mask, a real uid of 0
// with effective 1000 does not, and a missing, unreadable or empty status counts as no rights.
TEST(Privileges, MissingRightsFromTheStatusText) {
    const struct {
        const char* name;
        QString text;
        QStringList missing;
    } cases[] = {
        {"RootWithEveryCapability", status("0\t0\t0\t0", "000001ffffffffff"), {}},
        {"EffectiveRootCountsWithoutCapabilities", status("1000\t0\t0\t0", "0000000000000000"), {}},
        {"OrdinaryUser", status("1000\t1000\t1000\t1000", "0000000000000000"), {adminZh, rawZh}},
        {"NetAdminOnly", status("1000\t1000\t1000\t1000", "0000000000001000"), {rawZh}},
        {"NetRawOnly", status("1000\t1000\t1000\t1000", "0000000000002000"), {adminZh}},
        {"BothCapabilities", status("1000\t1000\t1000\t1000", "0000000000003000"), {}},
        {"OtherCapabilitiesOnly",
         status("1000\t1000\t1000\t1000", "0000000000000c00"),
         {adminZh, rawZh}},
        {"RealRootDroppedToAUser",
         status("0\t1000\t0\t1000", "0000000000000000"),
         {adminZh, rawZh}},
        {"NoCapEffLine", "Name:\tqorvane\nUid:\t1000\t1000\t1000\t1000\n", {adminZh, rawZh}},
        {"UnreadableCapEff", status("1000\t1000\t1000\t1000", "zz"), {adminZh, rawZh}},
        {"EmptyText", "", {adminZh, rawZh}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Language 0 gives the same texts that Language::Simplified gives below.
        EXPECT_EQ(Privileges::missing(c.text, 0), c.missing);
    }
}

// A client run as its user: the helper service stands in for CAP_NET_ADMIN,
// a ping socket for CAP_NET_RAW.
TEST(Privileges, AUserClientNeedsTheHelperAndAPingSocket) {
    // In Access, a true first field lets the helper answer for CAP_NET_ADMIN, the second field
    // carries the helper's error and is empty when it answered, and the third says whether ping
    // sockets are open to the user.
    const QString user = status("1000\t1000\t1000\t1000", "0000000000000000");
    const QString root = status("0\t0\t0\t0", "000001ffffffffff");
    const QString helperDown = "org.qorvane.Helper1 does not answer: no such name";
    // A failing helper replaces the CAP_NET_ADMIN message with this one, which carries the
    // helper's error in parentheses; it appears even for root, as the last case shows.
    const QString helperZh = "网络助手服务不可用：无法修改路由和拨号（" + helperDown + "）";
    const struct {
        const char* name;
        QString text;
        Privileges::Access access;
        QStringList missing;
    } cases[] = {
        {"HelperAnswersAndPingSocketsOpen", user, {true, {}, true}, {}},
        {"HelperAnswersButNoWayToEcho", user, {true, {}, false}, {rawZh}},
        {"HelperDoesNotAnswer", user, {true, helperDown, true}, {helperZh}},
        {"NothingAtAll", user, {true, helperDown, false}, {helperZh, rawZh}},
        {"RawSocketsServeWithoutPingSockets",
         status("1000\t1000\t1000\t1000", "0000000000002000"),
         {true, {}, false},
         {}},
        {"WithoutTheHelperCapabilitiesDecide", user, {false, {}, true}, {adminZh}},
        {"RootThroughAnAbsentHelperStillLacksIt", root, {true, helperDown, false}, {helperZh}},
    };
    // Either CAP_NET_RAW or open ping sockets satisfies the latency check, so root with ping
    // sockets closed reports only the helper.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Privileges::missing(c.text, c.access, 0), c.missing);
    }
}

TEST(Privileges, TextsFollowTheLanguage) {
    // A CapEff of just "0" still reads as an empty mask, so both messages appear in each language.
    const QString none = status("1000\t1000\t1000\t1000", "0");
    EXPECT_EQ(Privileges::missing(none, Language::English), (QStringList{adminEn, rawEn}));
    // The traditional texts equal the simplified ones passed through totraditional.
    EXPECT_EQ(Privileges::missing(none, Language::Traditional),
              (QStringList{Language::totraditional(adminZh), Language::totraditional(rawZh)}));
    EXPECT_EQ(Privileges::missing(none, Language::Simplified), (QStringList{adminZh, rawZh}));
}

TEST(Privileges, ThisProcessIsJudgedByItsOwnStatus) {
    // The overload without status text reads this process's own status, so reading the same file
    // here must give the same list; the helper error "gone" keeps the helper message in both.
    std::ifstream file("/proc/self/status");
    std::stringstream text;
    text << file.rdbuf();
    const Privileges::Access access{true, "gone", false};
    EXPECT_EQ(Privileges::missing(access, Language::English),
              Privileges::missing(QString::fromStdString(text.str()), access, Language::English));
}
