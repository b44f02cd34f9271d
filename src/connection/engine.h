#pragma once

namespace qv {

// What the main window's life asks of the connection engine.
class Engine {
public:
    virtual ~Engine() = default;
    // The user's disconnect: report the end, return to idle, hang up,
    // undo the link's routes and DNS.
    virtual void btn_disconnClick() = 0;
    // At exit: hang up a link that is still there and remove its entry.
    virtual void hangUpRemaining() = 0;
};

} // namespace qv
