// Catalogue figures: building and sorting 5,000 and 50,000 lines, and how long the
// window thread is ever busy at a stretch while a batch test of 500 lines
// runs (real ICMP on loopback as root, instant echoes otherwise).
#include "catalogue/catalogue.h"
#include "catalogue/cataloguesupport.h"
#include "catalogue/clipboard.h"
#include "catalogue/focus.h"
#include "catalogue/latencytest.h"
#include "catalogue/opingprober.h"
#include "core/messageboxes.h"
#include "core/qtscheduler.h"
#include "core/sharedstate.h"
#include "host/fielddecoding.h"
#include "ui/linetreeview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <unistd.h>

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
            longestNs = std::max(longestNs, ns);
            ++events;
        }
        return result;
    }
    bool measuring = false;
    qint64 longestNs = 0;
    qint64 events = 0;
};

class NoBoxes : public MessageBoxes {
public:
    Answer show(const QString&, const QString&, Icon, Buttons) override { return Answer::Ok; }
};
class InstantEcho : public IcmpProber {
public:
    EchoResult echo(const QString& host, const EchoRequest&) override {
        return EchoResult::reply(int(qHash(host) % 400));
    }
};

QString document(int lines) {
    QString doc = QStringLiteral("[亚洲]\n");
    for (int i = 0; i < lines; ++i)
        doc +=
            QStringLiteral("线路%1=%2,%3%,12,1|2,\n")
                .arg(i)
                .arg(test::encodeline(QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1)))
                .arg(i % 100);
    doc += QStringLiteral("[欧洲]\nA=x,1,1,1|1,\n");
    return doc;
}

struct Fixture {
    explicit Fixture(int lines) {
        shared.linelist = LineList::parse(document(lines));
        catalogue.loadlines();
    }
    SharedState shared;
    NoBoxes boxes;
    test::RecordingClipboard clipboard;
    test::RecordingFocus focus;
    Catalogue catalogue{shared, boxes, clipboard, focus};
};

void BM_BuildCatalogue5000(benchmark::State& state) {
    Fixture f(5000);
    for (auto _ : state) {
        f.catalogue.loadlines();
        f.catalogue.AreaTxt2Change();
        benchmark::DoNotOptimize(f.catalogue.vt1.count());
    }
    state.counters["rows"] = f.catalogue.vt1.count();
}
BENCHMARK(BM_BuildCatalogue5000)->Unit(benchmark::kMillisecond);

void BM_SortCatalogue5000ByDelay(benchmark::State& state) {
    Fixture f(5000);
    f.catalogue.AreaTxt2Change();
    std::mt19937 random(7);
    for (int i = 0; i < f.catalogue.vt1.count(); ++i) {
        const int v = int(random() % 1200);
        f.catalogue.vt1.update(f.catalogue.vt1.rowid(i), [&](ps& r) {
            r.delay = v < 1000 ? QString::number(v) : (v < 1100 ? "NA" : "禁ping");
        });
    }
    for (auto _ : state) {
        // A header click on the delay column: flips the direction and sorts.
        f.catalogue.vt1HeaderClick(1);
    }
}
BENCHMARK(BM_SortCatalogue5000ByDelay)->Unit(benchmark::kMillisecond);

// Building the tree of a 50,000-line catalogue and one sort by delay once
// every row has a figure: what a person waits for after a refresh and a
// header click. Bar: under 100 ms together.
void BM_BuildAndSortCatalogue50000(benchmark::State& state) {
    Fixture f(50000);
    std::mt19937 random(7);
    // Where the time goes, as counters beside the total.
    double loadMs = 0, treeMs = 0, sortMs = 0;
    // The first tree build of a fixture decodes every address; later ones
    // find the addresses the build before decoded.
    double firstTreeMs = -1;
    QElapsedTimer part;
    for (auto _ : state) {
        part.start();
        f.catalogue.loadlines();
        loadMs += double(part.nsecsElapsed()) / 1e6;
        part.start();
        f.catalogue.AreaTxt2Change();
        const double tree = double(part.nsecsElapsed()) / 1e6;
        treeMs += tree;
        if (firstTreeMs < 0)
            firstTreeMs = tree;
        state.PauseTiming();
        for (int i = 0; i < f.catalogue.vt1.count(); ++i) {
            const int v = int(random() % 1200);
            f.catalogue.vt1.update(f.catalogue.vt1.rowid(i), [&](ps& r) {
                r.delay = v < 1000 ? QString::number(v) : (v < 1100 ? "NA" : "禁ping");
            });
        }
        state.ResumeTiming();
        part.start();
        f.catalogue.vt1HeaderClick(1);
        sortMs += double(part.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(f.catalogue.vt1.count());
    }
    state.counters["rows"] = f.catalogue.vt1.count();
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["loadlines_ms"] = loadMs / n;
    state.counters["tree_ms"] = treeMs / n;
    state.counters["sort_ms"] = sortMs / n;
    state.counters["first_tree_ms"] = firstTreeMs;
}
BENCHMARK(BM_BuildAndSortCatalogue50000)->Unit(benchmark::kMillisecond);

void batchtest(benchmark::State& state, int pacingMs) {
    auto* app = static_cast<TimedApplication*>(QCoreApplication::instance());
    const bool root = geteuid() == 0;
    OpingProber real;
    InstantEcho instant;
    IcmpProber& echo = root ? static_cast<IcmpProber&>(real) : instant;
    for (auto _ : state) {
        Fixture f(500);
        f.catalogue.AreaTxt2Change();
        QtScheduler scheduler;
        LatencyTest::Options options;
        options.pacingMs = pacingMs;
        LatencyTest test(f.shared, scheduler, f.catalogue, echo, f.boxes, f.focus, options);
        // The tree drawn as the main window draws it, so every sort and
        // result also costs its repaint.
        LineTreeView view(f.catalogue, test, {});
        view.resize(380, 378);
        view.show();
        // The first paint loads fonts; that is start-up, not the test.
        QCoreApplication::processEvents();
        int results = 0;
        QObject::connect(&f.catalogue.vt1, &QAbstractItemModel::dataChanged,
                         [&results] { ++results; });
        app->longestNs = 0;
        app->events = 0;
        app->measuring = true;
        QElapsedTimer wall;
        wall.start();
        test.btn_speedClick();
        QEventLoop loop;
        QTimer check;
        // One full pass and the sort at its end.
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (results >= 500 + 1 || wall.elapsed() > 120000)
                loop.quit();
        });
        check.start(100);
        loop.exec();
        test.btn_speedClick();
        app->measuring = false;
        state.counters["longest_busy_us"] = double(app->longestNs) / 1000.0;
        state.counters["events"] = double(app->events);
        state.counters["results"] = results;
        state.counters["real_icmp"] = root ? 1 : 0;
        test.waitidle(std::chrono::seconds(10));
    }
}

void BM_BatchTest500Lines(benchmark::State& state) {
    batchtest(state, 50);
}
BENCHMARK(BM_BatchTest500Lines)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same with no pacing to speak of: results arrive as fast as the pool
// can probe, the hardest case for the window thread.
void BM_BatchTest500LinesUnpaced(benchmark::State& state) {
    batchtest(state, 1);
}
BENCHMARK(BM_BatchTest500LinesUnpaced)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
