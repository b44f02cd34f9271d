#pragma once

#include "core/scheduler.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <map>

namespace qv {

// The application's scheduler: every Timer is backed by a QTimer on the
// window thread, and waits spin a nested event loop.
class QtScheduler : public QObject, public Scheduler {
    Q_OBJECT
public:
    explicit QtScheduler(QObject* parent = nullptr);
    ~QtScheduler() override;

    qint64 nowMs() const override;
    void waitms(int ms) override;
    void post(std::function<void()> task) override;
    void processEvents() override;
    bool terminating() const override;
    void setTerminating() { terminating_ = true; }

protected:
    void arm(Timer* timer) override;
    void disarm(Timer* timer) override;

private:
    std::map<Timer*, QTimer*> timers_;
    bool terminating_ = false;
};

} // namespace qv
