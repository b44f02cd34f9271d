// The batch latency test over the lab's catalogue as the client sees it:
// signed in to the lab's management server with the real back ends, the
// main window drawn on a real X server (Xvfb), real ICMP through the lab's
// path emulator. Prints the longest stretch the window thread was busy with
// one event, the wall time of one full pass beside the pacing's own
// (lines x pacing), and the most probes ever in flight at once. Runs inside
// the lab's client node.
//
//   bench_batch_lab [--expect N] [--pacing MS]   (a shorter pacing only to try it out)
#include "labclient.h"
#include "service/linelistprocedure.h"
#include "ui/mainwindow.h"
#include "ui/scenerenderer.h"
#include "ui/widgetfocus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

using namespace qv;

namespace {

// Times every event the window thread handles.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        // Read before the event: it may delete its receiver.
        const int type = int(event->type());
        const char* className = receiver->metaObject()->className();
        const auto* timer = qobject_cast<QTimer*>(receiver);
        const int interval = timer ? timer->interval() : -1;
        QElapsedTimer clock;
        const qint64 cpuBefore = threadCpuNs();
        clock.start();
        const bool result = QApplication::notify(receiver, event);
        const qint64 ns = clock.nsecsElapsed();
        // The thread's own CPU time beside the wall time: a stretch much
        // longer than its CPU time was the machine's other work, not ours.
        const qint64 cpuNs = threadCpuNs() - cpuBefore;
        if (measuring) {
            if (ns > longestNs)
                longestNs = ns;
            if (ns >= 16'000'000)
                ++over16;
            if (ns >= 8'000'000)
                ++over8;
            // The slowest few, to say what they were.
            if (slowest.size() < 5 || ns > slowest.back().ns) {
                // A scheduler's timer is known by its interval (Timer1: 2000).
                slowest.push_back({ns, cpuNs, type, className, interval});
                std::sort(slowest.begin(), slowest.end(),
                          [](const Slow& a, const Slow& b) { return a.ns > b.ns; });
                if (slowest.size() > 5)
                    slowest.pop_back();
            }
            ++events;
        }
        return result;
    }
    static qint64 threadCpuNs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
    struct Slow {
        qint64 ns;
        qint64 cpuNs;
        int type;
        const char* receiver;
        int interval;
    };
    bool measuring = false;
    qint64 longestNs = 0;
    qint64 events = 0;
    qint64 over16 = 0;
    qint64 over8 = 0;
    std::vector<Slow> slowest;
};

// Counts the echoes under way at once around the real prober.
class CountingProber : public IcmpProber {
public:
    explicit CountingProber(IcmpProber& inner) : inner_(inner) {}
    EchoResult echo(const QString& host, const EchoRequest& request) override {
        const int now = ++inFlight;
        int seen = maxInFlight.load();
        while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {
        }
        ++echoes;
        const EchoResult result = inner_.echo(host, request);
        --inFlight;
        return result;
    }
    std::atomic<int> inFlight{0};
    std::atomic<int> maxInFlight{0};
    std::atomic<int> echoes{0};

private:
    IcmpProber& inner_;
};

} // namespace

