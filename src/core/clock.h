#pragma once

#include <QDateTime>

namespace qv {

// Wall-clock time for everything the user or the server sees (entry names,
// link identities, online time).
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace qv
