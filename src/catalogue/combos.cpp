/*
 * Keeps a ComboState's index and text in step: new items clear the selection, selecting copies the
 * item's text or clears both when out of range, and lookup ignores case.
 */
#include "catalogue/combos.h"

namespace qv {

void setcomboitems(ComboState& combo, const QStringList& items) {
    combo.items = items;
    combo.index = -1;
    combo.text.clear();
}

void selectcombo(ComboState& combo, int index) {
    if (index < 0 || index >= combo.items.size()) {
        combo.index = -1;
        combo.text.clear();
        return;
    }
    combo.index = index;
    combo.text = combo.items[index];
}

int findcombo(const ComboState& combo, const QString& text) {
    for (int i = 0; i < combo.items.size(); ++i)
        if (combo.items[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace qv
