#pragma once

#include <QHash>
#include <QString>

namespace qv {

// A table of named atoms with reference counts, as the desktop keeps for
// hot key ids: adding a name again re-references it, deleting drops one
// reference. Values start at 0xC000 like string atoms do.
class GlobalAtoms {
public:
    static constexpr int base = 0xC000;

    static GlobalAtoms& instance();

    int add(const QString& name);
    bool remove(int atom);

private:
    struct Atom {
        QString name;
        int references = 0;
    };
    QHash<int, Atom> atoms_;
    int next_ = base;
};

} // namespace qv
