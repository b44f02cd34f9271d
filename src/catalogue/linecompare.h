#pragma once

#include <QString>
#include <Qt>

namespace qv {

struct ps;

// The delay column's sort key: the text as a decimal integer, or 37000000
// for anything else ("NA", failure texts), so unmeasured and failed lines
// sort after every measured one.
int delaykey(const QString& delay);

// The tree's comparison of two rows in a column: 1 when a sorts after b,
// else -1, with the header's direction folded in. Equal keys never give 0.
// Column 0 compares names, 2 online rates (ordinal texts), 1 delay keys.
int vt1CompareNodes(const ps& a, const ps& b, int column, Qt::SortOrder order);

// A strict weak ordering that agrees with vt1CompareNodes: a goes first only
// when the comparison says so both ways round (equal keys are neither).
bool sortsbefore(const ps& a, const ps& b, int column, Qt::SortOrder order);

} // namespace qv
