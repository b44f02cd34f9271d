#pragma once

#include <QStringList>

namespace qv {

class LineList;
struct DecodingKeys;

// Items of a delimited text as the platform's string lists read it: the
// delimiter, blanks and control characters separate items, and a double
// quote opens a quoted item ("" inside it is one quote).
QStringList delimitedItems(const QString& text, QChar delimiter);

// The lines a relay line may stand for: for every area and line in order
// (lines with a value and not relays themselves) and every alternative of
// modekey (cut at "&") whose words (cut at "|") all occur in the line's
// name, "address,marknum,l2tpstatus". A line matching several alternatives
// appears once per alternative, which weights the draw.
QStringList relaycandidates(const LineList& lines, const QString& modekey,
                            const DecodingKeys& keys);

} // namespace qv
