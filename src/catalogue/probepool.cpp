/*
 * Runs submitted tasks on a resizable set of worker threads that share one mutex. submit appends
 * to a deque and wakes one worker. Workers take tasks in order and run each outside the lock,
 * counted in busy_, and signal idle_ once nothing is queued or running. A manager thread wakes
 * every evaluateMs, joins workers that have ended, and sizes the pool to busy plus queued work. It
 * grows the pool by spawning threads, or shrinks it by raising retire_ so that idle workers exit.
 * The destructor sets stop_, drops the queue and joins every thread.
 */
#include "catalogue/probepool.h"

#include <algorithm>
#include <chrono>

namespace qv {

ProbePool::ProbePool(Limits limits) : limits_(limits) {
    std::unique_lock lock(lock_);
    // At least one worker, even for a zero or negative minimum, the same floor evaluate uses.
    for (int i = 0; i < std::max(limits_.minThreads, 1); ++i)
        spawn();
    lock.unlock();
    // The lock is released first because manage takes it as its first step.
    manager_ = std::thread([this] { manage(); });
}

ProbePool::~ProbePool() {
    {
        std::lock_guard lock(lock_);
        stop_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    manage_.notify_all();
    // The manager is joined first, so no spawn or splice can change workers_ while the loop below
    // walks it.
    manager_.join();
    for (auto& worker : workers_)
        if (worker.thread.joinable())
            worker.thread.join();
}

void ProbePool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(lock_);
        if (stop_)
            return;
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

bool ProbePool::waitfordone(std::chrono::milliseconds bound) {
    std::unique_lock lock(lock_);
    return idle_.wait_for(lock, bound, [this] { return busy_ == 0 && queue_.empty(); });
}

int ProbePool::queued() const {
    std::lock_guard lock(lock_);
    return int(queue_.size());
}

int ProbePool::threads() const {
    std::lock_guard lock(lock_);
    return live_;
}

int ProbePool::busy() const {
    std::lock_guard lock(lock_);
    return busy_;
}

// Called with the lock held.
void ProbePool::spawn() {
    // A std::list keeps this element's address valid across later emplace_back and splice, so the
    // thread can hold the pointer.
    workers_.emplace_back();
    Worker* worker = &workers_.back();
    ++live_;
    worker->thread = std::thread([this, worker] { work(worker); });
}

void ProbePool::work(Worker* self) {
    std::unique_lock lock(lock_);
    for (;;) {
        // A positive retire_ wakes a worker even when the queue is empty; that is how the pool
        // shrinks.
        wake_.wait(lock, [this] { return stop_ || !queue_.empty() || retire_ > 0; });
        if (stop_)
            break;
        // Queued work takes precedence over retirement; only a worker that finds the queue empty
        // retires.
        if (queue_.empty()) {
            --retire_;
            break;
        }
        auto task = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        lock.unlock();
        try {
            task();
        } catch (...) {
        }
        // The task and its captures are destroyed before the lock is taken again.
        task = nullptr;
        lock.lock();
        --busy_;
        if (busy_ == 0 && queue_.empty())
            idle_.notify_all();
    }
    --live_;
    // Set under the lock; evaluate reads it under the same lock and joins the thread later.
    self->finished = true;
}

void ProbePool::manage() {
    std::unique_lock lock(lock_);
    while (!stop_) {
        manage_.wait_for(lock, std::chrono::milliseconds(limits_.evaluateMs));
        if (stop_)
            break;
        evaluate(lock);
    }
}

void ProbePool::evaluate(std::unique_lock<std::mutex>& lock) {
    // Threads that have ended are joined here, outside the lock.
    std::list<Worker> ended;
    // next is taken first because splice moves the node to ended.
    for (auto it = workers_.begin(); it != workers_.end();) {
        auto next = std::next(it);
        if (it->finished)
            ended.splice(ended.end(), workers_, it);
        it = next;
    }
    const int minimum = std::max(limits_.minThreads, 1);
    const int maximum = std::max(limits_.maxThreads, minimum);
    // With the defaults, 3 busy and 50 queued gives 53, clamped to 40; 0 busy and 0 queued gives
    // 10.
    const int wanted = std::clamp(busy_ + int(queue_.size()), minimum, maximum);
    const int available = live_ - retire_;
    if (available < wanted) {
        // A thread told to retire that has not gone yet simply stays.
        const int cancel = std::min(retire_, wanted - available);
        retire_ -= cancel;
        for (int i = available + cancel; i < wanted; ++i)
            spawn();
    } else if (available > wanted) {
        retire_ += available - wanted;
        wake_.notify_all();
    }
    lock.unlock();
    // Joining with the lock held could block a thread that still needs the lock to return from
    // work.
    for (auto& worker : ended)
        worker.thread.join();
    lock.lock();
}

} // namespace qv
