#pragma once

#include <QString>
#include <optional>

namespace qv {

// The area and line indexes remembered at exit (AREACombobox2 and
// IPCombobox2), as the stored decimal texts. Missing, empty and "-1" all
// mean nothing is saved.
struct SavedSelection {
    QString area;
    QString line;

    // The saved index when it names an entry of a list of count entries;
    // nothing otherwise (also when the list has shrunk since it was saved).
    static std::optional<int> index(const QString& text, int count);
};

} // namespace qv
