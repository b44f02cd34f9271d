// Probe accuracy: our probers' round-trip times beside fping's for the same
// addresses, echo for echo, interleaved so all see the same path and load:
// liboping (times stamped in user space) and our own kernel-stamped prober,
// on a raw socket and on a ping socket (the ordinary user's; shown as
// "refused" where net.ipv4.ping_group_range leaves this process out). Prints
// the medians per address and exits 1 when the judged prober (liboping
// unless --judge kernel or --judge ping) is off by more than 1% (or 0.2 ms,
// whichever is larger) or failed where fping got a reply.
//
//   bench_probe_accuracy [--count N] [--judge oping|kernel|ping] ADDRESS...
#include "catalogue/kernelstampprober.h"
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
    std::vector<double> oping;  // ms, as measured
    std::vector<double> kernel; // ms, as measured
    std::vector<double> ping;   // ms, as measured
    std::vector<double> fping;  // ms
    int opingFailedWhereFpingReplied = 0;
    int kernelFailedWhereFpingReplied = 0;
    int pingFailedWhereFpingReplied = 0;
    int fpingFailed = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int count = 50;
    QString judge = QStringLiteral("oping");
    while (args.size() >= 2 && args[0].startsWith(QStringLiteral("--"))) {
        if (args[0] == QStringLiteral("--count"))
            count = args[1].toInt();
        else if (args[0] == QStringLiteral("--judge"))
            judge = args[1];
        args = args.mid(2);
    }
    if (args.isEmpty() || count <= 0) {
        std::fprintf(stderr, "usage: bench_probe_accuracy [--count N] ADDRESS...\n");
        return 2;
    }

    OpingProber oping;
    KernelStampProber kernel;
    KernelStampProber ping(KernelStampProber::Socket::Ping);
    const bool pingAllowed = KernelStampProber::canOpen(KernelStampProber::Socket::Ping);
    // The batch test's echo, with a time-out fping is also given: one
    // second keeps the dead line's rounds short and is over twice the
    // longest delay measured.
    EchoRequest request{56, 64, 1000};
    std::vector<Samples> all;
    all.reserve(std::size_t(args.size()));
    for (const QString& address : args)
        all.push_back(Samples{address, {}, {}, {}, {}, 0, 0, 0, 0});

    // One thread per address, so the dead line's time-outs do not hold up
    // the others; the four take turns on each address, each going first in
    // turn, so none always sees a warmer path.
    std::vector<std::thread> threads;
    for (Samples& s : all) {
        threads.emplace_back([&, count] {
            for (int round = 0; round < count; ++round) {
                std::optional<double> theirs;
                EchoResult o, k, p;
                for (int turn = 0; turn < 4; ++turn) {
                    switch ((round + turn) % 4) {
                    case 0:
                        o = oping.echo(s.address, request);
                        break;
                    case 1:
                        k = kernel.echo(s.address, request);
                        break;
                    case 2:
                        if (pingAllowed)
                            p = ping.echo(s.address, request);
                        break;
                    default:
                        theirs = fpingEcho(s.address, request.timeoutMs);
                    }
                }
                if (o.outcome == EchoResult::Outcome::Reply)
                    s.oping.push_back(double(o.rttUs) / 1000.0);
                if (k.outcome == EchoResult::Outcome::Reply)
                    s.kernel.push_back(double(k.rttUs) / 1000.0);
                if (p.outcome == EchoResult::Outcome::Reply)
                    s.ping.push_back(double(p.rttUs) / 1000.0);
                if (theirs)
                    s.fping.push_back(*theirs);
                else
                    ++s.fpingFailed;
                if (theirs && o.outcome != EchoResult::Outcome::Reply)
                    ++s.opingFailedWhereFpingReplied;
                if (theirs && k.outcome != EchoResult::Outcome::Reply)
                    ++s.kernelFailedWhereFpingReplied;
                if (theirs && pingAllowed && p.outcome != EchoResult::Outcome::Reply)
                    ++s.pingFailedWhereFpingReplied;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    bool pass = true;
    bool opingPass = true;
    bool pingPass = pingAllowed;
    std::printf("probe accuracy: %d echoes per address; medians in ms; kernel = our prober with "
                "kernel receive times on a raw socket, oping = liboping, ping = ours on a ping "
                "socket\n",
                count);
    // The ping-socket columns come last, so readers of the earlier ones
    // find them where they were.
    std::printf("  %-12s %8s %8s %8s %8s %7s %6s %6s  %-9s %-9s %8s %7s  %s\n", "address", "fping",
                "kernel", "diff", "oping", "diff", "allow", "lost", "kernel", "oping", "ping",
                "diff", "ping");
    for (const Samples& s : all) {
        const double theirs = median(s.fping);
        const double k = median(s.kernel);
        const double o = median(s.oping);
        const double p = median(s.ping);
        const double allowed = std::max(theirs * 0.01, 0.2);
        bool kOk = s.kernelFailedWhereFpingReplied == 0;
        bool oOk = s.opingFailedWhereFpingReplied == 0;
        bool pOk = pingAllowed && s.pingFailedWhereFpingReplied == 0;
        if (!s.fping.empty()) {
            kOk = kOk && !s.kernel.empty() && std::abs(k - theirs) <= allowed;
            oOk = oOk && !s.oping.empty() && std::abs(o - theirs) <= allowed;
            pOk = pOk && !s.ping.empty() && std::abs(p - theirs) <= allowed;
        }
        pass = pass && kOk;
        opingPass = opingPass && oOk;
        pingPass = pingPass && pOk;
        const char* none =
            s.kernel.empty() && s.oping.empty() && s.ping.empty() ? "unreached" : "ours only";
        std::printf("  %-12s %8.3f %8.3f %+8.3f %8.3f %+7.3f %6.3f %6d  %-9s %-9s %8.3f %+7.3f  "
                    "%s\n",
                    qPrintable(s.address), theirs, k, k - theirs, o, o - theirs, allowed,
                    s.fpingFailed, s.fping.empty() ? none : (kOk ? "ok" : "MISSED"),
                    s.fping.empty() ? none : (oOk ? "ok" : "MISSED"), p, p - theirs,
                    !pingAllowed      ? "refused"
                    : s.fping.empty() ? none
                                      : (pOk ? "ok" : "MISSED"));
    }
    std::printf("probe accuracy: kernel-stamped %s, liboping %s, ping sockets %s (bar: |median "
                "diff| <= max(1%%, 0.2 ms); no failure where fping replied); judged: %s\n",
                pass ? "PASS" : "FAIL", opingPass ? "PASS" : "FAIL",
                !pingAllowed ? "REFUSED" : (pingPass ? "PASS" : "FAIL"), qPrintable(judge));
    pass = judge == QStringLiteral("kernel") ? pass
           : judge == QStringLiteral("ping") ? pingPass
                                             : opingPass;
    return pass ? 0 : 1;
}
