#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace qv {

// The probe pool tp1: tasks served in submission order by worker threads.
// It starts with the minimum number of threads and re-evaluates every
// interval: it grows towards the work waiting and running (never above the
// maximum) and lets idle threads go (never below the minimum). The queue has
// no bound; a task that throws is dropped.
class ProbePool {
public:
    struct Limits {
        int minThreads = 10;
        int maxThreads = 40;
        int evaluateMs = 2000;
    };

    ProbePool() : ProbePool(Limits{}) {}
    explicit ProbePool(Limits limits);
    // Drops the tasks still queued and waits for the running ones.
    ~ProbePool();
    ProbePool(const ProbePool&) = delete;
    ProbePool& operator=(const ProbePool&) = delete;

    void submit(std::function<void()> task);

    // Waits until nothing is queued or running; false after the bound.
    bool waitfordone(std::chrono::milliseconds bound);

    int queued() const;
    int threads() const;
    int busy() const;

private:
    struct Worker {
        std::thread thread;
        bool finished = false;
    };
    void work(Worker* self);
    void manage();
    void evaluate(std::unique_lock<std::mutex>& lock);
    void spawn();

    const Limits limits_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable manage_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    std::list<Worker> workers_;
    int live_ = 0;
    int busy_ = 0;
    int retire_ = 0;
    bool stop_ = false;
    std::thread manager_;
};

} // namespace qv
