#include "catalogue/pacingthread.h"

#include <chrono>

namespace qv {

PacingThread::PacingThread(const std::atomic<bool>& testing, int pacingMs, Hooks hooks)
    : testing_(testing), pacingMs_(pacingMs), hooks_(std::move(hooks)) {}

PacingThread::~PacingThread() {
    {
        std::lock_guard lock(lock_);
        quit_ = true;
    }
    quitSignal_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool PacingThread::start() {
    if (running_)
        return false;
    // The previous thread has ended; collect it before making the next.
    if (thread_.joinable())
        thread_.join();
    running_ = true;
    thread_ = std::thread([this] {
        pingthreadExecute();
        std::lock_guard lock(lock_);
        running_ = false;
        finished_.notify_all();
    });
    return true;
}

bool PacingThread::pause() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(pacingMs_);
    std::unique_lock lock(lock_);
    return !quitSignal_.wait_until(lock, until, [this] { return quit_; });
}

bool PacingThread::waitfinished(std::chrono::milliseconds bound) {
    std::unique_lock lock(lock_);
    return finished_.wait_for(lock, bound, [this] { return !running_; });
}

void PacingThread::pingthreadExecute() {
    while (testing_) {
        // The rows are read after the first pause, so that the sort asked for
        // at the end of the previous pass has had its chance to run.
        ProbeTargets rows;
        bool read = false;
        std::size_t next = 0;
        for (;;) {
            if (read && next >= rows->size())
                break;
            if (!testing_) {
                if (hooks_.stopped)
                    hooks_.stopped();
                return;
            }
            if (!pause())
                return;
            if (!read) {
                rows = hooks_.targets();
                read = true;
                if (!rows || rows->empty())
                    break;
            }
            hooks_.submit((*rows)[next++]);
        }
        if (hooks_.passended)
            hooks_.passended();
    }
}

} // namespace qv
