/*
 * Drives ManualScheduler, whose clock moves only inside advance or waitms, through Timer objects
 * to pin down firing order, restart rules, nested waits inside handlers, work posted from other
 * threads and early return while terminating. Fired collects names and clock readings together, so
 * one comparison checks both order and timing.
 */
#include "core/manualscheduler.h"
#include "core/timer.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <thread>

using namespace qv;

namespace {

struct Fired {
    QStringList names;
    QList<qint64> times;
};

} // namespace

TEST(ManualScheduler, FiresDueTimersInTimeOrder) {
    ManualScheduler s;
    Fired fired;
    Timer a(s, "a", 300, [&] {
        fired.names << "a";
        fired.times << s.nowMs();
    });
    Timer b(s, "b", 200, [&] {
        fired.names << "b";
        fired.times << s.nowMs();
    });
    Timer c(s, "c", 200, [&] {
        fired.names << "c";
        fired.times << s.nowMs();
    });
    a.setEnabled(true);
    b.setEnabled(true);
    c.setEnabled(true);
    // Each timer is re-armed from the time it fired: b and c fire at 200, 400 and 600, a at 300
    // and 600, and at 600 the tie puts a first.
    s.advance(600);
    // Equal due times fire in the order the timers were armed.
    EXPECT_EQ(fired.names, (QStringList{"b", "c", "a", "b", "c", "a", "b", "c"}));
    EXPECT_EQ(fired.times, (QList<qint64>{200, 200, 300, 400, 400, 600, 600, 600}));
}

TEST(ManualScheduler, DisabledTimersNeverFireAndEnablingRestartsTheCountdown) {
    ManualScheduler s;
    QList<qint64> times;
    Timer t(s, "t", 1000, [&] { times << s.nowMs(); });
    // A disabled timer never fires, however far the clock moves.
    s.advance(5000);
    EXPECT_TRUE(times.isEmpty());
    t.setEnabled(true);
    s.advance(700);
    t.setEnabled(false);
    // Disabling at 5700, before the due time of 6000, cancels it; re-enabling counts 1000 from
    // 5700, so the only firing up to 7200 is at 6700.
    t.setEnabled(true); // countdown starts again from 5700
    s.advance(1500);
    EXPECT_EQ(times, (QList<qint64>{6700}));
}

TEST(ManualScheduler, ChangingTheIntervalOfARunningTimerRestartsIt) {
    ManualScheduler s;
    QList<qint64> times;
    Timer t(s, "t", 1000, [&] { times << s.nowMs(); });
    t.setEnabled(true);
    s.advance(800);
    t.setInterval(500); // restarts at 800: next at 1300
    s.advance(700);
    t.setInterval(500); // same interval: no restart
    s.advance(300);
    // The second firing lands at 1800, exactly the end of the advance, so a timer due at the end
    // of an advance still fires.
    EXPECT_EQ(times, (QList<qint64>{1300, 1800}));
    // A disabled timer keeps its new interval and does not start.
    t.setEnabled(false);
    t.setInterval(100);
    s.advance(1000);
    EXPECT_EQ(times.size(), 2);
}

TEST(ManualScheduler, WaitInsideAHandlerRunsOtherDueTimersButNotItself) {
    ManualScheduler s;
    QStringList log;
    Timer other(s, "other", 1000, [&] { log << QString("other@%1").arg(s.nowMs()); });
    Timer waiter(s, "waiter", 500, [&] {
        log << QString("waiter-in@%1").arg(s.nowMs());
        // The wait moves the clock 2000 from 500 while running other due timers; waiter falls due
        // at 1000 during it but is not entered again.
        s.waitms(2000);
        log << QString("waiter-out@%1").arg(s.nowMs());
    });
    other.setEnabled(true);
    waiter.setEnabled(true);
    s.advance(500);
    EXPECT_EQ(log, (QStringList{"waiter-in@500", "other@1000", "other@2000", "waiter-out@2500"}));
    // The waiter was due again during its own wait; it fires once afterwards.
    log.clear();
    // An advance of 0 still fires the overdue waiter, and once only, not once for each period
    // missed during its wait.
    s.advance(0);
    EXPECT_EQ(log, (QStringList{"waiter-in@2500", "other@3000", "other@4000", "waiter-out@4500"}));
}

TEST(ManualScheduler, HandlerThatDisablesItselfFiresOnce) {
    ManualScheduler s;
    int count = 0;
    Timer t(s, "once", 1000);
    t.setHandler([&] {
        ++count;
        t.setEnabled(false);
    });
    t.setEnabled(true);
    // Disabling inside the handler stops every later firing, so over 10000 it runs once.
    s.advance(10000);
    EXPECT_EQ(count, 1);
}

TEST(ManualScheduler, PostedWorkRunsOnTheWindowThreadInOrder) {
    ManualScheduler s;
    QStringList log;
    std::thread worker([&] {
        s.post([&] { log << "one"; });
        s.post([&] { log << "two"; });
    });
    worker.join();
    // Posting only queues the work; nothing runs until a wait on this thread, which runs it in
    // posting order.
    EXPECT_TRUE(log.isEmpty());
    s.waitms(0);
    EXPECT_EQ(log, (QStringList{"one", "two"}));
}

TEST(ManualScheduler, WaitReturnsAtOnceWhenTerminating) {
    ManualScheduler s;
    int count = 0;
    Timer t(s, "t", 100, [&] { ++count; });
    t.setEnabled(true);
    // While terminating, waitms returns without running the timer that would fall due inside the
    // wait.
    s.setTerminating(true);
    s.waitms(1000);
    EXPECT_EQ(count, 0);
}
