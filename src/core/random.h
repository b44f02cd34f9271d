#pragma once

#include <QRandomGenerator>

namespace qv {

// Random draws: the relay line and the digits of a link's identity.
class Random {
public:
    virtual ~Random() = default;
    // Uniform in [0, bound); bound > 0.
    virtual int bounded(int bound) = 0;
};

class SystemRandom : public Random {
public:
    int bounded(int bound) override { return int(QRandomGenerator::global()->bounded(bound)); }
};

} // namespace qv
