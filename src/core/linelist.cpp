#include "core/linelist.h"

namespace qv {

namespace {

// Trims blanks and control characters at both ends.
QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7f; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

LineList LineList::parse(const QString& document) {
    LineList list;
    QString normalised = document;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = trimmed(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) &&
            line.size() >= 2) {
            list.sections_.push_back(Section{trimmed(line.mid(1, line.size() - 2)), {}});
            continue;
        }
        if (list.sections_.empty())
            continue;
        Entry entry;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            entry.key = line;
            entry.named = false;
        } else {
            entry.key = trimmed(line.left(eq));
            entry.value = trimmed(line.mid(eq + 1));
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
    return {};
}

} // namespace qv
