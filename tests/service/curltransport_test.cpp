/*
 * Exercises CurlTransport against a LoopbackHttpServer that records every request it receives.
 * Each test scripts routes, sends requests through get or postform, then checks both the HttpReply
 * and the raw requests the server saw. The passing cases fix the wire format: a GET goes over
 * HTTP/1.1 and follows redirects, a form POST goes over HTTP/1.0 with a fixed header set, and no
 * cookie is carried between requests. A parameterised suite covers each failure kind. Later tests
 * cover the size limit, decoding by code page and the Istrings httpget helper.
 */
#include "core/config.h"
#include "core/strings.h"
#include "service/curltransport.h"
#include "support/loopbackhttpserver.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::HttpResponseScript;
using qv::test::LoopbackHttpServer;
using qv::test::RecordedHttpRequest;

namespace {

// Short enough that a time-out test ends quickly, long enough that loopback
// answers always beat it.
constexpr int shortTimeoutMs = 300;
// The failure cases use one byte more than this. AReplyOfExactlySixteenMebibytesIsRead reads
// exactly this many bytes, so the limit includes its own value.
constexpr qint64 sixteenMiB = qint64(16) * 1024 * 1024;

} // namespace

// This is two hops. /start gives a relative redirect that keeps its query string, and /moved gives
// an absolute 301 to /final. The three recorded requests show that both hops were followed. They
// also show that every hop sent the same User-Agent and Host and had no body.
TEST(CurlTransport, GetSendsHttp11WithItsUserAgentAndFollowsRedirects) {
    LoopbackHttpServer server;
    server.route("/start", HttpResponseScript::redirect("/moved?x=1"));
    server.route("/moved", HttpResponseScript::redirect(server.url("/final").toUtf8(), 301));
    server.route("/final", HttpResponseScript::text("done|7.3"));

    CurlTransport transport;
    const HttpReply reply = transport.get(server.url("/start"));

    EXPECT_TRUE(reply.ok) << reply.error.toStdString();
    EXPECT_EQ(reply.text, "done|7.3");
    EXPECT_EQ(reply.status, 200);
    const QList<RecordedHttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    const QList<QByteArray> lines{"GET /start HTTP/1.1", "GET /moved?x=1 HTTP/1.1",
                                  "GET /final HTTP/1.1"};
    for (qsizetype i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].requestLine(), lines[i]);
        EXPECT_EQ(requests[i].header("User-Agent"), "iisuser_class");
        // Host is compared with hostPort byte for byte, so the header must match the server's host
        // and port exactly.
        EXPECT_EQ(requests[i].header("Host"), server.hostPort().toUtf8());
        EXPECT_TRUE(requests[i].body.isEmpty());
    }
}

// The form holds non-ASCII text, a value full of characters the encoder escapes, and an empty
// value. The expected body shows each value UTF-8 percent-encoded, with %20 for a space rather
// than '+'. It also shows the fields kept in their given order and the empty field sent as a bare
// "Empty=".
TEST(CurlTransport, PostSendsHttp10WithTheClassicHeadersAndEncodedFieldsInOrder) {
    LoopbackHttpServer server;
    server.route("/sysadmin/useradmin/usercheckqvrn73.php", HttpResponseScript::text("ok"));

    CurlTransport transport;
    const FormRequest form{{"UserID", QStringLiteral("张三 01")},
                           {"Upassword", QStringLiteral("a&b=c+d*#%<> []~é")},
                           {"Empty", QString()}};
    const HttpReply reply =
        transport.postform(server.url("/sysadmin/useradmin/usercheckqvrn73.php"), form, 2000);

    EXPECT_TRUE(reply.ok) << reply.error.toStdString();
    EXPECT_EQ(reply.text, "ok");
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedHttpRequest r = server.requests().first();
    EXPECT_EQ(r.requestLine(), "POST /sysadmin/useradmin/usercheckqvrn73.php HTTP/1.0");
    EXPECT_EQ(r.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(r.header("Accept"), "text/html, */*");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    // For example, the space in the first value becomes %20 and é becomes its two UTF-8 bytes
    // %C3%A9, while ~ stays literal.
    const QByteArray body = "UserID=%E5%BC%A0%E4%B8%89%2001"
                            "&Upassword=a%26b%3Dc%2Bd%2A%23%25%3C%3E%20%5B%5D~%C3%A9"
                            "&Empty=";
    EXPECT_EQ(r.body, body);
    // Content-Length must equal the body length exactly. The loop after it shows that no chunked
    // framing, compression offer, Expect handshake or cookie goes out with the post.
    EXPECT_EQ(r.header("Content-Length"), QByteArray::number(body.size()));
    for (const char* absent : {"Expect", "Cookie", "Transfer-Encoding", "Accept-Encoding"})
        EXPECT_FALSE(r.hasHeader(absent)) << absent;
    // The raw bytes end with exactly the body: nothing after it.
    EXPECT_TRUE(r.raw.endsWith("\r\n\r\n" + body));
}

// A POST reply and a redirect both set cookies. Two rounds give six requests: the post, the get
// and the followed /plain, each sent twice. None may carry a Cookie header, neither on a later
// request nor on the hop that follows the Set-Cookie.
TEST(CurlTransport, NoRequestCarriesACookieThatAnEarlierReplySet) {
    LoopbackHttpServer server;
    HttpResponseScript setsCookie = HttpResponseScript::text("ok");
    setsCookie.headers.append(
        qMakePair(QByteArray("Set-Cookie"), QByteArray("PHPSESSID=abc123; path=/")));
    server.route("/post", setsCookie);
    HttpResponseScript redirectWithCookie = HttpResponseScript::redirect("/plain");
    redirectWithCookie.headers.append(
        qMakePair(QByteArray("Set-Cookie"), QByteArray("track=1; path=/")));
    server.route("/get", redirectWithCookie);
    server.route("/plain", HttpResponseScript::text("plain"));

    CurlTransport transport;
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(transport.postform(server.url("/post"), {{"a", "1"}}, 2000).ok);
        EXPECT_TRUE(transport.get(server.url("/get"), 2000).ok);
    }
    const QList<RecordedHttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 6);
    for (const RecordedHttpRequest& r : requests)
        EXPECT_FALSE(r.hasHeader("Cookie")) << r.requestLine().toStdString();
}

