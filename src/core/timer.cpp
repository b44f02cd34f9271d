/*
 * Keeps a timer's enabled state and interval in step with the Scheduler, which calls fire when the
 * countdown ends. It stays armed only while enabled with a positive interval, and the destructor
 * disarms it.
 */
#include "core/timer.h"

#include "core/scheduler.h"

namespace qv {

Timer::Timer(Scheduler& scheduler, QString name, int intervalMs, std::function<void()> handler)
    : scheduler_(scheduler), name_(std::move(name)), interval_(intervalMs),
      handler_(std::move(handler)) {}

Timer::~Timer() {
    if (enabled_)
        scheduler_.disarm(this);
}

void Timer::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (enabled_ && interval_ > 0)
        scheduler_.arm(this);
    else
        scheduler_.disarm(this);
}

void Timer::setInterval(int intervalMs) {
    if (intervalMs == interval_)
        return;
    interval_ = intervalMs;
    if (!enabled_)
        return;
    if (interval_ > 0)
        scheduler_.arm(this);
    else
        scheduler_.disarm(this);
}

void Timer::fire() {
    if (!enabled_ || inHandler_ || !handler_)
        return;
    inHandler_ = true;
    // No exception may leave a timer handler: the event loop would die.
    try {
        // Copying first keeps the running function alive if the handler replaces itself through
        // setHandler.
        auto handler = handler_;
        handler();
    } catch (...) {
    }
    inHandler_ = false;
}

} // namespace qv
