#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace qv {

// The catalogue document the server publishes: INI-shaped, one section per
// area, one entry per line. Sections keep document order (duplicates too);
// lookups ignore letter case and find the first match.
class LineList {
public:
    struct Entry {
        QString key;
        QString value;
        bool named = true; // false for a line without "=", which names no line
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };

    static LineList parse(const QString& document);

    const std::vector<Section>& sections() const { return sections_; }
    QStringList sectionNames() const;
    bool isEmpty() const { return sections_.empty(); }

    // The first section whose name matches, ignoring case; null when none.
    const Section* section(const QString& name) const;
    // Keys of the named entries of the first matching section, in order.
    QStringList keys(const QString& section) const;
    // Value of key in the first matching section; empty when missing.
    QString value(const QString& section, const QString& key) const;

private:
    std::vector<Section> sections_;
};

} // namespace qv
