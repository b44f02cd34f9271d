#pragma once

#include <QString>

namespace qv {

// The interface language: every user-visible text exists as a simplified
// Chinese and an English literal; traditional Chinese is made at run time.
class Language {
public:
    static constexpr int English = 2;
    static constexpr int Traditional = 3;
    static constexpr int Simplified = 1;

    // The text choice rule: 2 picks English, 3 the converted simplified
    // text, anything else the simplified text.
    static QString choose(int langtype, const QString& simplified, const QString& english);

    // Character-by-character simplified to traditional conversion: exactly
    // one character out per character in; text without a single-character
    // traditional form stays as it is. Unconverted when no table is found.
    static QString totraditional(const QString& text);

    // "_en" (English) or "_tw" (traditional) before ".php"; unchanged
    // otherwise. Only the sign-in check and the two line lists use it.
    static QString endpoint(int langtype, const QString& path);

    // The application title, which captions every message box.
    static QString apptitle(int langtype);

    // Where the character table is read from; a setting for tests and
    // packagers, OpenCC's own table by default.
    static void setTablePath(const QString& path);
};

} // namespace qv
