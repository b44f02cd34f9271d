#pragma once

#include "core/controlstate.h"

namespace qv {

// A drop-down list's text is always the selected item (or empty).
void setcomboitems(ComboState& combo, const QStringList& items);
// Out-of-range indexes select nothing.
void selectcombo(ComboState& combo, int index);
// The first item equal to text, ignoring case; -1 when none.
int findcombo(const ComboState& combo, const QString& text);

} // namespace qv
