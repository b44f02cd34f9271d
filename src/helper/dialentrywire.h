#pragma once

#include "connection/dialentry.h"

#include <QString>
#include <QVariantMap>

namespace qv {

// A phonebook entry on the bus: a{sv} keyed by the field names. The
// password is not part of it; it travels only in the dial parameters call.
class DialEntryWire {
public:
    static QVariantMap toMap(const DialEntry& entry);
    // Every key must be a field and every value of its field's type; why
    // not otherwise (without the value, which may be anything).
    static DialEntry fromMap(const QVariantMap& map, QString* why);
};

} // namespace qv
