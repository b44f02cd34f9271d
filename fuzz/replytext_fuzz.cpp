// A reply body decoded in the server's code page (GBK by default), in an
// unknown code page, and as UTF-8.

#include "fuzzsupport.h"
#include "service/replytext.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const QString codepage = fuzz::nextPart(input, 24);
    const QByteArray body = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());

    // Any name the codec library knows (or not) decodes without fault.
    (void)replytext(body, codepage);
    for (const QString& page : {QStringLiteral("GBK"), QStringLiteral("GB18030")}) {
        const QString text = replytext(body, page);
        // Every byte gives at most one character (two UTF-16 units for one
        // outside the basic plane, which takes four bytes).
        QV_FUZZ_CHECK(text.size() <= body.size());
    }
    // Unknown code pages fall back to UTF-8, else Latin-1: ASCII survives.
    const QString fallback = replytext(body, QStringLiteral("no-such-codepage"));
    bool ascii = true;
    for (const char c : body)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        QV_FUZZ_CHECK(fallback == QString::fromLatin1(body));
    return 0;
}