namespace {

enum class Method { Get, Post };

// Each row of the failure table chooses a method and gives the expected Failure kind and status.
// It either scripts the routes or sets refused, which aims the request at a port where nothing
// listens.
struct FailureCase {
    const char* name;
    Method method;
    HttpReply::Failure failure;
    std::function<void(LoopbackHttpServer&)> script; // answers on "/x"
    bool refused = false;                            // no server at all on the port
    int status = 0;                                  // expected status of the failed reply
};

// The raw bytes promise a 10-byte body but send only 5 of them and then go quiet. The transport
// gets the headers and half the body, then silence until shortTimeoutMs runs out.
HttpResponseScript stallingAfterHeaders() {
    HttpResponseScript s = HttpResponseScript::text("0123456789");
    const QByteArray whole = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234";
    s.raw = whole;
    s.answerBytes = whole.size(); // five bytes of the body, then nothing
    return s;
}

// The body is size bytes of 'a'. withLength sets whether Content-Length is sent, so the size limit
// is tested both when the length is known in advance and when it only shows up during reading.
HttpResponseScript bodyOfSize(qint64 size, bool withLength) {
    HttpResponseScript s = HttpResponseScript::text(QByteArray(size, 'a'));
    s.contentLength = withLength;
    return s;
}

// This lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class TransportFailure : public ::testing::TestWithParam<FailureCase> {};

} // namespace

// Every case must end the same way from the outside: ok false, no text and some error message.
// Rows that set no status expect 0, the value used where no HTTP status line was read.
TEST_P(TransportFailure, IsNotOkWithAnEmptyText) {
    const FailureCase& c = GetParam();
    LoopbackHttpServer server;
    if (c.script)
        c.script(server);
    // Refused cases add no routes and target a port that unusedPort reports as free, so the
    // connection itself fails.
    const QString url =
        c.refused ? QStringLiteral("http://127.0.0.1:%1/x").arg(LoopbackHttpServer::unusedPort())
                  : server.url("/x");
    CurlTransport transport;
    const HttpReply reply = c.method == Method::Get
                                ? transport.get(url, shortTimeoutMs)
                                : transport.postform(url, {{"f", "v"}}, shortTimeoutMs);
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.text.isEmpty());
    EXPECT_FALSE(reply.error.isEmpty());
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.failure, c.failure) << reply.error.toStdString();
}

