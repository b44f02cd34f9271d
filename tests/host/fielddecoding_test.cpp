/*
 * Tests the host's field decoding: base64totext as a Base64 decoder giving one character per byte,
 * and decodeline and decodepass, which undo the server's layered scrambling under a DecodingKeys.
 * ServerEncoder applies that scrambling forwards, and the round-trip tests feed its output for
 * every text from plainTexts and every key set from keySets, padded and unpadded, back through the
 * decoders. Other tests fix known vectors, pin the result for characters outside the alphabet, and
 * show that decodeline is exactly its passes composed from swapblocks and base64totext. The last
 * test checks that DecodingKeys::fromConfig gives the agreed widths and takes overrides from
 * Config.
 */
#include "core/config.h"
#include "host/fielddecoding.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// fromLatin1 maps each byte to the character with the same code 0..255, so a QString here stands
// for raw bytes one to one, which is the form base64totext returns.
QString bytesText(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

// The server's scrambling, written from the agreed description and nothing
// else: for each pass, walking the widths backwards, Base64-encode the text
// (each character is one byte) and then undo the block exchange.
struct ServerEncoder {
    // Decides whether the encoder keeps the trailing "=" padding; the round-trip tests run both
    // ways so the decoder is checked with and without it.
    bool padded = true;

    QString base64(const QString& text) const {
        const auto option =
            padded ? QByteArray::KeepTrailingEquals : QByteArray::OmitTrailingEquals;
        // toLatin1 turns each character back into one byte, which holds only for codes up to 255;
        // plainTexts keeps to that range.
        return QString::fromLatin1(text.toLatin1().toBase64(option));
    }
    static QString unexchange(const QString& t, int w) {
        // k is the length of the leading block: w, but never more than what is left after a block
        // of w. Example: "abcdefgh" with w 3 gives k 3 and "def"+"abc"+"gh"; "abcd" with w 3 gives
        // k 1 and "bcd"+"a"; w 0 gives k 0 and leaves the text as it was.
        const qsizetype k = std::min<qsizetype>(w, std::max<qsizetype>(0, t.size() - w));
        return t.mid(k, w) + t.left(k) + t.mid(k + w);
    }
    QString passes(QString text, const QList<int>& widths) const {
        for (auto w = widths.crbegin(); w != widths.crend(); ++w)
            text = unexchange(base64(text), *w);
        return text;
    }
    QString line(const QString& plain, const DecodingKeys& keys) const {
        return passes(plain, keys.lineWidths);
    }
    // Builds the pass layers from the inside out: passWidthsAfter passes, then passDropped filler
    // characters in front, then passWidthsBefore passes, then four plain Base64 rounds. The
    // round-trip test therefore only passes if decodepass strips them in the reverse order.
    QString pass(const QString& plain, const DecodingKeys& keys, const QString& filler) const {
        QString text = passes(plain, keys.passWidthsAfter);
        text =
            filler.left(keys.passDropped).leftJustified(keys.passDropped, QLatin1Char('x')) + text;
        text = passes(text, keys.passWidthsBefore);
        // Four rounds of Base64 with no block exchange, applied last so that they are the
        // outermost layers.
        for (int i = 0; i < 4; ++i)
            text = base64(text);
        return text;
    }
};

// Texts of every short length (so that blocks come out short or empty) and
// some longer ones, with bytes of the whole 0..255 range.
QList<QString> plainTexts() {
    // The empty text and lengths 1 to 3 make the exchanged blocks short or empty, and the last
    // entry holds NUL and bytes on both sides of 127.
    QList<QString> texts{"",
                         "a",
                         "ab",
                         "abc",
                         "10.0.0.1",
                         "203.0.113.250",
                         "vpn-hk1.qorvane.net",
                         "Secret#1",
                         "p@ss w0rd=+/&",
                         bytesText(QByteArray("\x00\x01\x7f\x80\xfe\xff", 6))};
    QRandomGenerator random(20240611); // fixed: the same cases on every run
    for (int length = 1; length <= 40; ++length) {
        QByteArray bytes(length, '\0');
        // bounded(256) yields 0..255 inclusive, so every byte value can occur.
        for (char& b : bytes)
            b = char(random.bounded(256));
        texts << bytesText(bytes);
    }
    return texts;
}

// The key sets are the default-constructed keys plus two variants. odd has widths of 1 and 0 and
// drops nothing; wide has widths longer than most texts, drops 6 and has no after-widths.
QList<DecodingKeys> keySets() {
    const DecodingKeys agreed;
    DecodingKeys odd = agreed;
    odd.lineWidths = {1, 7, 0, 11};
    odd.passWidthsBefore = {9};
    odd.passDropped = 0;
    odd.passWidthsAfter = {4, 2, 1};
    DecodingKeys wide = agreed;
    wide.lineWidths = {40, 2};
    wide.passWidthsBefore = {1, 30, 3};
    wide.passDropped = 6;
    wide.passWidthsAfter = {};
    return {agreed, odd, wide};
}

} // namespace

