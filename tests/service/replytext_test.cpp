/*
 * Checks replytext, which turns a reply body into text with the named code page, matched without
 * regard to case. When the name is unknown or empty, valid UTF-8 is decoded as UTF-8 and anything
 * else as Latin-1, one character per byte.
 */
#include "service/replytext.h"

#include <gtest/gtest.h>

using namespace qv;

// The body is decoded as complete: a GBK pair cut off at the end becomes one replacement
// character, and NUL bytes stay in the text with its length kept.
TEST(ReplyText, DecodesWithTheCodePageOrFallsBackToUtf8ThenLatin1) {
    const struct {
        const char* name;
        QByteArray body;
        QString codepage;
        QString text;
    } cases[] = {
        {"gbk", QByteArray::fromHex("d6d0cec4"), "GBK", QStringLiteral("中文")},
        {"gbk lower-case name", QByteArray::fromHex("d6d0cec4"), "gbk", QStringLiteral("中文")},
        {"ascii words unchanged", "ok|1", "GBK", "ok|1"},
        {"empty", "", "GBK", ""},
        {"utf-8 named", QStringLiteral("中文").toUtf8(), "UTF-8", QStringLiteral("中文")},
        {"unknown page, valid utf-8", QStringLiteral("中文").toUtf8(), "no-such-page",
         QStringLiteral("中文")},
        {"unknown page, not utf-8", QByteArray::fromHex("d6d0cec4"), "no-such-page",
         QString::fromLatin1("\xd6\xd0\xce\xc4")},
        {"empty page name", "abc", "", "abc"},
        // The body is whole: a pair cut off by its end is not dropped.
        {"gbk cut off at the end", QByteArray::fromHex("d6d0ce"), "GBK",
         QStringLiteral("中") + QChar(QChar::ReplacementCharacter)},
        {"nul bytes kept", QByteArray("a\0b\0", 4), "GBK", QString::fromLatin1("a\0b\0", 4)},
    };
    // The row name is streamed so that a failure says which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(replytext(c.body, c.codepage), c.text) << c.name;
}
