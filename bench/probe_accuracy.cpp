// Probe accuracy: our prober's round-trip times beside fping's for the same
// addresses, echo for echo, interleaved so both see the same path and load.
// Prints the medians per address and exits 1 when ours is off by more than
// 1% (or 0.2 ms, whichever is larger) or failed where fping got a reply.
//
//   bench_probe_accuracy [--count N] ADDRESS...
#include "catalogue/opingprober.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

using namespace qv;

namespace {

// One echo by fping (56 bytes of data, as ours); nothing when it had no reply.
std::optional<double> fpingEcho(const QString& address, int timeoutMs) {
    QProcess fping;
    fping.start(QStringLiteral("fping"),
                {QStringLiteral("-C"), QStringLiteral("1"), QStringLiteral("-q"),
                 QStringLiteral("-b"), QStringLiteral("56"), QStringLiteral("-t"),
                 QString::number(timeoutMs), address});
    if (!fping.waitForFinished(timeoutMs + 5000))
        return std::nullopt;
    // "10.201.1.11 : 15.23" on standard error; "-" for no reply.
    static const QRegularExpression figure(QStringLiteral(":\\s*([0-9.]+)\\s*$"));
    const QString text = QString::fromLatin1(fping.readAllStandardError()).trimmed();
    const QRegularExpressionMatch match = figure.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

struct Samples {
    QString address;
    std::vector<double> ours;  // ms, as measured
    std::vector<double> fping; // ms
    int oursFailedWhereFpingReplied = 0;
    int fpingFailed = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int count = 50;
    if (args.size() >= 2 && args[0] == QStringLiteral("--count")) {
        count = args[1].toInt();
        args = args.mid(2);
    }
    if (args.isEmpty() || count <= 0) {
        std::fprintf(stderr, "usage: bench_probe_accuracy [--count N] ADDRESS...\n");
        return 2;
    }

    OpingProber prober;
    // The batch test's echo, with a time-out fping is also given.
    EchoRequest request{56, 64, 2000};
    std::vector<Samples> all;
    all.reserve(std::size_t(args.size()));
    for (const QString& address : args)
        all.push_back(Samples{address, {}, {}, 0, 0});

    // One thread per address, so the dead line's time-outs do not hold up
    // the others; ours and fping still take turns on each address.
    std::vector<std::thread> threads;
    for (Samples& s : all) {
        threads.emplace_back([&prober, &request, &s, count] {
            for (int round = 0; round < count; ++round) {
                // Alternate who goes first, so neither always sees a warmer path.
                std::optional<double> theirs;
                EchoResult ours;
                if (round % 2 == 0) {
                    ours = prober.echo(s.address, request);
                    theirs = fpingEcho(s.address, request.timeoutMs);
                } else {
                    theirs = fpingEcho(s.address, request.timeoutMs);
                    ours = prober.echo(s.address, request);
                }
                const bool oursReplied = ours.outcome == EchoResult::Outcome::Reply;
                if (oursReplied)
                    s.ours.push_back(double(ours.rttUs) / 1000.0);
                if (theirs)
                    s.fping.push_back(*theirs);
                else
                    ++s.fpingFailed;
                if (theirs && !oursReplied)
                    ++s.oursFailedWhereFpingReplied;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    bool pass = true;
    std::printf(
        "probe accuracy: %d echoes per address, ours (liboping) beside fping, medians in ms\n",
        count);
    std::printf("  %-14s %9s %9s %8s %8s %7s %7s  %s\n", "address", "fping", "ours", "diff",
                "allowed", "fp-lost", "ours-x", "verdict");
    for (const Samples& s : all) {
        const double theirs = median(s.fping);
        const double ours = median(s.ours);
        const double allowed = std::max(theirs * 0.01, 0.2);
        const double diff = ours - theirs;
        bool ok = s.oursFailedWhereFpingReplied == 0;
        if (!s.fping.empty())
            ok = ok && !s.ours.empty() && std::abs(diff) <= allowed;
        pass = pass && ok;
        std::printf("  %-14s %9.3f %9.3f %+8.3f %8.3f %7d %7d  %s\n", qPrintable(s.address), theirs,
                    ours, diff, allowed, s.fpingFailed, s.oursFailedWhereFpingReplied,
                    s.fping.empty() ? (s.ours.empty() ? "ok (unreachable for both)" : "ours only")
                    : ok            ? "ok"
                                    : "MISSED");
    }
    std::printf(
        "probe accuracy: %s (bar: |median diff| <= max(1%%, 0.2 ms); no failure where fping "
        "replied)\n",
        pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
