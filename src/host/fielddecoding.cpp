/*
 * Provides the text decoding behind the catalogue's fields. There are two building blocks: a
 * base64 decoder that turns each byte into one character, and swapblocks, which exchanges the
 * first two blocks of a given width. passes chains the two into a sequence, one step per width.
 * DecodingKeys takes its widths and drop count from the config and keeps its built-in defaults for
 * any setting that is missing or malformed. decodeline runs one sequence of passes. decodepass
 * first runs four plain decodes, then a sequence, then drops leading characters, then a second
 * sequence.
 */
#include "host/fielddecoding.h"

#include "core/config.h"

#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <array>

namespace qv {

namespace {

// Each character's position in the alphabet, -1 for every other character
// (a failed lookup), read from a table: the catalogue decodes every line's
// address this way, tens of thousands of characters at a time.
constexpr std::array<signed char, 128> kAlphabetValues = [] {
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::array<signed char, 128> values{};
    // The table is filled with -1 first, so every character outside the alphabet fails the lookup.
    values.fill(-1);
    for (int i = 0; i < 64; ++i)
        values[std::size_t(alphabet[i])] = static_cast<signed char>(i);
    return values;
}();

int alphabetValue(char16_t c) {
    // Characters from 128 upward lie past the table and always fail.
    return c < 128 ? kAlphabetValues[c] : -1;
}

// Base64 decoding of text[0, n) as base64totext describes it, each byte
// handed to push.
template <typename Push> void decodeBase64(const char16_t* text, qsizetype n, Push push) {
    // At most two trailing '=' are dropped. Each full group of four characters gives three bytes.
    // A remainder of two characters gives one byte and a remainder of three gives two; a lone
    // leftover character gives nothing. For example, "QQ==" becomes n=2, so rest is 2, and with
    // a=b=16 it pushes (16<<2)|(16>>4) = 65.
    if (n > 0 && text[n - 1] == u'=')
        --n;
    if (n > 0 && text[n - 1] == u'=')
        --n;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        const int a = alphabetValue(text[i]), b = alphabetValue(text[i + 1]);
        const int c = alphabetValue(text[i + 2]), d = alphabetValue(text[i + 3]);
        const int bits = (a << 18) | ((b & 0x3f) << 12) | ((c & 0x3f) << 6) | (d & 0x3f);
        // Values are pushed unmasked; each caller keeps only the low eight bits.
        push(bits >> 16);
        push(bits >> 8);
        push(bits);
    }
    const qsizetype rest = n - i;
    if (rest >= 2) {
        const int a = alphabetValue(text[i]), b = alphabetValue(text[i + 1]);
        push((a << 2) | ((b & 0x3f) >> 4));
        if (rest == 3) {
            const int c = alphabetValue(text[i + 2]);
            push(((b & 0x0f) << 4) | ((c & 0x3f) >> 2));
        }
    }
}

const char16_t* utf16(const QString& text) {
    return reinterpret_cast<const char16_t*>(text.constData());
}

// Empty pieces are skipped. A piece that is not a non-negative integer discards the whole list and
// returns the fallback. For example, "3, ,5" gives [3,5] while "3,x" gives the fallback.
QList<int> widthsFrom(const QString& text, const QList<int>& fallback) {
    QList<int> widths;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int w = piece.trimmed().toInt(&ok);
        if (!ok || w < 0)
            return fallback;
        widths << w;
    }
    return widths.isEmpty() ? fallback : widths;
}

// The joined defaults are what config.text returns when a key is absent, so absent keys parse back
// to the same defaults.
QString joined(const QList<int>& widths) {
    QStringList parts;
    for (int w : widths)
        parts << QString::number(w);
    return parts.join(QLatin1Char(','));
}

// Each width's pass is base64totext(swapblocks(text, width)); the passes run
// between two buffers rather than through a new string per step, since the
// catalogue decodes every line's address.
QString passes(const QString& text, const QList<int>& widths) {
    if (widths.isEmpty())
        return text;
    using Buffer = QVarLengthArray<char16_t, 128>;
    Buffer current(utf16(text), utf16(text) + text.size());
    Buffer swapped;
    for (const int width : widths) {
        const qsizetype n = current.size();
        // Both bounds are clamped to n. For example, n=10 and width 4 give first=4 and second=8,
        // so swapped is [4,8) then [0,4) then [8,10). A width of 0 or less keeps the order, as
        // swapblocks does.
        const qsizetype first = width <= 0 ? 0 : std::min<qsizetype>(width, n);
        const qsizetype second = width <= 0 ? 0 : std::min<qsizetype>(2 * qsizetype(width), n);
        swapped.clear();
        swapped.append(current.constData() + first, second - first);
        swapped.append(current.constData(), first);
        swapped.append(current.constData() + second, n - second);
        // current can be emptied here because swapped already holds its characters.
        current.clear();
        decodeBase64(swapped.constData(), swapped.size(),
                     [&current](int byte) { current.append(char16_t(byte & 0xff)); });
    }
    // Never null, as base64totext's result never is.
    return QString(reinterpret_cast<const QChar*>(current.constData()), current.size());
}

} // namespace

DecodingKeys DecodingKeys::fromConfig(const Config& config) {
    DecodingKeys keys;
    keys.lineWidths =
        widthsFrom(config.text(QStringLiteral("decoding/linewidths"), joined(keys.lineWidths)),
                   keys.lineWidths);
    keys.passWidthsBefore = widthsFrom(
        config.text(QStringLiteral("decoding/passwidthsbefore"), joined(keys.passWidthsBefore)),
        keys.passWidthsBefore);
    keys.passDropped = config.number(QStringLiteral("decoding/passdropped"), keys.passDropped);
    keys.passWidthsAfter = widthsFrom(
        config.text(QStringLiteral("decoding/passwidthsafter"), joined(keys.passWidthsAfter)),
        keys.passWidthsAfter);
    return keys;
}

QString base64totext(const QString& text) {
    QString out;
    out.reserve(text.size() * 3 / 4 + 2);
    decodeBase64(utf16(text), text.size(),
                 [&out](int byte) { out += QChar(char16_t(byte & 0xff)); });
    return out;
}

QString swapblocks(const QString& text, int width) {
    if (width <= 0)
        return text;
    // mid clamps at the end, so with width 4, "abcdef" becomes "ef" + "abcd" = "efabcd".
    const QString first = text.mid(0, width);
    const QString second = text.mid(width, width);
    return second + first + text.mid(2 * qsizetype(width));
}

QString decodeline(const QString& text, const DecodingKeys& keys) {
    return passes(text, keys.lineWidths);
}

QString decodepass(const QString& text, const DecodingKeys& keys) {
    QString result = text;
    for (int i = 0; i < 4; ++i)
        result = base64totext(result);
    result = passes(result, keys.passWidthsBefore);
    // A negative count drops nothing, and a count past the end leaves the text empty.
    result = result.mid(std::max(keys.passDropped, 0));
    return passes(result, keys.passWidthsAfter);
}

} // namespace qv