// The rows cover HTTP error statuses, a POST answered by a redirect, refused connections, silence
// before or inside the body, and bodies one byte over sixteen mebibytes with and without a
// declared length. A redirected POST fails as Redirect with status 302; the transport does not
// read the portal page.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransportFailure,
    ::testing::Values(
        FailureCase{
            "GetNotFound", Method::Get, HttpReply::Failure::Status,
            [](LoopbackHttpServer& s) { s.route("/x", HttpResponseScript::text("no", 404)); },
            false, 404},
        FailureCase{
            "PostServerError", Method::Post, HttpReply::Failure::Status,
            [](LoopbackHttpServer& s) { s.route("/x", HttpResponseScript::text("no", 500)); },
            false, 500},
        FailureCase{"GetRedirectToError", Method::Get, HttpReply::Failure::Status,
                    [](LoopbackHttpServer& s) {
                        // GET follows this redirect, so the failure carries 503 from the final
                        // page, not the redirect's status.
                        s.route("/x", HttpResponseScript::redirect("/gone"));
                        s.route("/gone", HttpResponseScript::text("gone", 503));
                    },
                    false, 503},
        // A captive portal answers a form post with a redirect to its page.
        FailureCase{"PostRedirected", Method::Post, HttpReply::Failure::Redirect,
                    [](LoopbackHttpServer& s) {
                        s.route("/x", HttpResponseScript::redirect("/portal"));
                        s.route("/portal", HttpResponseScript::text("<html>log in</html>"));
                    },
                    false, 302},
        FailureCase{"GetConnectionRefused", Method::Get, HttpReply::Failure::Unreachable, nullptr,
                    true},
        FailureCase{"PostConnectionRefused", Method::Post, HttpReply::Failure::Unreachable, nullptr,
                    true},
        FailureCase{"GetNeverAnswered", Method::Get, HttpReply::Failure::Stalled,
                    [](LoopbackHttpServer& s) { s.route("/x", HttpResponseScript::silent()); }},
        FailureCase{"PostNeverAnswered", Method::Post, HttpReply::Failure::Stalled,
                    [](LoopbackHttpServer& s) { s.route("/x", HttpResponseScript::silent()); }},
        FailureCase{"GetStallsInTheBody", Method::Get, HttpReply::Failure::Stalled,
                    [](LoopbackHttpServer& s) { s.route("/x", stallingAfterHeaders()); }},
        FailureCase{"PostStallsInTheBody", Method::Post, HttpReply::Failure::Stalled,
                    [](LoopbackHttpServer& s) { s.route("/x", stallingAfterHeaders()); }},
        FailureCase{"GetOversizedWithLength", Method::Get, HttpReply::Failure::TooLarge,
                    [](LoopbackHttpServer& s) { s.route("/x", bodyOfSize(sixteenMiB + 1, true)); }},
        FailureCase{
            "GetOversizedWithoutLength", Method::Get, HttpReply::Failure::TooLarge,
            [](LoopbackHttpServer& s) { s.route("/x", bodyOfSize(sixteenMiB + 1, false)); }},
        FailureCase{
            "PostOversizedWithoutLength", Method::Post, HttpReply::Failure::TooLarge,
            [](LoopbackHttpServer& s) { s.route("/x", bodyOfSize(sixteenMiB + 1, false)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A body of exactly sixteen mebibytes with no Content-Length still reads in full. The longer
// 10-second time-out leaves room to move that much data over loopback.
TEST(CurlTransport, AReplyOfExactlySixteenMebibytesIsRead) {
    LoopbackHttpServer server;
    server.route("/x", bodyOfSize(sixteenMiB, false));
    CurlTransport transport;
    const HttpReply reply = transport.get(server.url("/x"), 10000);
    EXPECT_TRUE(reply.ok) << reply.error.toStdString();
    EXPECT_EQ(reply.text.size(), sixteenMiB);
}

// The text matches only when the reply bytes are decoded as GBK, the code page that a
// default-built transport reports. get and postform decode the same way, and postform with an
// empty form still sends a post.
TEST(CurlTransport, RepliesAreDecodedWithTheServersCodePage) {
    LoopbackHttpServer server;
    // "中文测试|简体中文，繁體" in GBK.
    const QByteArray gbk = QByteArray::fromHex("d6d0cec4b2e2cad47c"
                                               "bcf2cce5d6d0cec4a3acb7b1f377");
    server.route("/gbk", HttpResponseScript::text(gbk));
    const QString expected = QStringLiteral("中文测试|简体中文，繁體");

    CurlTransport transport; // the default code page
    EXPECT_EQ(transport.options().codepage, "GBK");
    EXPECT_EQ(transport.get(server.url("/gbk"), 2000).text, expected);
    EXPECT_EQ(transport.postform(server.url("/gbk"), {}, 2000).text, expected);
}

// Config is backed by a file in a fresh temporary directory. Before the key is set the code page
// is still GBK. A transport built after server/codepage is set to UTF-8 reads UTF-8 bytes
// correctly.
TEST(CurlTransport, TakesTheCodePageFromTheSettings) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LoopbackHttpServer server;
    server.route("/utf8", HttpResponseScript::text(QStringLiteral("中文").toUtf8()));

    Config config(dir.filePath("qorvane.conf"));
    EXPECT_EQ(CurlTransport(config).options().codepage, "GBK");
    config.set("server/codepage", "UTF-8");
    CurlTransport transport(config);
    EXPECT_EQ(transport.get(server.url("/utf8"), 2000).text, QStringLiteral("中文"));
}

// httpget returns the reply text, and its last argument decides whether that text also becomes the
// stored value. With false the value stays "old" and with true it is replaced. A 500 reply returns
// an empty string, and with true it stores that empty string too.
TEST(CurlTransport, TheTextHelpersGetKeepsTheReplyOrEmptiesOnFailure) {
    LoopbackHttpServer server;
    server.route("/ok", HttpResponseScript::text("1.2.3.4|7.3"));
    server.route("/bad", HttpResponseScript::text("oops", 500));
    CurlTransport transport;

    Istrings s = makestrings("old");
    EXPECT_EQ(s->httpget(transport, server.url("/ok"), false), "1.2.3.4|7.3");
    EXPECT_EQ(s->getvalue(), "old");
    EXPECT_EQ(s->httpget(transport, server.url("/ok"), true), "1.2.3.4|7.3");
    EXPECT_EQ(s->getvalue(), "1.2.3.4|7.3");
    EXPECT_EQ(s->httpget(transport, server.url("/bad"), true), "");
    EXPECT_EQ(s->getvalue(), "");
}
