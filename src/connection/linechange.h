#pragma once

namespace qv {

class ConnectionEngine;

// Moving to the next line of the tree: on the automatic change timer, at
// once after a failed dial, and on the one-key hot key with its cool-down.
class LineChange {
public:
    explicit LineChange(ConnectionEngine& engine) : e_(engine) {}

    void autochangelineTimer();
    void onechangelineClick();
    void onechangetimeTimer();

    // Picks the row after the last one used, in the tree's current order,
    // and selects its line; the first row when there is none.
    void nextline();

private:
    // False when the cleaning could not run; the change then ends.
    bool clean();

    ConnectionEngine& e_;
};

} // namespace qv
