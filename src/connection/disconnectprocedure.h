#pragma once

namespace qv {

class ConnectionEngine;
enum class Caller;

// Ends a link cleanly: the end-of-link report when the server tracks the
// link, the window back to idle, the engine's timers stopped, the hang-up
// and the link's routes and DNS undone.
class DisconnectProcedure {
public:
    explicit DisconnectProcedure(ConnectionEngine& engine) : e_(engine) {}

    void run(Caller caller);

private:
    void reportend();

    ConnectionEngine& e_;
};

} // namespace qv
