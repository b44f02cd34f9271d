#pragma once

#include <QString>

namespace qv {

// Looks a host name or dotted address up and writes its first IPv4 address
// as plain dotted text ("%d.%d.%d.%d"). Returns false and leaves address as
// it was when the name does not resolve.
bool resolvehost(const QString& name, QString& address);

} // namespace qv
