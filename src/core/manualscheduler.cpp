/*
 * Drives timers and posted tasks on a virtual clock instead of real time. arm records a timer's
 * due time and an arming sequence number. waitms advances the clock to its target, firing due
 * timers one at a time by due time, with ties broken by arming order. After each firing it drains
 * the posted tasks.
 */
#include "core/manualscheduler.h"

#include "core/timer.h"

#include <QMutexLocker>

namespace qv {

void ManualScheduler::arm(Timer* timer) {
    armed_[timer] = Slot{now_ + timer->interval(), sequence_++};
}

void ManualScheduler::disarm(Timer* timer) {
    armed_.erase(timer);
}

qint64 ManualScheduler::dueOf(const Timer* timer) const {
    auto it = armed_.find(const_cast<Timer*>(timer));
    return it == armed_.end() ? -1 : it->second.due;
}

void ManualScheduler::post(std::function<void()> task) {
    QMutexLocker lock(&postedLock_);
    posted_.push_back(std::move(task));
}

void ManualScheduler::runPosted() {
    for (;;) {
        std::function<void()> task;
        {
            // The lock is held only while taking one task, so a running task may post more, and
            // those run in the same drain.
            QMutexLocker lock(&postedLock_);
            if (posted_.empty())
                return;
            task = std::move(posted_.front());
            posted_.pop_front();
        }
        task();
    }
}

void ManualScheduler::processEvents() {
    runPosted();
}

Timer* ManualScheduler::nextDue(qint64 limit) {
    Timer* best = nullptr;
    Slot bestSlot{};
    for (auto& [timer, slot] : armed_) {
        // A timer whose handler is on the stack does not fire again inside it.
        if (timer->running() || slot.due > limit)
            continue;
        // Breaking ties by arming order makes the choice independent of the order in which armed_
        // is iterated.
        if (!best || slot.due < bestSlot.due ||
            (slot.due == bestSlot.due && slot.order < bestSlot.order)) {
            best = timer;
            bestSlot = slot;
        }
    }
    return best;
}

void ManualScheduler::waitms(int ms) {
    const qint64 target = now_ + std::max(ms, 0);
    runPosted();
    while (!terminating_) {
        Timer* timer = nextDue(target);
        if (!timer)
            break;
        auto& slot = armed_[timer];
        now_ = std::max(now_, slot.due);
        // The next due time is set before fire(), so a handler that disarms or re-arms the timer
        // has the last word. For example, interval 100 from time 0 with waitms(250) fires at 100
        // and 200 and leaves now_ at 250.
        slot.due = now_ + timer->interval();
        slot.order = sequence_++;
        timer->fire();
        runPosted();
    }
    now_ = std::max(now_, target);
}

} // namespace qv
