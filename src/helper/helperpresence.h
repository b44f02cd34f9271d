#pragma once

#include <QDBusConnection>
#include <QString>

namespace qv {

// Whether the helper service answers on the bus, asked once at start so
// that a client without it says so plainly instead of failing at the first
// route. Asking starts the service where the bus activates it.
class HelperPresence {
public:
    // Empty when the service answered; otherwise why it did not, for a person.
    static QString problem(QDBusConnection bus = QDBusConnection::systemBus());
};

} // namespace qv