TEST(Base64ToText, DecodesStandardBase64ByteForByte) {
    const struct {
        const char* input;
        QString output;
    } cases[] = {
        {"", ""},
        {"YWJj", "abc"},
        {"YWI=", "ab"},
        {"YWI", "ab"},
        {"YQ==", "a"},
        {"YQ=", "a"},
        {"YQ", "a"},
        {"=", ""},
        {"==", ""},
        {"YWJjZA==", "abcd"},
        // Remainders after the groups of four: one character is ignored, two
        // give one byte, three give two.
        {"YWJjZ", "abc"},
        {"Z", ""},
        {"YWJjZA", "abcd"},
        {"YWJjZGU", "abcde"},
        {"cXZybjczIHxub2RlMQ==", "qvrn73 |node1"},
        // Bytes above 127 stay one character with that code; no UTF-8.
        {"/w==", bytesText("\xff")},
        {"gA==", bytesText("\x80")},
        {"w6k=", bytesText("\xc3\xa9")},
        {"AA==", QString(QChar(0))},
        {"////", bytesText("\xff\xff\xff")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base64totext(QString::fromLatin1(c.input)), c.output) << c.input;
}

// Checks every length from 0 to 64, and so every remainder modulo 3, against QByteArray::toBase64
// in both padding modes. The size check catches stray trailing bytes that the text comparison
// alone might hide.
TEST(Base64ToText, AgreesWithAStandardDecoderOnEveryLength) {
    QRandomGenerator random(7);
    for (int length = 0; length <= 64; ++length) {
        QByteArray bytes(length, '\0');
        for (char& b : bytes)
            b = char(random.bounded(256));
        for (auto option : {QByteArray::KeepTrailingEquals, QByteArray::OmitTrailingEquals}) {
            const QString encoded = QString::fromLatin1(bytes.toBase64(option));
            const QString decoded = base64totext(encoded);
            EXPECT_EQ(decoded.size(), length);
            EXPECT_EQ(decoded, bytesText(bytes)) << encoded.toStdString();
        }
    }
}

TEST(Base64ToText, CharactersOutsideTheAlphabetGiveADefinedResult) {
    // A failed lookup counts as -1, whose six bits are all ones: the character
    // reads like "/", wherever it stands, and the length is that of valid input.
    const QString inputs[] = {"!!!!",
                              "YW!j",
                              "Y$Jj",
                              "YWJ*",
                              "*WJj",
                              "YWJjZA!=",
                              "YWJjZ!",
                              "YW=j",
                              "YWJj\nYWJj",
                              "YWJj YWJj",
                              QStringLiteral("中WJj"),
                              "-_-_",
                              "YWJjZGU~"};
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    for (const QString& input : inputs) {
        // Trailing "=" are padding, not characters; anything else outside the
        // alphabet is replaced.
        qsizetype n = input.size();
        // At most two trailing "=" count as padding. Example: "YWJjZA!=" loses its last "=" and
        // becomes "YWJjZA!", then "YWJjZA/".
        for (int i = 0; i < 2 && n > 0 && input[n - 1] == QLatin1Char('='); ++i)
            --n;
        QString asSlash = input.left(n);
        // Every other character not in the alphabet becomes "/", including an inner "=" ("YW=j"
        // becomes "YW/j"), a newline, a space and characters above 255.
        for (QChar& c : asSlash)
            if (!alphabet.contains(c))
                c = QLatin1Char('/');
        const QString decoded = base64totext(input);
        EXPECT_EQ(decoded, base64totext(asSlash)) << input.toStdString();
        // The same expectation is cross-checked against Qt's own decoder run on the
        // slash-substituted text.
        EXPECT_EQ(decoded, bytesText(QByteArray::fromBase64(asSlash.toLatin1())))
            << input.toStdString();
        EXPECT_EQ(base64totext(input), decoded); // the same every time
    }
}

TEST(FieldDecoding, MatchesVectorsMadeByAnIndependentEncoder) {
    // Made outside this code base from the agreed widths 3,5,4 and 2,6 / 3 /
    // 5,3 (the dropped characters were "q7Z").
    EXPECT_EQ(decodeline("VUVVTFhUV3BCZFZOZWtGMVRrUkJQUT09"), "10.20.30.40");
    EXPECT_EQ(decodeline("1UWbVJ5URmRvY1ZOVXpWNFlqTktNbGxYTld4TWJUVnNaRUU5UFE9PQ=="),
              "vpn-hk1.qorvane.net");
    EXPECT_EQ(decodepass("V1ZWYWEyRnNTblJUYkd4U1lsUnNZVlJXV2t0amJHUlhWMjFHVTJKSGVIcFdiRkpI"
                         "Vkd4S2MyTkliRlpOYmxGM1YxWmFXbVZzVm5OYVJsWk9WbFpWTVZaVldrWlBWa0pT"
                         "VUZRd1BRPT0="),
              "Secret#1");
    EXPECT_EQ(decodepass("VmxjeE1GZHJNVmRpUmtwUlZrUkJPUT09"), "");
}

// Round trip over every key set, both padding modes and every plain text, with the keys passed
// explicitly.
TEST(FieldDecoding, DecodeLineUndoesTheServersEncodingForAnyTextAndKeys) {
    for (const DecodingKeys& keys : keySets()) {
        for (const bool padded : {true, false}) {
            const ServerEncoder encoder{padded};
            for (const QString& plain : plainTexts()) {
                const QString encoded = encoder.line(plain, keys);
                EXPECT_EQ(decodeline(encoded, keys), plain)
                    << "encoded " << encoded.toStdString() << " widths " << keys.lineWidths.size()
                    << " padded " << padded;
            }
        }
    }
}

TEST(FieldDecoding, DecodeLineIsItsPassesOneAfterAnotherEvenOnGarbage) {
    // A line list may carry anything in the address field: whatever the
    // text, decoding is each width's block exchange and Base64 decoding in
    // turn, down to a null text versus an empty one.
    QList<QString> texts{QString(),
                         QStringLiteral(""),
                         QStringLiteral("="),
                         QStringLiteral("=="),
                         QStringLiteral("A"),
                         QStringLiteral("YW=j=="),
                         QStringLiteral("!!!!!!!!!"),
                         QStringLiteral("线路 中WJjZGU~"),
                         QStringLiteral("VUVVTFhUV3BCZFZOZWtGMVRrUkJQUT09")};
    // plainTexts is appended so that valid Base64 inputs are covered by the same composition check
    // as the garbage above.
    texts << plainTexts();
    QList<DecodingKeys> keys = keySets();
    // With no widths, the expected value is the text itself, unchanged and with its null-ness
    // intact.
    DecodingKeys none;
    none.lineWidths = {};
    DecodingKeys negative;
    // A negative width and a zero width still have to match whatever swapblocks does with them.
    negative.lineWidths = {-2, 3, 0};
    keys << none << negative;
    for (const DecodingKeys& k : keys) {
        for (const QString& text : texts) {
            QString want = text;
            // The expected value applies, for each width in list order, the block exchange first
            // and then the Base64 decoding.
            for (const int width : k.lineWidths)
                want = base64totext(swapblocks(want, width));
            const QString got = decodeline(text, k);
            EXPECT_EQ(got, want) << "text " << text.toStdString() << " widths "
                                 << k.lineWidths.size();
            // Checked separately because QString equality treats a null string and an empty one as
            // equal.
            EXPECT_EQ(got.isNull(), want.isNull())
                << "text " << text.toStdString() << " widths " << k.lineWidths.size();
        }
    }
}

// The filler is long enough for every passDropped in keySets: up to 6 characters for the wide set.
TEST(FieldDecoding, DecodePassUndoesTheServersEncodingForAnyTextAndKeys) {
    for (const DecodingKeys& keys : keySets()) {
        for (const bool padded : {true, false}) {
            const ServerEncoder encoder{padded};
            for (const QString& plain : plainTexts()) {
                const QString encoded = encoder.pass(plain, keys, "q7Z!#$%&");
                EXPECT_EQ(decodepass(encoded, keys), plain)
                    << "encoded " << encoded.toStdString() << " dropped " << keys.passDropped
                    << " padded " << padded;
            }
        }
    }
}

TEST(FieldDecoding, TheDefaultKeysAreTheAgreedOnesAndSettingsOverrideThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file in the new temporary directory does not exist yet, so the first read sees no
    // settings and must give the defaults.
    Config config(dir.filePath("qorvane.conf"));
    const DecodingKeys defaults = DecodingKeys::fromConfig(config);
    EXPECT_EQ(defaults.lineWidths, (QList<int>{3, 5, 4}));
    EXPECT_EQ(defaults.passWidthsBefore, (QList<int>{2, 6}));
    EXPECT_EQ(defaults.passDropped, 3);
    EXPECT_EQ(defaults.passWidthsAfter, (QList<int>{5, 3}));

    // The width lists are set as comma-separated text and passdropped as a number; fromConfig has
    // to parse them into the lists checked below.
    config.set("decoding/linewidths", "4,1");
    config.set("decoding/passwidthsbefore", "7");
    config.set("decoding/passdropped", 1);
    config.set("decoding/passwidthsafter", "2,2,2");
    const DecodingKeys keys = DecodingKeys::fromConfig(config);
    EXPECT_EQ(keys.lineWidths, (QList<int>{4, 1}));
    EXPECT_EQ(keys.passWidthsBefore, (QList<int>{7}));
    EXPECT_EQ(keys.passDropped, 1);
    EXPECT_EQ(keys.passWidthsAfter, (QList<int>{2, 2, 2}));

    // Default-constructed, so it keeps the "=" padding.
    const ServerEncoder encoder;
    EXPECT_EQ(decodeline(encoder.line("10.1.2.3", keys), keys), "10.1.2.3");
    // Filler "z" supplies exactly the one character that passdropped 1 asks for.
    EXPECT_EQ(decodepass(encoder.pass("pw", keys, "z"), keys), "pw");
}
