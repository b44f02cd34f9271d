#pragma once

#include <QString>

namespace qv {

// One route of a route list, in dotted texts. An entry whose destionation
// is empty is unused.
struct Tmyrouter {
    QString destionation;
    QString mask;
    QString gateway;
};

} // namespace qv
