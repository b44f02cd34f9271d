#pragma once

#include "core/clock.h"
#include "core/random.h"

#include <QList>

namespace qv::test {

// A clock that only moves when the test moves it.
class FixedClock : public Clock {
public:
    QDateTime now() const override { return at; }
    void advance(qint64 ms) { at = at.addMSecs(ms); }
    QDateTime at{QDate(2026, 12, 14), QTime(9, 5, 7, 42)};
};

// Draws taken from a list in turn (modulo the bound); 0 when it runs out.
class FixedRandom : public Random {
public:
    int bounded(int bound) override {
        const int value = draws.isEmpty() ? 0 : draws.takeFirst();
        asked << bound;
        return value % bound;
    }
    QList<int> draws;
    QList<int> asked;
};

} // namespace qv::test
