// The scrambled fields of the line list and the pre-connect reply: Base64
// that never fails, the block swaps and both field decodings, with any keys.

#include "fuzzsupport.h"
#include "host/fielddecoding.h"

using namespace qv;

namespace {

QList<int> widths(FuzzedDataProvider& input) {
    QList<int> list;
    const int count = input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i)
        list << input.ConsumeIntegralInRange(-2, 40);
    return list;
}

// Standard Base64 of bytes, written here to check the decoder against.
QString encode(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    DecodingKeys keys;
    if (input.ConsumeBool()) {
        keys.lineWidths = widths(input);
        keys.passWidthsBefore = widths(input);
        keys.passDropped = input.ConsumeIntegralInRange(-4, 64);
        keys.passWidthsAfter = widths(input);
    }
    const int width = input.ConsumeIntegralInRange(-2, 64);
    const QString text = fuzz::lastPart(input);

    const QString decoded = base64totext(text);
    // Three characters from every four, at most, each one byte wide.
    QV_FUZZ_CHECK(decoded.size() <= text.size() * 3 / 4 + 1);
    for (const QChar c : decoded)
        QV_FUZZ_CHECK(c.unicode() <= 0xff);

    // Any bytes survive the round trip through a real encoder.
    const QByteArray raw = text.toLatin1();
    const QString back = base64totext(encode(raw));
    QV_FUZZ_CHECK(back == QString::fromLatin1(raw));

    const QString swapped = swapblocks(text, width);
    QV_FUZZ_CHECK(swapped.size() == text.size());
    if (width > 0 && text.size() >= 2 * qsizetype(width))
        QV_FUZZ_CHECK(swapblocks(swapped, width) == text);

    const QString line = decodeline(text, keys);
    QV_FUZZ_CHECK(line.size() <= text.size());
    const QString pass = decodepass(text, keys);
    QV_FUZZ_CHECK(pass.size() <= text.size());
    return 0;
}
