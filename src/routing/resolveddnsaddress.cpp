/*
 * Marshals the two resolved address records to and from Qt D-Bus arguments as structures, field by
 * field in declaration order, and registers both records and their lists so that QVariant and
 * QDBusArgument can carry them.
 */
#include "routing/resolveddnsaddress.h"

#include <QDBusMetaType>

namespace qv {

QDBusArgument& operator<<(QDBusArgument& argument, const ResolvedDnsAddress& value) {
    argument.beginStructure();
    argument << value.family << value.address;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ResolvedDnsAddress& value) {
    argument.beginStructure();
    argument >> value.family >> value.address;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ResolvedLinkDnsAddress& value) {
    argument.beginStructure();
    argument << value.ifindex << value.family << value.address;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ResolvedLinkDnsAddress& value) {
    argument.beginStructure();
    argument >> value.ifindex >> value.family >> value.address;
    argument.endStructure();
    return argument;
}

// The function-local static runs its lambda only on the first call, so later calls register
// nothing again and only pay for the guard check.
void registerResolvedDnsTypes() {
    static const bool once = [] {
        qDBusRegisterMetaType<ResolvedDnsAddress>();
        qDBusRegisterMetaType<QList<ResolvedDnsAddress>>();
        qDBusRegisterMetaType<ResolvedLinkDnsAddress>();
        qDBusRegisterMetaType<QList<ResolvedLinkDnsAddress>>();
        return true;
    }();
    (void)once;
}

} // namespace qv
