/*
 * Cross-checks the LineList parser against a reference reading built from whole-string replace,
 * split and trim, first on thousands of random documents and then on named edge cases. Both sides
 * render sections and entries one per line in the same format, so any difference in line ends,
 * trimming or section handling shows as unequal text.
 */
#include "core/linelist.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <random>

using namespace qv;

namespace {

// The reading of the document as plain string operations: every line end
// made LF, split, each line trimmed. The parser walks the text in place and
// must read every document exactly so.
QString reference(const QString& document) {
    auto trimmed = [](QString t) {
        // Every control character up to space, and DEL, counts as blank, so a NUL at a line's edge
        // disappears while one inside a value stays.
        auto blank = [](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7f; };
        while (!t.isEmpty() && blank(t.front()))
            t.remove(0, 1);
        while (!t.isEmpty() && blank(t.back()))
            t.chop(1);
        return t;
    };
    QString text = document;
    // CR LF must become LF before lone CRs do; in the other order each "\r\n" would become two
    // ends and add a blank line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList out;
    bool inSection = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = trimmed(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // "[]" passes this test and opens a section with an empty name; a lone "[" or "]" does
        // not.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) &&
            line.size() >= 2) {
            out << "[" + trimmed(line.mid(1, line.size() - 2)) + "]";
            inSection = true;
            continue;
        }
        // Entries before the first section are dropped, as the parser drops them.
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        out << (eq < 0 ? "(" + line + ")"
                       : trimmed(line.left(eq)) + "=" + trimmed(line.mid(eq + 1)));
    }
    return out.join(QLatin1Char('\n'));
}

QString rendered(const LineList& list) {
    QStringList out;
    for (const auto& s : list.sections()) {
        out << "[" + s.name + "]";
        for (const auto& e : s.entries)
            out << (e.named ? e.key + "=" + e.value : "(" + e.key + ")");
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace

TEST(LineListEndings, EveryMixOfEndingsBlanksAndNulsReadsAsSplitLinesWould) {
    // Documents drawn from the characters that decide the reading.
    const QString alphabet = QStringLiteral("[]=;ab \t\r\n") + QChar(0) + QChar(0x7f) + u'区';
    // A fixed seed makes the 20000 documents the same on every run, so a failure reproduces;
    // ASSERT stops at the first mismatch and prints its document.
    std::mt19937 draw(20261215);
    for (int i = 0; i < 20000; ++i) {
        QString document;
        // Lengths run from 0 to 39 characters, drawn from an alphabet holding every character that
        // decides the reading.
        const int length = int(draw() % 40);
        for (int c = 0; c < length; ++c)
            document += alphabet[qsizetype(draw() % alphabet.size())];
        ASSERT_EQ(rendered(LineList::parse(document)), reference(document))
            << document.toStdString();
    }
}

TEST(LineListEndings, NamedCases) {
    const struct {
        const char* name;
        QString document;
        QString parsed;
    } cases[] = {
        {"CR CR LF is a blank line between", "[A]\r\r\nx=1", "[A]\nx=1"},
        {"LF CR is two ends", "[A]\n\rx=1\n\r", "[A]\nx=1"},
        {"no end after the last line", "[A]\nx=1", "[A]\nx=1"},
        {"a NUL inside a value is kept", QString::fromLatin1("[A]\nk=v\0w\n", 10),
         QString::fromLatin1("[A]\nk=v\0w", 9)},
        {"nothing but ends", "\r\n\r\n\n\r", ""},
    };
    // The NUL case builds its strings with explicit lengths, 10 and 9, since a C string would end
    // at the NUL; the expected text drops only the final LF.
    for (const auto& c : cases)
        EXPECT_EQ(rendered(LineList::parse(c.document)), c.parsed) << c.name;
}
