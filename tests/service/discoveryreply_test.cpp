/*
 * Tests readDiscoveryReply, which splits a '|' separated discovery answer into named fields and
 * gives no value when the host field fails isServerHost. It also tests readSignInReply, which
 * sorts a sign-in answer into three kinds. One host table is run against isServerHost and the
 * parser together, so the two must agree.
 */
#include "service/discoveryreply.h"
#include "service/signinreply.h"

#include <gtest/gtest.h>

using namespace qv;

// The first field splits on '-' into client and bypass addresses. The second splits on '-' into
// version, update flag, an unused piece and report interval. The third is the host, and the fourth
// loses its surrounding parentheses to give the download URL.
TEST(DiscoveryReply, ReadsEveryFieldTheClientUses) {
    const auto read = readDiscoveryReply(
        "203.0.113.7-198.51.100.9|7.4-3-x-218000|m.test:8006|(http://dl.test/new.exe)|x");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->clientip, "203.0.113.7");
    EXPECT_EQ(read->bypassip, "198.51.100.9");
    EXPECT_EQ(read->serverversion, "7.4");
    EXPECT_EQ(read->updateflag, "3");
    EXPECT_EQ(read->reportinterval, "218000");
    EXPECT_EQ(read->serverhost, "m.test:8006");
    EXPECT_EQ(read->downloadurl, "http://dl.test/new.exe");
}

// A lone '-' leaves both addresses empty. A second field holding only a version, with no fourth
// field, leaves the interval and download URL empty, yet the reply is still read.
TEST(DiscoveryReply, MissingFieldsAroundAGoodHostStayEmpty) {
    // The host is the one field the client cannot do without.
    const auto read = readDiscoveryReply("-|7.3|10.0.0.1");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->serverhost, "10.0.0.1");
    EXPECT_EQ(read->clientip, "");
    EXPECT_EQ(read->reportinterval, "");
    EXPECT_EQ(read->downloadurl, "");
}

// A host is accepted when it is a dotted name or a four-part decimal IPv4 address, with an
// optional port from 1 to 65535 that has no sign or leading zero. Anything that would change the
// URL's meaning is refused: path, query, fragment, user info, whitespace, line break or percent
// escape. So are bad labels, non-ASCII text, bracketed IPv6 and other numeric forms.
TEST(DiscoveryReply, ServerHostAcceptsOnlyAHostAndAPort) {
    const struct {
        const char* name;
        const char* host;
        bool accepted;
    } cases[] = {
        {"Name", "m.test", true},
        {"NameWithPort", "node1.example.net:8006", true},
        {"SingleLabel", "localhost", true},
        {"Address", "10.201.0.2", true},
        {"AddressWithPort", "127.0.0.1:65535", true},
        {"HyphenInside", "a-b.c-d", true},
        {"UpperCase", "NODE.Example.NET:1", true},
        {"Empty", "", false},
        {"PortOnly", ":8006", false},
        {"EmptyPort", "m.test:", false},
        {"PortZero", "m.test:0", false},
        {"PortTooLarge", "m.test:65536", false},
        {"PortLeadingZero", "m.test:08006", false},
        {"PortWithSign", "m.test:+80", false},
        {"TwoPorts", "m.test:80:81", false},
        {"Path", "m.test/evil", false},
        {"PathAfterPort", "m.test:8006/evil?", false},
        {"Query", "m.test?x=", false},
        {"Fragment", "m.test#", false},
        {"UserInfo", "user@m.test", false},
        {"UserAndPassword", "m.test:80@evil.test", false},
        {"Backslash", "m.test\\evil", false},
        {"Space", "m test", false},
        {"TrailingSpace", "m.test ", false},
        {"LineBreak", "m.test\r\nHost: x", false},
        {"PercentEscape", "m%2etest", false},
        {"Underscore", "m_x.test", false},
        {"LeadingHyphen", "-m.test", false},
        {"TrailingHyphen", "m-.test", false},
        {"EmptyLabel", "m..test", false},
        {"TrailingDot", "m.test.", false},
        {"LeadingDot", ".m.test", false},
        {"LabelTooLong", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.test",
         false},
        {"NonAscii", "m\xc3\xa9.test", false},
        {"IPv6", "[::1]:8006", false},
        {"AddressOctetTooLarge", "10.0.0.256", false},
        {"AddressThreeParts", "10.0.1", false},
        {"AddressFiveParts", "10.0.0.1.5", false},
        {"AddressLeadingZero", "010.0.0.1", false},
        {"AddressAsOneNumber", "2130706433", false},
        {"HexAddress", "0x7f.0.0.1", false},
        {"NumericLastLabel", "evil.1", false},
        {"HexLastLabel", "127.1.0x1", false},
        {"HexLastLabelWithPort", "1.0.0x1:8006", false},
        {"Scheme", "http://m.test", false},
    };
    // Each host is checked on its own and also placed as the third field of an otherwise valid
    // reply, so a refused host makes the whole reply unusable.
    for (const auto& c : cases) {
        EXPECT_EQ(isServerHost(QString::fromUtf8(c.host)), c.accepted) << c.name;
        const QString reply = QStringLiteral("1.2.3.4-5.6.7.8|7.3-1-x-1|%1|(http://d.test/)|x")
                                  .arg(QString::fromUtf8(c.host));
        EXPECT_EQ(readDiscoveryReply(reply).has_value(), c.accepted) << c.name;
    }
    // 250 letters plus ".test" make a 255-character name, which is refused.
    EXPECT_FALSE(isServerHost(QString(250, QLatin1Char('a')) + ".test")) << "NameTooLong";
}

// None of these has a non-empty third field, so none yields a value.
TEST(DiscoveryReply, EmptyOrHostlessRepliesAreUnusable) {
    for (const char* reply : {"", "x", "a|b", "a|b|", "|||||"})
        EXPECT_FALSE(readDiscoveryReply(QString::fromUtf8(reply))) << reply;
}

// Only the exact lowercase "error" is a refusal, and only an empty reply is no answer. Any other
// text, even "Error" or "error " with a trailing blank, counts as signed in and is kept unchanged
// as the account.
TEST(SignInReply, ReadsTheThreeAnswersExactly) {
    const struct {
        const char* name;
        const char* reply;
        SignInReply::Kind kind;
        const char* account;
    } cases[] = {
        {"Empty", "", SignInReply::Kind::NoAnswer, ""},
        {"Error", "error", SignInReply::Kind::Refused, ""},
        {"ErrorInOtherCase", "Error", SignInReply::Kind::SignedIn, "Error"},
        {"ErrorWithBlank", "error ", SignInReply::Kind::SignedIn, "error "},
        {"Account", "到期 2027-01-01", SignInReply::Kind::SignedIn, "到期 2027-01-01"},
    };
    for (const auto& c : cases) {
        const SignInReply read = readSignInReply(QString::fromUtf8(c.reply));
        EXPECT_EQ(read.kind, c.kind) << c.name;
        EXPECT_EQ(read.account, QString::fromUtf8(c.account)) << c.name;
    }
}
