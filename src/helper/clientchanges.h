#pragma once

#include "routing/ipforwardrow.h"

#include <QList>
#include <QPair>
#include <QString>

namespace qv {

// What the helper changed on the machine for one client: what must be put
// back when the client is gone without having put it back itself.
struct ClientChanges {
    QList<IpForwardRow> addedRoutes;
    QList<IpForwardRow> removedDefaultRoutes;
    QList<QPair<QString, QString>> nameServersBefore; // adapter, its NameServer before

    bool isEmpty() const {
        return addedRoutes.isEmpty() && removedDefaultRoutes.isEmpty() &&
               nameServersBefore.isEmpty();
    }
    bool operator==(const ClientChanges&) const = default;
};

} // namespace qv
