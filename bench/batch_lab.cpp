// The batch latency test over the lab's catalogue as the client sees it:
// signed in to the lab's management server with the real back ends, the
// line tree drawn on a real X server (Xvfb), real ICMP through the lab's
// path emulator. Prints the longest stretch the window thread was busy with
// one event, the wall time of one full pass beside the pacing's own
// (lines x pacing), and the most probes ever in flight at once. Runs inside
// the lab's client node.
//
//   bench_batch_lab [--expect N]
#include "labclient.h"
#include "ui/linetreeview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>

using namespace qv;

namespace {

// Times every event the window thread handles.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        QElapsedTimer clock;
        clock.start();
        const bool result = QApplication::notify(receiver, event);
        const qint64 ns = clock.nsecsElapsed();
        if (measuring) {
            if (ns > longestNs) {
                longestNs = ns;
                longestType = int(event->type());
            }
            ++events;
        }
        return result;
    }
    bool measuring = false;
    qint64 longestNs = 0;
    int longestType = 0;
    qint64 events = 0;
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
    TimedApplication app(argc, argv);
    int expect = 0;
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QStringLiteral("--expect"))
        expect = args[2].toInt();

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
    LatencyTest test(lab.state, lab.scheduler, lab.catalogue, prober, lab.boxes, lab.focus,
                     options);
    LineTreeView view(lab.catalogue, test, {});
    view.resize(380, 378);
    view.show();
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

    const double longestMs = double(app.longestNs) / 1e6;
    const bool busyOk = longestMs < 16.0;
    const bool flightOk = prober.maxInFlight.load() <= 40;
    const bool passOk = passMs >= 0;
    std::printf("batch test: %d lines, pacing %d ms, line tree drawn on %s\n", lines,
                options.pacingMs, qPrintable(QGuiApplication::platformName()));
    std::printf("  longest window-thread stretch  %8.2f ms  (event type %d, %lld events)  %s "
                "(bar < 16 ms)\n",
                longestMs, app.longestType, static_cast<long long>(app.events),
                busyOk ? "ok" : "MISSED");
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
