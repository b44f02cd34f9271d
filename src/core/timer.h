#pragma once

#include <QString>
#include <functional>

namespace qv {

class Scheduler;

// An interval timer with the semantics the windows rely on: enabling starts
// the countdown from now, changing the interval of a running timer restarts
// it, and it keeps firing every interval until disabled. A timer never
// re-enters its own handler; other timers may fire while a handler waits.
class Timer {
public:
    static constexpr int defaultInterval = 1000;

    explicit Timer(Scheduler& scheduler, QString name = {}, int intervalMs = defaultInterval,
                   std::function<void()> handler = {});
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    const QString& name() const { return name_; }
    bool enabled() const { return enabled_; }
    int interval() const { return interval_; }
    bool running() const { return inHandler_; }

    void setEnabled(bool enabled);
    void setInterval(int intervalMs);
    void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }

    // Called by the scheduler when the countdown ran out.
    void fire();

private:
    Scheduler& scheduler_;
    QString name_;
    int interval_;
    bool enabled_ = false;
    bool inHandler_ = false;
    std::function<void()> handler_;
};

} // namespace qv
