/*
 * Parses the server's INI-shaped line catalogue into sections of entries, and answers
 * case-insensitive lookups on it. parse scans the text through string views and splits lines at CR
 * LF, LF or CR. It trims blanks and control characters, and skips blank lines, ';' lines and
 * everything before the first section header. Lookups walk the sections linearly and stop at the
 * first match.
 */
#include "core/linelist.h"

namespace qv {

namespace {

// Trims blanks and control characters at both ends.
QStringView trimmed(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Anything at or below space, plus DEL, counts as blank, so tabs and stray control bytes are
    // trimmed too.
    auto blank = [](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7f; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

LineList LineList::parse(const QString& document) {
    // Walks the document in place: no copy of it and no list of its lines,
    // so what a long document costs is only the entries it holds.
    LineList list;
    const QStringView text(document);
    qsizetype start = 0;
    // The <= lets a last line without a terminator be read; the extra empty line after a final
    // newline is skipped as blank.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('\n') &&
               text[end] != QLatin1Char('\r'))
            ++end;
        const QStringView line = trimmed(text.mid(start, end - start));
        // A line ends at CR LF, at LF or at CR.
        start = end + 1;
        // In "a\r\nb" the first line ends at index 1 and start jumps to 3, so CR LF makes one
        // break, not an extra empty line.
        if (end + 1 < text.size() && text[end] == QLatin1Char('\r') &&
            text[end + 1] == QLatin1Char('\n'))
            ++start;
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) &&
            line.size() >= 2) {
            list.sections_.push_back(Section{trimmed(line.mid(1, line.size() - 2)).toString(), {}});
            continue;
        }
        // Entries before the first header have no section and are dropped.
        if (list.sections_.empty())
            continue;
        Entry entry;
        // Only the first "=" splits, so "k = v=w" gives key "k" and value "v=w", while "=x" gives
        // an empty key.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            entry.key = line.toString();
            entry.named = false;
        } else {
            entry.key = trimmed(line.left(eq)).toString();
            entry.value = trimmed(line.mid(eq + 1)).toString();
        }
        list.sections_.back().entries.push_back(std::move(entry));
    }
    return list;
}

QStringList LineList::sectionNames() const {
    QStringList names;
    for (const auto& s : sections_)
        names << s.name;
    return names;
}

// A repeated section name is kept in sections(), but lookups here only ever reach its first
// occurrence.
const LineList::Section* LineList::section(const QString& name) const {
    for (const auto& s : sections_)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

QStringList LineList::keys(const QString& sectionName) const {
    QStringList result;
    if (const Section* s = section(sectionName))
        for (const auto& e : s->entries)
            if (e.named)
                result << e.key;
    return result;
}

QString LineList::value(const QString& sectionName, const QString& key) const {
    if (const Section* s = section(sectionName))
        for (const auto& e : s->entries)
            if (e.named && e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    // A missing section or key returns the same empty string as an entry whose value is empty.
    return {};
}

} // namespace qv
