/*
 * Tests how the ICMP prober is chosen. pingGroupRangeAdmits parses the range text as two numbers
 * and checks whether any group lies between them inclusive; processGroups lists the effective
 * group first; makeIcmpProber hands out the ping-socket prober except where only raw sockets work,
 * where it gives the liboping one. The namespace tests run in a network namespace of their own,
 * set the kernel's range, and check real echoes to loopback, once as root and once as nobody in a
 * child process.
 */
#include "catalogue/icmpproberfactory.h"
#include "catalogue/kernelstampprober.h"
#include "catalogue/opingprober.h"
#include "support/netnamespace.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace qv;
using qv::test::setPingGroupRange;

namespace {

struct RangeCase {
    const char* name;
    const char* range;
    QList<quint32> groups;
    bool admitted;
};

TEST(IcmpProberFactory, PingGroupRangeAdmits) {
    // Tabs or spaces separate the numbers and both ends are inclusive (100 and 200 in, 99 and 201
    // out); low above high, no groups, empty text, a single number, non-numbers and a negative low
    // all admit nobody.
    const RangeCase cases[] = {
        {"systemd's range, root", "0\t2147483647\n", {0}, true},
        {"systemd's range, a user", "0\t2147483647\n", {1000, 27}, true},
        {"fresh namespace admits nobody", "1\t0\n", {0, 1, 1000}, false},
        {"single group, it", "65534\t65534", {65534}, true},
        {"single group, another", "65534\t65534", {65533}, false},
        {"a supplementary group inside", "100 200", {1000, 150}, true},
        {"low edge", "100 200", {100}, true},
        {"high edge", "100 200", {200}, true},
        {"just outside", "100 200", {99, 201}, false},
        {"no groups", "0 2147483647", {}, false},
        {"unreadable (empty)", "", {0}, false},
        {"one number only", "0", {0}, false},
        {"not numbers", "a b", {0}, false},
        {"negative low", "-1 10", {0}, false},
    };
    for (const RangeCase& c : cases)
        EXPECT_EQ(pingGroupRangeAdmits(QString::fromLatin1(c.range), c.groups), c.admitted)
            << c.name;
}

TEST(IcmpProberFactory, ProcessGroupsStartWithTheEffectiveGroup) {
    const QList<quint32> groups = processGroups();
    ASSERT_FALSE(groups.isEmpty());
    EXPECT_EQ(groups.first(), quint32(::getegid()));
}

bool isPingSocketProber(const IcmpProber* prober) {
    return dynamic_cast<const KernelStampProber*>(prober) != nullptr;
}
bool isOping(const IcmpProber* prober) {
    return dynamic_cast<const OpingProber*>(prober) != nullptr;
}

struct ChoiceCase {
    const char* name;
    IcmpAccess access;
    bool ping; // else liboping
};

TEST(IcmpProberFactory, ChoiceForAccess) {
    const ChoiceCase cases[] = {
        {"both: ping sockets", {true, true, {}}, true},
        {"ping sockets only", {true, false, {}}, true},
        {"raw sockets only: liboping", {false, true, {}}, false},
        {"neither: ping sockets, which answer Failure", {false, false, {}}, true},
    };
    for (const ChoiceCase& c : cases) {
        // Exactly one of the two casts must match, and canProbe holds when either socket kind
        // works.
        const auto prober = makeIcmpProber(c.access);
        EXPECT_EQ(isPingSocketProber(prober.get()), c.ping) << c.name;
        EXPECT_EQ(isOping(prober.get()), !c.ping) << c.name;
        EXPECT_EQ(c.access.canProbe(), c.access.pingSockets || c.access.rawSockets) << c.name;
    }
}

// What the kernel says in a namespace of the test's own, as root: the range
// decides ping sockets, and where it leaves root out the factory falls back
// to liboping on raw sockets, which then really answers. (liboping resolves
// with AI_ADDRCONFIG, which finds nothing where loopback is the only
// address: the namespace gets a link of its own.)
TEST(IcmpProberFactory, AccessFollowsTheNamespacesRange) {
    // Skipped where namespaces cannot be made.
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        // A veth link with an address gives the resolver an address besides loopback.
        for (const char* command : {"link add q0 type veth peer name q1",
                                    "addr add 192.0.2.1/24 dev q0", "link set q0 up"})
            ASSERT_TRUE(qv::test::ip(QString::fromLatin1(command)));
        // A range covering every group admits root: ping sockets.
        ASSERT_TRUE(setPingGroupRange("0 2147483647"));
        IcmpAccess access = icmpAccess();
        EXPECT_TRUE(access.pingSockets);
        EXPECT_TRUE(access.rawSockets);
        EXPECT_EQ(access.pingGroupRange, QStringLiteral("0 2147483647"));
        EXPECT_TRUE(pingGroupRangeAdmits(access.pingGroupRange, processGroups()));
        auto prober = makeIcmpProber();
        EXPECT_TRUE(isPingSocketProber(prober.get()));
        EXPECT_EQ(int(prober->echo("127.0.0.1", EchoRequest{56, 64, 2000}).outcome),
                  int(EchoResult::Outcome::Reply));

        // 100–200 leaves root's groups out, so only raw sockets remain and liboping is chosen.
        ASSERT_TRUE(setPingGroupRange("100 200"));
        access = icmpAccess();
        EXPECT_FALSE(access.pingSockets);
        EXPECT_TRUE(access.rawSockets);
        EXPECT_FALSE(pingGroupRangeAdmits(access.pingGroupRange, processGroups()));
        prober = makeIcmpProber();
        EXPECT_TRUE(isOping(prober.get()));
        EXPECT_EQ(int(prober->echo("127.0.0.1", EchoRequest{56, 64, 2000}).outcome),
                  int(EchoResult::Outcome::Reply));
        EXPECT_TRUE(icmpAccessSummary(access).contains(QStringLiteral("raw")));
    });
}

// As nobody (65534) with the range leaving it out: neither kind of socket,
// and the prober the factory still hands out answers Failure. Exit status:
// 0 as expected, 1 otherwise, 3 the drop failed.
TEST(IcmpProberFactory, OrdinaryUserOutsideTheRangeGetsFailure) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        // "0 0" admits only group 0, leaving nobody outside.
        ASSERT_TRUE(setPingGroupRange("0 0"));
        // The check runs in a process dropped to nobody; its exit status carries the result.
        EXPECT_EQ(qv::test::exitStatusAsNobody([] {
                      const IcmpAccess access = icmpAccess();
                      const auto prober = makeIcmpProber(access);
                      const bool expected =
                          !access.canProbe() && isPingSocketProber(prober.get()) &&
                          prober->echo("127.0.0.1", EchoRequest{56, 64, 500}).outcome ==
                              EchoResult::Outcome::Failure &&
                          icmpAccessSummary(access).contains(QStringLiteral("cannot be measured"));
                      return expected ? 0 : 1;
                  }),
                  0);
    });
}

} // namespace
