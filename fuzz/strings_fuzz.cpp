// The text helper's splitting and replacing, over any value, delimiter and
// replacement: the splitting rule holds and the output stays bounded.

#include "core/strings.h"
#include "fuzzsupport.h"

#include <QStringList>

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const QString delimiter = fuzz::nextPart(input, 64);
    const QString find = fuzz::nextPart(input, 64);
    const QString replacement = fuzz::nextPart(input, 64);
    // Values 0 to 3; the checks below read the ReplaceAll and IgnoreCase bits from this value.
    const int flags = input.ConsumeIntegralInRange(0, 3);
    const bool keep = input.ConsumeBool();
    // The value takes all the input left after the three short parts, the flags and the keep
    // choice.
    const QString value = fuzz::lastPart(input);

    const QStringList pieces = strings::pieces(value, delimiter);
    QV_FUZZ_CHECK(!pieces.isEmpty());
    if (delimiter.isEmpty()) {
        QV_FUZZ_CHECK(pieces.size() == 1 && pieces[0] == value);
    } else {
        qsizetype total = 0;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            QV_FUZZ_CHECK(!pieces[i].contains(delimiter));
            // Only the last piece may be empty, so for "a,,b" split on "," the check allows only
            // "a" and "b".
            QV_FUZZ_CHECK(i + 1 == pieces.size() || !pieces[i].isEmpty());
            total += pieces[i].size();
        }
        QV_FUZZ_CHECK(total <= value.size());
        // Every piece is the text between two delimiters, in order.
        qsizetype at = 0;
        for (const QString& piece : pieces) {
            // Each search starts where the previous piece ended, so the pieces must appear in
            // order and must not overlap.
            at = value.indexOf(piece, at);
            QV_FUZZ_CHECK(at >= 0);
            at += piece.size();
        }
        QV_FUZZ_CHECK(value.endsWith(pieces.last()));
    }

    Fields5 five;
    strings(value).split5(five, delimiter);
    Fields10 ten;
    strings(value).split10(ten, delimiter);
    for (qsizetype i = 0; i < 10; ++i) {
        // Fields beyond the number of pieces must come out empty, and the five-field split must
        // match the first five pieces.
        const QString expected = i < pieces.size() ? pieces[i] : QString();
        QV_FUZZ_CHECK(ten[size_t(i)] == expected);
        if (i < 5)
            QV_FUZZ_CHECK(five[size_t(i)] == expected);
    }

    strings helper(value);
    const QString result = helper.replaceall(find, replacement, keep, flags);
    // With keep set, the helper's stored value becomes the result; without it, the stored value
    // stays the original.
    QV_FUZZ_CHECK(helper.getvalue() == (keep ? result : value));
    if (find.isEmpty()) {
        QV_FUZZ_CHECK(result == value);
    } else {
        // The most matches that fit without overlapping: a 10-character value and a 3-character
        // find give 3.
        const qsizetype most = value.size() / find.size();
        const qsizetype times = (flags & strings::ReplaceAll) ? most : std::min<qsizetype>(most, 1);
        // With ReplaceAll, most 3 and a 2-character replacement, a 10-character value may grow to
        // at most 16 characters.
        QV_FUZZ_CHECK(result.size() <= value.size() + times * replacement.size());
        const auto cs = (flags & strings::IgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (!value.contains(find, cs))
            QV_FUZZ_CHECK(result == value);
    }
    return 0;
}
