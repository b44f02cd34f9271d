#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantList>

namespace qv {

// One call of the helper service from a client, waited for: a change may
// wait for the user to authenticate to polkit.
class HelperCall {
public:
    static QDBusMessage call(QDBusConnection& bus, const char* method,
                             const QVariantList& arguments);
};

} // namespace qv
