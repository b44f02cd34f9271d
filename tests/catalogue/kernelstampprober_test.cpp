#include "catalogue/kernelstampprober.h"
#include "support/netnamespace.h"
#include "support/unprivileged.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qv;
using qv::test::setPingGroupRange;

namespace {

using Socket = KernelStampProber::Socket;

const char* socketName(Socket socket) {
    return socket == Socket::Raw ? "raw socket" : "ping socket";
}

// Inside a test's namespace: loopback answers, an address on a link with
// nobody behind it never does (its ARP goes unanswered), and a name nobody
// knows stays a name.
void setUpWorld() {
    ASSERT_TRUE(qv::test::overlayFile("/etc/hosts", "127.0.0.1 localhost\n"));
    ASSERT_TRUE(qv::test::overlayFile("/etc/nsswitch.conf", "hosts: files\n"));
    for (const char* command : {"link add q0 type veth peer name q1",
                                "addr add 192.0.2.1/24 dev q0", "link set q0 up", "link set q1 up"})
        ASSERT_TRUE(qv::test::ip(QString::fromLatin1(command)));
    ASSERT_TRUE(setPingGroupRange("0 2147483647"));
}

struct Case {
    const char* name;
    const char* host;
    EchoResult::Outcome outcome;
};

TEST(KernelStampProber, OutcomesInANamespace) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        setUpWorld();
        const Case cases[] = {
            {"loopback by address", "127.0.0.1", EchoResult::Outcome::Reply},
            {"loopback by name", "localhost", EchoResult::Outcome::Reply},
            {"no host behind the address", "192.0.2.99", EchoResult::Outcome::Timeout},
            {"unknown name", "nowhere.invalid", EchoResult::Outcome::Unresolved},
        };
        for (const Socket socket : {Socket::Raw, Socket::Ping}) {
            KernelStampProber prober(socket);
            for (const Case& c : cases) {
                const EchoResult result = prober.echo(c.host, EchoRequest{56, 64, 300});
                EXPECT_EQ(int(result.outcome), int(c.outcome))
                    << c.name << ", " << socketName(socket);
                if (c.outcome == EchoResult::Outcome::Reply) {
                    EXPECT_GT(result.rttUs, 0) << c.name << ", " << socketName(socket);
                    EXPECT_EQ(result.rttMs, int(result.rttUs / 1000)) << c.name;
                }
            }
        }
    });
}

// The payload sizes a line test may ask for: none (no room for the token),
// part of the token, and more than a loopback packet needs.
TEST(KernelStampProber, PayloadSizesOnPingSockets) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        setUpWorld();
        KernelStampProber prober(Socket::Ping);
        for (const int bytes : {0, 3, 56, 1472, 4000})
            EXPECT_EQ(int(prober.echo("127.0.0.1", EchoRequest{bytes, 64, 2000}).outcome),
                      int(EchoResult::Outcome::Reply))
                << bytes << " bytes";
    });
}

// A range that leaves out every group of the process: the kernel refuses the
// ping socket, so each call answers Failure, not a time-out.
TEST(KernelStampProber, PingSocketRefusedOutsideTheGroupRange) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        setUpWorld();
        ASSERT_TRUE(setPingGroupRange("1 0"));
        EXPECT_FALSE(KernelStampProber::canOpen(Socket::Ping));
        EXPECT_TRUE(KernelStampProber::canOpen(Socket::Raw));
        EXPECT_EQ(int(KernelStampProber(Socket::Ping).echo("127.0.0.1", EchoRequest{}).outcome),
                  int(EchoResult::Outcome::Failure));
        // A name that does not resolve is still told apart from the refusal.
        EXPECT_EQ(
            int(KernelStampProber(Socket::Ping).echo("nowhere.invalid", EchoRequest{}).outcome),
            int(EchoResult::Outcome::Unresolved));
    });
}

// As the desktop user: a child that has dropped to nobody (65534), with no
// capability left, probes loopback through a ping socket. Its exit status
// says what it saw: 0 a reply, 1 another outcome, 2 still able to open a raw
// socket (not really unprivileged), 3 the drop failed.
TEST(KernelStampProber, OrdinaryUserProbesThroughAPingSocket) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        setUpWorld();
        ASSERT_TRUE(setPingGroupRange("65534 65534"));
        EXPECT_EQ(
            qv::test::exitStatusAsNobody([] {
                if (KernelStampProber::canOpen(Socket::Raw))
                    return 2;
                const EchoResult result =
                    KernelStampProber(Socket::Ping).echo("127.0.0.1", EchoRequest{56, 64, 2000});
                return result.outcome == EchoResult::Outcome::Reply && result.rttUs > 0 ? 0 : 1;
            }),
            0);
    });
}

// Calls running at once, as many as the latency test has in flight: each
// must take its own reply and none may time out for want of it. A raw socket
// sees every echo reply of the namespace, a ping socket only its own. The
// time-out is judged by the kernel's stamps of send and reply, so a thread
// the loaded machine runs late (before its send or after its reply came)
// still gets its reply.
TEST(KernelStampProber, CallsAtOnceEachGetTheirOwnReply) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        setUpWorld();
        constexpr int kThreads = 40;
        constexpr int kCalls = 5;
        for (const Socket socket : {Socket::Raw, Socket::Ping}) {
            KernelStampProber prober(socket);
            std::atomic<int> replies{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&] {
                    for (int i = 0; i < kCalls; ++i)
                        if (prober.echo("127.0.0.1", EchoRequest{56, 64, 2000}).outcome ==
                            EchoResult::Outcome::Reply)
                            ++replies;
                });
            for (std::thread& thread : threads)
                thread.join();
            EXPECT_EQ(replies.load(), kThreads * kCalls) << socketName(socket);
        }
    });
}

} // namespace
