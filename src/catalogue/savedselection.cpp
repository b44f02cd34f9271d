/*
 * Turns saved decimal text into an index, rejecting unparsable text, negatives and values of count
 * or more.
 */
#include "catalogue/savedselection.h"

namespace qv {

std::optional<int> SavedSelection::index(const QString& text, int count) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < 0 || value >= count)
        return std::nullopt;
    return value;
}

} // namespace qv
