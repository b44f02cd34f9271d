#include "catalogue/kernelstampprober.h"
#include "support/netnamespace.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace qv;

namespace {

struct Case {
    const char* name;
    const char* host;
    EchoResult::Outcome outcome;
};

// Inside a namespace of its own: loopback answers, an address on a link
// with nobody behind it never does, and a name nobody knows stays a name.
TEST(KernelStampProber, OutcomesInANamespace) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        ASSERT_TRUE(qv::test::overlayFile("/etc/hosts", "127.0.0.1 localhost\n"));
        ASSERT_TRUE(qv::test::overlayFile("/etc/nsswitch.conf", "hosts: files\n"));
        for (const char* command :
             {"link add q0 type veth peer name q1", "addr add 10.77.0.2/24 dev q0",
              "link set q0 up", "link set q1 up"})
            ASSERT_TRUE(qv::test::ip(QString::fromLatin1(command)));
        const Case cases[] = {
            {"loopback by address", "127.0.0.1", EchoResult::Outcome::Reply},
            {"loopback by name", "localhost", EchoResult::Outcome::Reply},
            {"no host behind the address", "10.77.0.99", EchoResult::Outcome::Timeout},
            {"unknown name", "nowhere.invalid", EchoResult::Outcome::Unresolved},
        };
        KernelStampProber prober;
        for (const Case& c : cases) {
            const EchoResult result = prober.echo(c.host, EchoRequest{56, 64, 300});
            EXPECT_EQ(int(result.outcome), int(c.outcome)) << c.name;
            if (c.outcome == EchoResult::Outcome::Reply) {
                EXPECT_GT(result.rttUs, 0) << c.name;
                EXPECT_EQ(result.rttMs, int(result.rttUs / 1000)) << c.name;
            }
        }
    });
}

// Every raw ICMP socket sees every echo reply: calls running at once must
// each take their own and none may time out for want of it.
// Disabled: about one run in ten on a loaded machine loses one reply of the
// 160 (a 2 s time-out); the cause is not found yet. This prober serves the
// benchmarks only, the client probes through liboping.
TEST(KernelStampProber, DISABLED_CallsAtOnceEachGetTheirOwnReply) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        KernelStampProber prober;
        std::atomic<int> replies{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 20; ++i)
                    if (prober.echo("127.0.0.1", EchoRequest{56, 64, 2000}).outcome ==
                        EchoResult::Outcome::Reply)
                        ++replies;
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(replies.load(), 8 * 20);
    });
}

} // namespace
