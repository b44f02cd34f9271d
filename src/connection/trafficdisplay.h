#pragma once

namespace qv {

class ConnectionEngine;

// Traffic and online time of the running link, every four seconds.
class TrafficDisplay {
public:
    explicit TrafficDisplay(ConnectionEngine& engine) : e_(engine) {}
    void rast12Timer();

private:
    ConnectionEngine& e_;
};

} // namespace qv
