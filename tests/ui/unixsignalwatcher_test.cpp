#include "ui/unixsignalwatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <gtest/gtest.h>

using namespace qv;

TEST(UnixSignalWatcher, ASignalArrivesOnTheEventLoop) {
    QList<int> received;
    {
        UnixSignalWatcher watcher({SIGHUP, SIGUSR2}, [&](int n) { received << n; });
        ::raise(SIGUSR2);
        ::raise(SIGHUP);
        // Nothing runs inside the handler: the calls come from the loop.
        EXPECT_TRUE(received.isEmpty());
        QElapsedTimer waited;
        waited.start();
        while (received.size() < 2 && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    EXPECT_EQ(received, (QList<int>{SIGUSR2, SIGHUP}));
    // Gone with the watcher: the default actions are back.
    struct sigaction now {};
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}
