/*
 * Keeps one process-wide table of atoms: names map to ids counting up from base, and each add or
 * remove moves a reference count.
 */
#include "core/globalatoms.h"

namespace qv {

GlobalAtoms& GlobalAtoms::instance() {
    static GlobalAtoms atoms;
    return atoms;
}

// A linear search that ignores case: adding "Hot" and then "HOT" returns the same id with two
// references. Ids come from next_, which only grows, so a removed id is never handed out again.
int GlobalAtoms::add(const QString& name) {
    for (auto it = atoms_.begin(); it != atoms_.end(); ++it) {
        if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
            ++it->references;
            return it.key();
        }
    }
    const int atom = next_++;
    atoms_.insert(atom, Atom{name, 1});
    return atom;
}

// An unknown id gives false, and dropping the last reference erases the entry.
bool GlobalAtoms::remove(int atom) {
    auto it = atoms_.find(atom);
    if (it == atoms_.end())
        return false;
    if (--it->references <= 0)
        atoms_.erase(it);
    return true;
}

} // namespace qv
