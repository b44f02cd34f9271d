#pragma once

namespace qv {

class ConnectionEngine;

// Tells the user once a dial has come up, and ends a running batch test.
class ConnectedNotice {
public:
    explicit ConnectedNotice(ConnectionEngine& engine) : e_(engine) {}
    void Timer2Timer();

private:
    ConnectionEngine& e_;
};

} // namespace qv
