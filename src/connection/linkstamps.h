#pragma once

#include <QDateTime>
#include <QString>

namespace qv {

class Random;

// The names a dial gets from the moment it starts.
namespace linkstamps {

// "mmddhnszz": month and day with two digits, hour, minute and second
// without leading zeros, milliseconds with at least two digits.
QString entryname(const QDateTime& at);
// "yyyymmddhnszz" followed by eight random decimal digits.
QString uniqueid(const QDateTime& at, Random& random);

} // namespace linkstamps
} // namespace qv
