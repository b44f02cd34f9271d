#pragma once

#include "catalogue/linetreemodel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qv {

// The pacing thread pingthread: walks the tree's rows in display order and
// submits one probe task per row every pacing interval, pass after pass,
// until the test flag goes down. At most one runs at a time.
class PacingThread {
public:
    struct Hooks {
        std::function<ProbeTargets()> targets;          // any thread
        std::function<void(const ProbeTarget&)> submit; // on this thread
        std::function<void()> passended;                // after the last row of a pass
        std::function<void()> stopped;                  // the flag was seen down mid-pass
    };

    PacingThread(const std::atomic<bool>& testing, int pacingMs, Hooks hooks);
    // Ends a running pass at its next wait and waits for the thread.
    ~PacingThread();
    PacingThread(const PacingThread&) = delete;
    PacingThread& operator=(const PacingThread&) = delete;

    // False, and nothing started, while the previous thread still runs.
    bool start();
    bool running() const { return running_; }
    // Waits until no pacing thread runs; false after the bound.
    bool waitfinished(std::chrono::milliseconds bound);

private:
    void pingthreadExecute();
    // False when the object is going away.
    bool pause();

    const std::atomic<bool>& testing_;
    const int pacingMs_;
    Hooks hooks_;
    std::atomic<bool> running_{false};
    std::mutex lock_;
    std::condition_variable quitSignal_;
    std::condition_variable finished_;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace qv
