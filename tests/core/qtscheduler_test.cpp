#include "core/qtscheduler.h"
#include "core/timer.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <thread>

using namespace qv;

// The application's scheduler on the real event loop: waits let timers and
// posted work run, and work posted from another thread lands on this one.
TEST(QtScheduler, WaitRunsTimersAndWorkPostedFromOtherThreads) {
    QtScheduler scheduler;
    QStringList log;
    const auto windowThread = std::this_thread::get_id();
    bool onWindowThread = false;
    Timer timer(scheduler, "t", 10);
    timer.setHandler([&] {
        log << "timer";
        timer.setEnabled(false);
    });
    timer.setEnabled(true);
    std::thread worker([&] {
        scheduler.post([&] {
            onWindowThread = std::this_thread::get_id() == windowThread;
            log << "posted";
        });
    });
    worker.join();
    // The wait ends by itself; by then both have run on this thread.
    scheduler.waitms(200);
    EXPECT_TRUE(log.contains("timer"));
    EXPECT_TRUE(log.contains("posted"));
    EXPECT_EQ(log.count("timer"), 1);
    EXPECT_TRUE(onWindowThread);
    EXPECT_GE(scheduler.nowMs(), 0);
}
