/*
 * Runs the Scheduler contract on the Qt event loop. Each armed Timer gets its own coarse QTimer
 * kept in timers_, and waits run a nested QEventLoop. Posted tasks are queued to this object's
 * thread, and aboutToQuit sets the flag that shortens later waits.
 */
#include "core/qtscheduler.h"

#include "core/timer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>

namespace qv {

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { terminating_ = true; });
}

QtScheduler::~QtScheduler() {
    for (auto& [timer, qtimer] : timers_)
        delete qtimer;
}

qint64 QtScheduler::nowMs() const {
    // One clock for the whole process, started at the first call; the function-local static is
    // initialised once even with several threads.
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

void QtScheduler::arm(Timer* timer) {
    // The QTimer is created once per Timer and reused; start() restarts it, so arming again resets
    // the countdown.
    QTimer*& qtimer = timers_[timer];
    if (!qtimer) {
        qtimer = new QTimer(this);
        qtimer->setTimerType(Qt::CoarseTimer);
        connect(qtimer, &QTimer::timeout, this, [timer] { timer->fire(); });
    }
    qtimer->start(timer->interval());
}

void QtScheduler::disarm(Timer* timer) {
    auto it = timers_.find(timer);
    if (it == timers_.end())
        return;
    it->second->stop();
    // deleteLater rather than delete, so disarm may run from inside this QTimer's own timeout
    // handler.
    it->second->deleteLater();
    timers_.erase(it);
}

void QtScheduler::waitms(int ms) {
    if (ms <= 0 || terminating()) {
        processEvents();
        return;
    }
    QEventLoop loop;
    QTimer done;
    done.setSingleShot(true);
    connect(&done, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    done.start(ms);
    loop.exec();
}

void QtScheduler::post(std::function<void()> task) {
    QMetaObject::invokeMethod(
        this,
        [task = std::move(task)] {
            // A throwing task is swallowed so the exception never leaves the event loop.
            try {
                task();
            } catch (...) {
            }
        },
        Qt::QueuedConnection);
}

void QtScheduler::processEvents() {
    QCoreApplication::processEvents();
}

bool QtScheduler::terminating() const {
    return terminating_ || QCoreApplication::closingDown();
}

} // namespace qv