int main(int argc, char** argv) {
    // As the client starts: the browser engine as root, shared GL contexts.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TimedApplication app(argc, argv);
    // And the same choice of the web views' renderer.
    SceneRenderer::chooseForThisDisplay();
    int expect = 0;
    int pacing = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QStringLiteral("--expect"))
            expect = args[i + 1].toInt();
        else if (args[i] == QStringLiteral("--pacing"))
            pacing = args[i + 1].toInt();
    }

    test::LabClient lab;
    if (!lab.start()) {
        std::fprintf(stderr, "batch test: the sign-in at the lab's management server failed\n");
        return 2;
    }
    // The area with the most lines.
    int bestArea = 0, bestCount = -1;
    for (int area = 0; area < int(lab.catalogue.sb.titles.size()); ++area) {
        lab.catalogue.areaclick(area);
        if (lab.catalogue.vt1.count() > bestCount) {
            bestCount = lab.catalogue.vt1.count();
            bestArea = area;
        }
    }
    lab.catalogue.areaclick(bestArea);
    const int lines = lab.catalogue.vt1.count();
    if (expect > 0 && lines < expect) {
        std::fprintf(stderr, "batch test: the catalogue shows %d lines, %d expected\n", lines,
                     expect);
        return 2;
    }

    CountingProber prober(lab.prober);
    LatencyTest::Options options; // the client's own pacing and pool
    if (pacing > 0)
        options.pacingMs = pacing;
    LatencyTest test(lab.state, lab.scheduler, lab.catalogue, prober, lab.boxes, lab.focus,
                     options);
    // The main window as the client builds it, over the signed-in parts.
    LineListRefresh refresh(lab.state, lab.http, lab.boxes, lab.scheduler);
    WidgetFocus focus;
    MainWindow window(MainWindow::Parts{lab.state, lab.model, lab.life, refresh, lab.catalogue,
                                        test, focus, lab.engine});
    window.show();
    // The first paint loads fonts; that is start-up, not the test.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    int results = 0;
    QObject::connect(&lab.catalogue.vt1, &QAbstractItemModel::dataChanged,
                     [&results] { ++results; });
    app.longestNs = 0;
    app.events = 0;
    app.measuring = true;
    QElapsedTimer wall;
    wall.start();
    test.btn_speedClick();
    const qint64 paced = qint64(lines) * options.pacingMs;
    const qint64 bound = paced * 3 + 60000;
    qint64 passMs = -1;
    QEventLoop loop;
    QTimer check;
    // One full pass: a result for every row, then the sort at its end.
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (passMs < 0 && results >= lines)
            passMs = wall.elapsed();
        if (results >= lines + 1 || wall.elapsed() > bound)
            loop.quit();
    });
    check.start(20);
    loop.exec();
    test.btn_speedClick();
    app.measuring = false;
    (void)test.waitidle(std::chrono::seconds(10));

    // The re-sort every two seconds alone, with the tree shown: the model's
    // sort and the view's own relayout after it, until the screen is drawn.
    std::vector<double> sortMs;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer clock;
        clock.start();
        lab.catalogue.vt1.sortrows();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        sortMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(sortMs.begin(), sortMs.end());

    const double longestMs = double(app.longestNs) / 1e6;
    const bool busyOk = longestMs < 16.0;
    const bool flightOk = prober.maxInFlight.load() <= 40;
    const bool passOk = passMs >= 0;
    std::printf("batch test: %d lines, pacing %d ms, main window drawn on %s\n", lines,
                options.pacingMs, qPrintable(QGuiApplication::platformName()));
    std::printf("  longest window-thread stretch  %8.2f ms  (%lld events, %lld over 8 ms, %lld "
                "over 16 ms)  %s (bar < 16 ms)\n",
                longestMs, static_cast<long long>(app.events), static_cast<long long>(app.over8),
                static_cast<long long>(app.over16), busyOk ? "ok" : "MISSED");
    for (const TimedApplication::Slow& slow : app.slowest)
        std::printf("      %8.2f ms (%.2f ms CPU)  event type %d to %s%s\n", double(slow.ns) / 1e6,
                    double(slow.cpuNs) / 1e6, slow.type, slow.receiver,
                    slow.interval >= 0
                        ? qPrintable(QStringLiteral(" every %1 ms").arg(slow.interval))
                        : "");
    std::printf("  re-sort of the shown tree      %8.2f ms median, %.2f ms worst of %zu\n",
                sortMs[sortMs.size() / 2], sortMs.back(), sortMs.size());
    std::printf("  one full pass                  %8.1f s   beside %d x %d ms = %.1f s  "
                "(ratio %.3f)%s\n",
                passMs / 1000.0, lines, options.pacingMs, paced / 1000.0,
                passMs > 0 ? double(passMs) / double(paced) : 0.0,
                passOk ? "" : "  NOT FINISHED within the bound");
    std::printf("  probes in flight at most       %8d     (%d echoes)  %s (bar <= 40)\n",
                prober.maxInFlight.load(), prober.echoes.load(), flightOk ? "ok" : "MISSED");
    const bool pass = busyOk && flightOk && passOk;
    std::printf("batch test: %s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
