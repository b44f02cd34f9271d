/*
 * Splits a mode key into alternatives ("&") of words ("|") with delimitedItems. It then lists
 * every named line whose name contains all the words of an alternative, once for each such
 * alternative.
 */
#include "connection/relaycandidates.h"

#include "catalogue/linerecord.h"
#include "core/linelist.h"
#include "host/fielddecoding.h"

namespace qv {

namespace {

// Codes 1 to 32; NUL is left out because it ends the text in delimitedItems.
bool blank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= u' ';
}

// An empty word fails the whole alternative, so "a||b" matches nothing. The containment test is
// case-sensitive.
bool satisfies(const QString& name, const QStringList& words) {
    for (const QString& word : words) {
        if (word.isEmpty() || !name.contains(word))
            return false;
    }
    return true;
}

} // namespace

// Traced with ',' on ` a, "b""c" ,`: "a" stops at the comma, the quoted item gives b"c, and the
// comma as last character adds an empty item, giving ["a", "b\"c", ""]. "a,,b" gives ["a", "",
// "b"]. An unclosed quote takes the rest of the text.
QStringList delimitedItems(const QString& text, QChar delimiter) {
    QStringList items;
    const qsizetype n = text.size();
    qsizetype p = 0;
    auto skipBlanks = [&] {
        while (p < n && blank(text[p]))
            ++p;
    };
    skipBlanks();
    while (p < n && text[p] != QChar(0)) {
        QString item;
        if (text[p] == u'"') {
            ++p;
            while (p < n) {
                if (text[p] == u'"') {
                    if (p + 1 < n && text[p + 1] == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const qsizetype start = p;
            // An unquoted item also stops at a blank or control character, so "a b" yields two
            // items even without a delimiter.
            while (p < n && text[p].unicode() > u' ' && text[p] != delimiter)
                ++p;
            item = text.mid(start, p - start);
        }
        items << item;
        skipBlanks();
        if (p < n && text[p] == delimiter) {
            if (p + 1 == n)
                items << QString();
            do
                ++p;
            while (p < n && blank(text[p]));
        }
    }
    return items;
}

// For example, modekey "A|B&C" gives [["A","B"],["C"]], and a line named "ABC" is listed twice.
QStringList relaycandidates(const LineList& lines, const QString& modekey,
                            const DecodingKeys& keys) {
    QList<QStringList> alternatives;
    for (const QString& alternative : delimitedItems(modekey, u'&'))
        alternatives << delimitedItems(alternative, u'|');

    QStringList candidates;
    for (const auto& section : lines.sections()) {
        for (const auto& entry : section.entries) {
            if (!entry.named || entry.value.isEmpty())
                continue;
            const ps line = ps::fromentry(entry.key, entry.value, keys);
            bool numeric = false;
            // Only a mode that trims to the number 2 is skipped; a mode that is not a number is
            // kept.
            if (line.mode.trimmed().toInt(&numeric) == 2 && numeric)
                continue;
            for (const QStringList& words : alternatives) {
                if (satisfies(entry.key, words))
                    candidates << line.ip + QLatin1Char(',') + line.marknum + QLatin1Char(',') +
                                      line.l2tpstatus;
            }
        }
    }
    return candidates;
}

} // namespace qv
