/*
 * Tests three encoders. formencode escapes *#%<> space []&=+ and everything outside printable
 * ASCII as uppercase-hex UTF-8 bytes, and leaves other punctuation literal. formbody joins
 * name=value pairs with '&' in their given order. queryencode keeps only letters, digits and -._~.
 * Round trips through parseForm and QUrlQuery show that ordinary form parsers recover every value.
 */
#include "service/formencoding.h"

#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace qv;

namespace {

struct EncodeCase {
    QString value;
    QByteArray encoded;
};

// The standard reading of an application/x-www-form-urlencoded body, as any
// form parser does it: split on "&", then on the first "=", "+" is a space,
// "%XX" is a byte, the bytes are UTF-8.
QList<QPair<QString, QString>> parseForm(const QByteArray& body) {
    QList<QPair<QString, QString>> fields;
    for (QByteArray pair : body.split('&')) {
        // '+' is turned into a space before percent-decoding, so an encoded %2B still comes out as
        // a literal '+'.
        pair.replace('+', ' ');
        // With no '=', indexOf returns -1: left(-1) takes the whole pair as the name and mid(0)
        // repeats it as the value.
        const qsizetype eq = pair.indexOf('=');
        fields.append({QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(eq))),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1)))});
    }
    return fields;
}

} // namespace

TEST(FormEncode, EncodesTheServersListTheSeparatorsAndEverythingOutsidePrintableAscii) {
    const EncodeCase cases[] = {
        {"", ""},
        {"abcXYZ019", "abcXYZ019"},
        {"*#%<> []", "%2A%23%25%3C%3E%20%5B%5D"},
        {"&=+", "%26%3D%2B"},
        {"!\"$'(),-./:;?@\\^_`{|}~", "!\"$'(),-./:;?@\\^_`{|}~"},
        {"a b", "a%20b"},
        {QStringLiteral("中"), "%E4%B8%AD"},
        {QStringLiteral("é"), "%C3%A9"},
        {QStringLiteral("😀"), "%F0%9F%98%80"},
        {QString("\t\n\x7f"), "%09%0A%7F"},
        {QStringLiteral("pa&ss=中+1"), "pa%26ss%3D%E4%B8%AD%2B1"},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(formencode(c.value), c.encoded) << c.value.toStdString();
}

TEST(FormEncode, EveryOtherPrintableAsciiCharacterPassesUnchanged) {
    const QString special = QStringLiteral("*#%<> []&=+");
    // For each character from 0x20 to 0x7e, the eleven special ones expect '%' plus their
    // uppercase hex code, so '*' (0x2a) gives %2A. Every other character comes back as itself.
    for (char16_t c = 0x20; c <= 0x7e; ++c) {
        const QString one(QChar{c});
        const QByteArray expected =
            special.contains(one) ? "%" + QByteArray::number(int(c), 16).toUpper() : one.toLatin1();
        EXPECT_EQ(formencode(one), expected) << char(c);
    }
}

// The form repeats Upassword and has an empty value, so order and duplicates must both survive.
TEST(FormBody, AStandardFormParserRestoresEveryFieldInOrder) {
    const FormRequest form{
        {"UserID", QStringLiteral("张三")},
        {"Upassword", QStringLiteral("&=+*#%<> []中文ü€😀")},
        {"empty", ""},
        {"plain", "abc123"},
        {"Upassword", QStringLiteral("a==b&&c++d%%")},
    };
    const QByteArray body = formbody(form);

    const auto parsed = parseForm(body);
    ASSERT_EQ(parsed.size(), form.size());
    for (qsizetype i = 0; i < form.size(); ++i) {
        EXPECT_EQ(parsed[i].first, form[i].name);
        EXPECT_EQ(parsed[i].second, form[i].value) << i;
    }

    // The body is pure ASCII, so Latin-1 reading is exact. QUrlQuery does not read '+' as a space,
    // yet it agrees here because formencode never emits a literal '+'.
    const QUrlQuery query(QString::fromLatin1(body));
    const auto items = query.queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), form.size());
    for (qsizetype i = 0; i < form.size(); ++i)
        EXPECT_EQ(items[i].second, form[i].value) << i;
}

TEST(FormBody, JoinsNameValueLinesWithAmpersands) {
    EXPECT_EQ(formbody({}), "");
    EXPECT_EQ(formbody({{"a", ""}}), "a=");
    EXPECT_EQ(formbody({{"b", "2"}, {"a", "1 1"}, {"c", ""}}), "b=2&a=1%201&c=");
}

// Unlike formencode, queryencode also escapes '/', '?' and other reserved punctuation. The second
// check shows that each result percent-decodes back to its input.
TEST(QueryEncode, KeepsLettersDigitsAndUnreservedAndEncodesTheRestAsUtf8) {
    const struct {
        QString value;
        QString encoded;
    } cases[] = {
        {"user01", "user01"},
        {"AbcXYZ09", "AbcXYZ09"},
        {"a-b.c_d~e", "a-b.c_d~e"},
        {"", ""},
        {"a b", "a%20b"},
        {"a&viewuser=b", "a%26viewuser%3Db"},
        {"x+y/z?#%", "x%2By%2Fz%3F%23%25"},
        {QStringLiteral("张三"), "%E5%BC%A0%E4%B8%89"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(queryencode(c.value), c.encoded) << c.value.toStdString();
        EXPECT_EQ(QUrl::fromPercentEncoding(c.encoded.toLatin1()), c.value);
    }
}
