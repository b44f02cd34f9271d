#pragma once

#include "catalogue/icmpprober.h"
#include "catalogue/linetreemodel.h"
#include "catalogue/probepool.h"
#include "catalogue/speedtestmodel.h"
#include "core/controlstate.h"
#include "core/modelsignal.h"
#include "core/timer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace qv {

class Catalogue;
class Focus;
class MessageBoxes;
class PacingThread;
class Scheduler;
struct SharedState;

// One probe task of the pool: the row to probe and where it points.
struct MythreadData {
    quint64 Pv = 0;
    QString ip;
};

// Latency probing of the catalogue's lines: the batch test (a pacing thread
// feeding a pool of workers, results handed back to the window thread), its
// re-sort timer Timer1 and pool status, and the single test listed in the
// speed-test window. The window thread never waits on an echo.
class LatencyTest {
public:
    struct Options {
        int pacingMs = 50;
        ProbePool::Limits pool;
        EchoRequest batchEcho{56, 64, 4000};
        EchoRequest singleEcho{32, 64, 1000};
        int singleCount = 7;
        // Told of every task the pacing thread submits (on that thread).
        std::function<void(const MythreadData&)> onsubmit;
    };

    LatencyTest(SharedState& shared, Scheduler& scheduler, Catalogue& catalogue, IcmpProber& prober,
                MessageBoxes& boxes, Focus& focus, Options options);
    LatencyTest(SharedState& shared, Scheduler& scheduler, Catalogue& catalogue, IcmpProber& prober,
                MessageBoxes& boxes, Focus& focus)
        : LatencyTest(shared, scheduler, catalogue, prober, boxes, focus, Options{}) {}
    ~LatencyTest();
    LatencyTest(const LatencyTest&) = delete;
    LatencyTest& operator=(const LatencyTest&) = delete;

    // Window models.
    ButtonState cesu;
    ButtonState btn_speed;
    LabelState lbl_info; // hidden: queued tasks "/" pool threads
    SpeedTestModel TForm1;
    ModelSignal signal;
    Timer Timer1;

    void btn_speedClick();
    void Timer1Timer();
    void poolstatus();
    void cesuClick();
    // The speed-test window's retry button.
    void Button1Click();
    // One echo of the single test, on the window thread.
    void ICMPReply(const EchoResult& result);
    // Ends a running batch test without sorting (a link came up, or exit).
    void endbatchtest();
    void applylanguage();

    bool singletesting() const { return singleRunning_; }
    bool pacing() const;
    // Waits until the pacing thread has ended and the pool has nothing left
    // to do; false after the bound.
    bool waitidle(std::chrono::milliseconds bound);

private:
    void tp1ProcessRequest(const MythreadData& task);
    void applyresult(quint64 row, const EchoResult& result);
    void startsingle(const QString& address);
    void post(std::function<void()> work);
    QString speedcaption() const;

    SharedState& shared_;
    Scheduler& scheduler_;
    Catalogue& catalogue_;
    IcmpProber& prober_;
    MessageBoxes& boxes_;
    Focus& focus_;
    const Options options_;
    // Work posted back to the window thread checks this is still alive.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    bool singleRunning_ = false;
    std::atomic<bool> singleQuit_{false};
    std::thread single_;
    std::unique_ptr<ProbePool> pool_;
    std::unique_ptr<PacingThread> pacing_;
};

} // namespace qv
