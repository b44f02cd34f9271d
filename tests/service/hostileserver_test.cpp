#include "service/curltransport.h"
#include "support/hostilehttpserver.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::HostileHttpServer;
using B = HostileHttpServer::Behaviour;
using F = HttpReply::Failure;

namespace {

// Every case ends by itself within the connect plus read time-out; a drip
// of one byte a second never leaves the line quiet for a whole read
// time-out, so only the request's own deadline stops it.
constexpr int connectTimeoutMs = 500;
constexpr int readTimeoutMs = 1500;

struct HostileCase {
    const char* name;
    B behaviour;
    F getFailure;  // None: a reply the client reads
    F postFailure; // the same server answering a form post
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileServer : public ::testing::TestWithParam<HostileCase> {
protected:
    CurlTransport transport{[] {
        CurlTransport::Options options;
        options.connectTimeoutMs = connectTimeoutMs;
        return options;
    }()};
};

// What a reply that is read must hold: the body decoded whole, nothing cut
// at a NUL or at a byte the code page does not know.
void expectSafeText(B behaviour, const QString& text) {
    if (behaviour == B::NulBytes) {
        EXPECT_EQ(text, QString::fromLatin1(HostileHttpServer::bodyOf(behaviour)));
        EXPECT_EQ(text.size(), 14);
    } else if (behaviour == B::InvalidGbk) {
        EXPECT_TRUE(text.startsWith("head")) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QChar(QChar::ReplacementCharacter))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(" mid"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("中tail"))) << text.toStdString();
    } else if (behaviour == B::ShorterContentLength) {
        // HTTP's own framing: the declared bytes and not one more.
        EXPECT_EQ(text, QStringLiteral("declared"));
    }
}

} // namespace

TEST_P(HostileServer, GetEndsAsExpected) {
    const HostileCase& c = GetParam();
    HostileHttpServer server(c.behaviour);
    const HttpReply reply = transport.get(server.url(), readTimeoutMs);
    EXPECT_EQ(reply.failure, c.getFailure) << reply.error.toStdString();
    EXPECT_EQ(reply.ok, c.getFailure == F::None);
    if (reply.ok)
        expectSafeText(c.behaviour, reply.text);
    else
        EXPECT_TRUE(reply.text.isEmpty());
}

TEST_P(HostileServer, PostEndsAsExpected) {
    const HostileCase& c = GetParam();
    HostileHttpServer server(c.behaviour);
    const HttpReply reply =
        transport.postform(server.url(), {{"UserID", "u"}, {"Upassword", "p"}}, readTimeoutMs);
    EXPECT_EQ(reply.failure, c.postFailure) << reply.error.toStdString();
    EXPECT_EQ(reply.ok, c.postFailure == F::None);
    if (reply.ok)
        expectSafeText(c.behaviour, reply.text);
    else
        EXPECT_TRUE(reply.text.isEmpty());
}

TEST_P(HostileServer, TheLineListEndsAsExpectedWithinItsOwnBound) {
    const HostileCase& c = GetParam();
    HostileHttpServer server(c.behaviour);
    const HttpReply reply = transport.getAtMost(server.url(), 1 << 20, readTimeoutMs);
    EXPECT_EQ(reply.failure, c.getFailure) << reply.error.toStdString();
    EXPECT_EQ(reply.ok, c.getFailure == F::None);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileServer,
    ::testing::Values(
        HostileCase{"EndlessBody", B::EndlessBody, F::TooLarge, F::TooLarge},
        HostileCase{"HugeDeclaredBody", B::HugeDeclaredBody, F::TooLarge, F::TooLarge},
        HostileCase{"DripOfOneByteASecond", B::Drip, F::Overdue, F::Overdue},
        HostileCase{"NulBytes", B::NulBytes, F::None, F::None},
        HostileCase{"InvalidGbk", B::InvalidGbk, F::None, F::None},
        HostileCase{"RedirectLoop", B::RedirectLoop, F::Redirect, F::Redirect},
        HostileCase{"RedirectToFile", B::RedirectToFile, F::Redirect, F::Redirect},
        HostileCase{"RedirectToFtp", B::RedirectToFtp, F::Redirect, F::Redirect},
        HostileCase{"RedirectToGopher", B::RedirectToGopher, F::Redirect, F::Redirect},
        HostileCase{"HeaderOfAMebibyte", B::HugeHeader, F::Malformed, F::Malformed},
        HostileCase{"ContentLengthLongerThanTheBody", B::LongerContentLength, F::Malformed,
                    F::Malformed},
        HostileCase{"ContentLengthShorterThanTheBody", B::ShorterContentLength, F::None, F::None}),
    [](const auto& info) { return std::string(info.param.name); });
