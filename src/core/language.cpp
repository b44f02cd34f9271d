/*
 * Converts simplified Chinese to traditional character by character, and picks interface texts and
 * server endpoints by language. A process-wide CharacterTable loads the OpenCC character table
 * lazily, under a mutex, on the first lookup. That table is then folded through the Taiwan
 * variants table kept beside it. setTablePath changes the file and resets the table, so the next
 * lookup reloads it. choose and apptitle build on totraditional, while endpoint only rewrites a
 * path.
 */
#include "core/language.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <cstdio>
#include <memory>
#include <opencc/DictEntry.hpp>
#include <opencc/Lexicon.hpp>
#include <opencc/MarisaDict.hpp>

namespace qv {

namespace {

QString& tablePath() {
    static QString path = QStringLiteral("/usr/share/opencc/STCharacters.ocd2");
    return path;
}

// Loaded once, on first use; an unreadable table leaves the map empty and
// every text unconverted.
class CharacterTable {
public:
    static CharacterTable& instance() {
        static CharacterTable table;
        return table;
    }
    void reset() {
        QMutexLocker lock(&mutex_);
        loaded_ = false;
        map_.clear();
    }
    bool lookup(char32_t from, char32_t& to) {
        QMutexLocker lock(&mutex_);
        if (!loaded_)
            load();
        auto it = map_.constFind(from);
        if (it == map_.constEnd())
            return false;
        to = it.value();
        return true;
    }

private:
    // Reads the one-to-one entries of an OpenCC character table.
    static QHash<char32_t, char32_t> readTable(const QString& path) {
        QHash<char32_t, char32_t> map;
        // A file that cannot be opened gives an empty map; once it is open, it is closed after the
        // parse whether or not parsing threw.
        FILE* fp = std::fopen(path.toLocal8Bit().constData(), "rb");
        if (!fp)
            return map;
        try {
            auto dict = opencc::MarisaDict::NewFromFile(fp);
            for (const auto& entry : *dict->GetLexicon()) {
                const auto keyChars = QString::fromStdString(entry->Key()).toUcs4();
                const auto valueChars = QString::fromStdString(entry->GetDefault()).toUcs4();
                // Only one-to-one mappings: the length of a text never changes.
                if (keyChars.size() == 1 && valueChars.size() == 1)
                    map.insert(keyChars[0], valueChars[0]);
            }
        } catch (...) {
            // A table that throws part way through is dropped whole rather than kept half read.
            map.clear();
        }
        std::fclose(fp);
        return map;
    }

    void load() {
        // loaded_ is set before reading, so an unreadable table is not retried on every lookup
        // until setTablePath resets it.
        loaded_ = true;
        map_ = readTable(tablePath());
        // The desktop's traditional forms are the Taiwan standard ones
        // (為 rather than 爲): the variant table beside the main one adjusts
        // the result character by character.
        const QString variants =
            QFileInfo(tablePath()).dir().filePath(QStringLiteral("TWVariants.ocd2"));
        const auto tw = readTable(variants);
        // Each mapped result is replaced by its variant when the variants table has one; a missing
        // variants file leaves the map as read.
        for (auto it = map_.begin(); it != map_.end(); ++it)
            it.value() = tw.value(it.value(), it.value());
    }

    QMutex mutex_;
    bool loaded_ = false;
    QHash<char32_t, char32_t> map_;
};

} // namespace

void Language::setTablePath(const QString& path) {
    tablePath() = path;
    CharacterTable::instance().reset();
}

QString Language::totraditional(const QString& text) {
    auto& table = CharacterTable::instance();
    QString result;
    result.reserve(text.size());
    // toUcs4 joins surrogate pairs, so a character outside the BMP is looked up as one code point
    // and re-encoded as one.
    for (char32_t c : text.toUcs4()) {
        char32_t mapped = c;
        // ASCII is never looked up. An unmapped character keeps its own value, because lookup
        // leaves mapped untouched on a miss.
        if (c >= 0x80)
            table.lookup(c, mapped);
        result += QString::fromUcs4(&mapped, 1);
    }
    return result;
}

QString Language::choose(int langtype, const QString& simplified, const QString& english) {
    if (langtype == English)
        return english;
    if (langtype == Traditional)
        return totraditional(simplified);
    return simplified;
}

QString Language::apptitle(int langtype) {
    return choose(langtype, QStringLiteral("Qorvane游戏多线器 v7.3"),
                  QStringLiteral("Qorvane Game Client v7.3"));
}

QString Language::endpoint(int langtype, const QString& path) {
    // For example, English turns "a/check.php" into "a/check_en.php". Only the last ".php" gets
    // the suffix, and simplified or any other langtype returns the path unchanged.
    const QString suffix = langtype == English       ? QStringLiteral("_en")
                           : langtype == Traditional ? QStringLiteral("_tw")
                                                     : QString();
    if (suffix.isEmpty())
        return path;
    const qsizetype at = path.lastIndexOf(QLatin1String(".php"));
    if (at < 0)
        return path;
    return path.left(at) + suffix + path.mid(at);
}

} // namespace qv
