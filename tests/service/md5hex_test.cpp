/*
 * Checks that md5hex hashes the UTF-8 bytes of a QString and returns 32 lower-case hex characters.
 * Fixed digests cover ASCII and non-ASCII input. Negative checks rule out two other byte encodings
 * of the same text. A hash of a hash plus a suffix must keep the same 32-character form.
 */
#include "service/md5hex.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qv;

TEST(Md5Hex, GivesTheLowerCaseDigestOfTheUtf8Bytes) {
    // Each expected digest is a plain char pointer, compared through QLatin1String so that no text
    // conversion touches the expectation.
    const struct {
        QString text;
        const char* digest;
    } cases[] = {
        // RFC 1321's own examples.
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Non-ASCII: the digest of the UTF-8 bytes.
        {QStringLiteral("中文"), "a7bac2239fcdcb3a067903d8077c4a07"},
        {QStringLiteral("Qorvane游戏多线器"), "d72e6c1f5e2634a75cf4071d81eb0262"},
        {QStringLiteral("密码ü€😀"), "71631179c70a438a3953482f21fdda94"},
    };
    // The loop has no SCOPED_TRACE, so streaming the input text is what names the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(md5hex(c.text), QLatin1String(c.digest)) << c.text.toStdString();
}

// These only prove the result is not those two digests; the UTF-8 rows above are what pin the
// encoding down.
TEST(Md5Hex, NonAsciiIsNotHashedAsUtf16OrGbk) {
    // The digests of "中文" as UTF-16LE and as GBK bytes.
    EXPECT_NE(md5hex(QStringLiteral("中文")), "73c6c8cd2f94355ef015e5265d5e65b1");
    EXPECT_NE(md5hex(QStringLiteral("中文")), "bcce109775e8e1972e9f5fcda3e12895");
}

TEST(Md5Hex, ChainsStayThirtyTwoLowerCaseHexCharacters) {
    const QString inner = md5hex("user01");
    EXPECT_EQ(inner, "b75705d7e35e7014521a46b532236ec3");
    // A 32-character digest is fed back in with a suffix, so each digest of a chain is itself
    // hashed as ASCII text.
    const QString chained = md5hex(inner + "qvrn");
    EXPECT_EQ(chained, "b2d88bb7050f7c16a62787dce2d8ee1f");
    // The anchors make the pattern reject any other length and any upper-case hex, even when the
    // chained input ends in a non-ASCII character.
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    EXPECT_TRUE(form.match(md5hex(chained + QStringLiteral("中"))).hasMatch());
}
