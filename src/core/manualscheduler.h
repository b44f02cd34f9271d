#pragma once

#include "core/scheduler.h"

#include <QMutex>
#include <deque>
#include <map>

namespace qv {

// Virtual time for tests. Nothing happens until advance() (or a waitms()
// inside a handler) moves the clock; then due timers fire in time order,
// with the same re-entrancy the event loop gives: a handler that waits lets
// every other due timer run inside the wait.
class ManualScheduler : public Scheduler {
public:
    qint64 nowMs() const override { return now_; }
    void waitms(int ms) override;
    void post(std::function<void()> task) override;
    void processEvents() override;
    bool terminating() const override { return terminating_; }

    // Moves the clock forward by ms, firing what falls due.
    void advance(qint64 ms) { waitms(int(ms)); }
    // Runs the work posted from other threads so far.
    void runPosted();
    void setTerminating(bool on) { terminating_ = on; }

    // The next due time of an armed timer, or -1.
    qint64 dueOf(const Timer* timer) const;

protected:
    void arm(Timer* timer) override;
    void disarm(Timer* timer) override;

private:
    struct Slot {
        qint64 due;
        quint64 order;
    };
    Timer* nextDue(qint64 limit);

    qint64 now_ = 0;
    quint64 sequence_ = 0;
    bool terminating_ = false;
    std::map<Timer*, Slot> armed_;
    QMutex postedLock_;
    std::deque<std::function<void()>> posted_;
};

} // namespace qv
