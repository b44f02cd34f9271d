/*
 * Runs postwithfailover and postform over CurlTransport against loopback servers that answer,
 * return 502, stay silent, or do not exist at all. Each case points SharedState's serverhost and
 * serverhost2 at two fake hosts and posts one form. It then checks the reply, whether serverhost
 * was replaced by the alternate, and that the alternate received the same request line and body. A
 * separate test shows that the replacement lasts: a later postform built from serverhost goes
 * straight to the alternate.
 */
#include "core/sharedstate.h"
#include "service/curltransport.h"
#include "service/postform.h"
#include "support/loopbackhttpserver.h"

#include <gtest/gtest.h>
#include <memory>

using namespace qv;
using qv::test::HttpResponseScript;
using qv::test::LoopbackHttpServer;

namespace {

// A Silent host never replies, so this short timeout bounds how long that case waits before
// failover moves on.
constexpr int timeoutMs = 300;
const QString signinPath = QStringLiteral("/sysadmin/useradmin/usercheckqvrn73.php");

// Refuses means no listener at all, so the connection itself fails rather than an HTTP exchange.
enum class Host { Answers, ErrorStatus, Refuses, Silent };

struct FailoverCase {
    const char* name;
    Host first;
    Host second;
    bool ok;
    QString text;
    // True when serverhost must end up equal to the second host's address.
    bool switched;
};

// A host that behaves as asked; a refusing host has no server at all.
struct FakeHost {
    std::unique_ptr<LoopbackHttpServer> server;
    QString hostPort;

    // A refusing host keeps server null and only reserves the text of a port that nothing listens
    // on.
    FakeHost(Host behaviour, const QByteArray& answer) {
        if (behaviour == Host::Refuses) {
            hostPort = QStringLiteral("127.0.0.1:%1").arg(LoopbackHttpServer::unusedPort());
            return;
        }
        server = std::make_unique<LoopbackHttpServer>();
        hostPort = server->hostPort();
        // Only signinPath is routed: Answers replies with the given text, ErrorStatus with a 502,
        // and Silent with a script that never answers.
        server->route(signinPath.toUtf8(),
                      behaviour == Host::Answers       ? HttpResponseScript::text(answer)
                      : behaviour == Host::ErrorStatus ? HttpResponseScript::text("down", 502)
                                                       : HttpResponseScript::silent());
    }
    // A refusing host has no server, so it counts as having received zero requests.
    qsizetype requestCount() const { return server ? server->requests().size() : 0; }
};

// gtest uses this to print a case by its name instead of dumping the struct's bytes.
void PrintTo(const FailoverCase& c, std::ostream* os) {
    *os << c.name;
}

class Failover : public ::testing::TestWithParam<FailoverCase> {};

} // namespace

TEST_P(Failover, TriesTheAlternateHostOnceAndKeepsItWhenItAnswers) {
    const FailoverCase& c = GetParam();
    FakeHost first(c.first, "from first");
    FakeHost second(c.second, "from second");
    SharedState state;
    state.serverhost = first.hostPort;
    state.serverhost2 = second.hostPort;
    // The & inside the password value makes the body comparison below sensitive to form encoding.
    const FormRequest form{{"UserID", "user01"}, {"Upassword", "p&w"}};

    CurlTransport transport;
    const HttpReply reply = postwithfailover(transport, state, signinPath, form, timeoutMs);

    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.text, c.text);
    EXPECT_EQ(state.serverhost, c.switched ? second.hostPort : first.hostPort);
    // The alternate address is never overwritten, even when serverhost switches to it.
    EXPECT_EQ(state.serverhost2, second.hostPort);
    // The alternate host is asked only after the first one failed, and then
    // with the same path and form.
    const bool firstFailed = c.first != Host::Answers;
    // For example, FirstSilentSecondAnswers has firstFailed true and a live second host, so 1 is
    // expected; FirstAnswers expects 0.
    EXPECT_EQ(second.requestCount(), firstFailed && c.second != Host::Refuses ? 1 : 0);
    // The request-by-request comparison needs recorded requests on both sides, so refusing hosts
    // are left out.
    if (first.server && second.server && firstFailed) {
        ASSERT_EQ(first.requestCount(), 1);
        ASSERT_EQ(second.requestCount(), 1);
        EXPECT_EQ(second.server->requests()[0].requestLine(),
                  first.server->requests()[0].requestLine());
        EXPECT_EQ(second.server->requests()[0].body, first.server->requests()[0].body);
    }
}

// The final lambda names each instantiation after the case's name field. Every row where both
// hosts fail expects ok false, empty text and no switch.
INSTANTIATE_TEST_SUITE_P(
    Cases, Failover,
    ::testing::Values(
        FailoverCase{"FirstAnswers", Host::Answers, Host::Answers, true, "from first", false},
        FailoverCase{"FirstErrorSecondAnswers", Host::ErrorStatus, Host::Answers, true,
                     "from second", true},
        FailoverCase{"FirstRefusesSecondAnswers", Host::Refuses, Host::Answers, true, "from second",
                     true},
        FailoverCase{"FirstSilentSecondAnswers", Host::Silent, Host::Answers, true, "from second",
                     true},
        FailoverCase{"BothError", Host::ErrorStatus, Host::ErrorStatus, false, "", false},
        FailoverCase{"FirstRefusesSecondSilent", Host::Refuses, Host::Silent, false, "", false},
        FailoverCase{"BothRefuse", Host::Refuses, Host::Refuses, false, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Failover, LaterRequestsGoToTheAlternateHostFirst) {
    FakeHost first(Host::ErrorStatus, "");
    FakeHost second(Host::Answers, "ok");
    SharedState state;
    state.serverhost = first.hostPort;
    state.serverhost2 = second.hostPort;
    CurlTransport transport;

    ASSERT_TRUE(postwithfailover(transport, state, signinPath, {}, timeoutMs).ok);
    const HttpReply later =
        postform(transport, serverurl(state.serverhost, signinPath), {{"a", "1"}}, timeoutMs);

    EXPECT_TRUE(later.ok);
    EXPECT_EQ(first.requestCount(), 1);
    // The first host saw only the failed attempt; the second saw the failover retry plus the later
    // post, which therefore skipped the first host.
    EXPECT_EQ(second.requestCount(), 2);
}

TEST(ServerUrl, IsHttpHostAndPath) {
    EXPECT_EQ(serverurl("node1.qorvane.net:8006", "/sysadmin/x.php?a=1"),
              "http://node1.qorvane.net:8006/sysadmin/x.php?a=1");
}
