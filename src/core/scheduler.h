#pragma once

#include <QtGlobal>
#include <functional>

namespace qv {

class Timer;

// The window thread's clock and event pump. Every interval timer of the
// windows runs on it; worker threads hand results back through post().
class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Milliseconds of the tick counter; only differences mean anything.
    virtual qint64 nowMs() const = 0;

    // Waits until ms milliseconds have passed since the call while still
    // running due timers, posted work and (in the app) window events.
    // Returns early once the application is terminating.
    virtual void waitms(int ms) = 0;

    // Thread-safe: runs task on the window thread at the next opportunity.
    virtual void post(std::function<void()> task) = 0;

    // Lets pending events run once (clicks and repaints that arrived during
    // a blocking request).
    virtual void processEvents() = 0;

    virtual bool terminating() const { return false; }

protected:
    friend class Timer;
    // Starts (or restarts) the countdown of timer from now.
    virtual void arm(Timer* timer) = 0;
    virtual void disarm(Timer* timer) = 0;
};

} // namespace qv
