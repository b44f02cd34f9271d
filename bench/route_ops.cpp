// Route operations: the route plans' list steps through the netlink back
// end beside the same changes made with one `ip route` command each, in the
// same private network namespace, in the same run; and the route side of a
// whole connect and disconnect. The program makes its own network and mount
// namespace first, so the machine's own tables are never touched.
//
//   bench_route_ops [--rounds N] [--files-on-tmpfs]
//
// The resolver file and the DNS record are written durably (fsync) at
// link-up and link-down; --files-on-tmpfs keeps them on a tmpfs, where that
// costs nothing, to show how much of a cycle the disk takes.
#include "core/sharedstate.h"
#include "routing/dnsswitch.h"
#include "routing/fixedlinkaddress.h"
#include "routing/netlinkiphelper.h"
#include "routing/resolvconfinterfacedns.h"
#include "routing/routeplans.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace qv;

namespace {

// One `ip` command, as a shell script would run it; false when it failed.
bool ip(const QString& arguments) {
    std::vector<QByteArray> words{"ip"};
    for (const QString& word : arguments.split(u' ', Qt::SkipEmptyParts))
        words.push_back(word.toLatin1());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ip", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

double timedMs(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

QStringList mainRoutes() {
    QStringList lines;
    NetlinkIpHelper reader;
    if (!reader.load())
        return lines;
    for (const IpForwardRow& row : reader.forwardTable().rows)
        lines << QString::number(row.destination, 16);
    return lines;
}

// One step measured both ways: `ours` and `theirs` make the change, `undo`
// and `undoTheirs` take it back (not timed).
struct Step {
    const char* name;
    std::function<void()> ours;
    std::function<void()> undo;
    QStringList theirs;
    QStringList undoTheirs;
    std::vector<double> oursMs;
    std::vector<double> theirsMs;
};

bool runAll(const QStringList& commands) {
    bool ok = true;
    for (const QString& command : commands)
        ok = ip(command) && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        std::perror("route ops: unshare (needs root)");
        return 2;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::perror("route ops: private mounts");
        return 2;
    }
    QCoreApplication app(argc, argv);
    int rounds = 100;
    bool tmpfs = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QStringLiteral("--files-on-tmpfs"))
            tmpfs = true;
    }

    // A machine as the client finds it: one wired interface, its gateway in
    // the ARP cache, a default route through it.
    for (const char* command : {
             "link set lo up",
             "link add v0 type veth peer name v1",
             "addr add 192.168.5.2/24 dev v0",
             "link set v0 up",
             "link set v1 up",
             "route add default via 192.168.5.1 dev v0",
             "neigh replace 192.168.5.1 lladdr 00:1a:2b:3c:4d:5e dev v0 nud permanent",
         }) {
        if (!ip(QString::fromLatin1(command))) {
            std::fprintf(stderr, "route ops: ip %s failed\n", command);
            return 2;
        }
    }

    // A tmpfs over /tmp is seen by this process alone (its mounts are private).
    if (tmpfs && mount("tmpfs", "/tmp", "tmpfs", 0, nullptr) != 0) {
        std::perror("route ops: tmpfs");
        return 2;
    }
    QTemporaryDir scratch;
    const QString resolvConf = scratch.path() + "/resolv.conf";
    {
        QFile file(resolvConf);
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        file.write("nameserver 192.168.5.53\nnameserver 192.168.5.54\n");
    }
    ResolvConfInterfaceDns dns(resolvConf, scratch.path() + "/state/interface-dns.json");
    NetlinkIpHelper helper;
    helper.setDnsSource(&dns);
    test::FixedLinkAddress link;
    SharedState state;
    DnsSwitch dnsSwitch(state, helper, dns, link);
    RoutePlans plans(state, helper, dnsSwitch);
    if (!dnsSwitch.getlocaldns()) {
        std::fprintf(stderr, "route ops: the routing table cannot be read\n");
        return 2;
    }
    state.dnsstate = "1";
    plans.routetypeChange();

    state.bypassip = "203.0.113.7";
    (void)plans.makerouterlist2();
    (void)plans.makerouterlistdef();
    plans.makerouterlistdns();
    plans.makerouterlistip(QStringLiteral("198.51.100.20"));
    const QStringList before = mainRoutes();

    std::vector<Step> steps;
    steps.push_back({"bypass route add (addrouterlist2)",
                     [&] { plans.addrouterlist2(); },
                     [&] { plans.delrouterlist2(); },
                     {"route add 203.0.113.7/32 via 192.168.5.1 dev v0 proto static"},
                     {"route del 203.0.113.7/32"},
                     {},
                     {}});
    steps.push_back({"bypass route delete (delrouterlist2)",
                     [&] { plans.delrouterlist2(); },
                     [&] { plans.addrouterlist2(); },
                     {"route del 203.0.113.7/32"},
                     {"route add 203.0.113.7/32 via 192.168.5.1 dev v0 proto static"},
                     {},
                     {}});
    steps.push_back({"DNS routes add (addrouterlistdns)",
                     [&] { plans.addrouterlistdns(); },
                     [&] { plans.delrouterlistdns(); },
                     {"route add 192.168.5.53/32 via 192.168.5.1 dev v0 proto static",
                      "route add 192.168.5.54/32 via 192.168.5.1 dev v0 proto static"},
                     {"route del 192.168.5.53/32", "route del 192.168.5.54/32"},
                     {},
                     {}});
    steps.push_back({"DNS routes delete (delrouterlistdns)",
                     [&] { plans.delrouterlistdns(); },
                     [&] { plans.addrouterlistdns(); },
                     {"route del 192.168.5.53/32", "route del 192.168.5.54/32"},
                     {"route add 192.168.5.53/32 via 192.168.5.1 dev v0 proto static",
                      "route add 192.168.5.54/32 via 192.168.5.1 dev v0 proto static"},
                     {},
                     {}});
    steps.push_back({"server route add (addrouterlistip)",
                     [&] { plans.addrouterlistip(); },
                     [&] { plans.delrouterlistip(); },
                     {"route add 198.51.100.20/32 via 192.168.5.1 dev v0 proto static"},
                     {"route del 198.51.100.20/32"},
                     {},
                     {}});
    steps.push_back({"server route delete (delrouterlistip)",
                     [&] { plans.delrouterlistip(); },
                     [&] { plans.addrouterlistip(); },
                     {"route del 198.51.100.20/32"},
                     {"route add 198.51.100.20/32 via 192.168.5.1 dev v0 proto static"},
                     {},
                     {}});
    // The lockout takes the default route out; its end (a connect with the
    // lockout off) puts it back exactly.
    steps.push_back({"lockout (delrouterlistdef)",
                     [&] {
                         plans.delrouterlistdef();
                         state.defroutedeleted = true;
                     },
                     [&] {
                         state.stoplocalstate = "1";
                         plans.connectroutes(QStringLiteral("198.51.100.20"));
                     },
                     {"route del default"},
                     {"route add default via 192.168.5.1 dev v0"},
                     {},
                     {}});
    steps.push_back({"lockout undo (connectroutes, lockout off)",
                     [&] {
                         state.stoplocalstate = "1";
                         plans.connectroutes(QStringLiteral("198.51.100.20"));
                     },
                     [&] {
                         plans.delrouterlistdef();
                         state.defroutedeleted = true;
                     },
                     {"route add default via 192.168.5.1 dev v0"},
                     {"route del default"},
                     {},
                     {}});

    state.bypassrouteadded = true; // the bypass route is not the connect's business here
    bool commandsOk = true;
    for (Step& step : steps) {
        // The undo steps start from the change made.
        const bool startsUndone =
            QByteArray(step.name).contains("delete") || QByteArray(step.name).contains("undo");
        for (int r = 0; r < rounds; ++r) {
            if (startsUndone)
                step.undo();
            step.oursMs.push_back(timedMs(step.ours));
            if (!startsUndone)
                step.undo();
            if (startsUndone)
                commandsOk = runAll(step.undoTheirs) && commandsOk;
            QElapsedTimer clock;
            clock.start();
            commandsOk = runAll(step.theirs) && commandsOk;
            step.theirsMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (!startsUndone)
                commandsOk = runAll(step.undoTheirs) && commandsOk;
        }
    }
    const bool tableBack = mainRoutes() == before;

    // The route side of a whole connect and disconnect with the lockout on
    // and a DNS choice: before dialling, at link-up, after link-down, and the
    // exit that ends the lockout. The link's interface is made and removed
    // between the steps, untimed, as pppd would.
    std::vector<double> cycleMs;
    // Where a cycle's time goes.
    std::vector<double> connectMs, linkupMs, linkdownMs, exitMs;
    state.bypassrouteadded = false;
    state.selectdnsvalue = "8.8.8.8,8.8.4.4";
    for (int r = 0; r < std::max(10, rounds / 5); ++r) {
        state.stoplocalstate = "2";
        connectMs.push_back(timedMs([&] { plans.connectroutes(QStringLiteral("198.51.100.20")); }));
        ip("tuntap add dev ppp0 mode tun");
        ip("addr add 10.8.0.12 peer 10.8.0.1 dev ppp0");
        ip("link set ppp0 up");
        link.address = "10.8.0.12";
        linkupMs.push_back(timedMs([&] { plans.linkuproutes(); }));
        ip("link del ppp0");
        linkdownMs.push_back(timedMs([&] { plans.linkdownroutes(); }));
        exitMs.push_back(timedMs([&] { (void)plans.exitroutes(); }));
        state.bypassrouteadded = false;
        cycleMs.push_back(connectMs.back() + linkupMs.back() + linkdownMs.back() + exitMs.back());
    }
    const bool cycleTableBack = mainRoutes() == before;

    bool pass = commandsOk && tableBack && cycleTableBack;
    std::printf("route ops: %d rounds each, medians in ms, netlink back end beside one `ip route` "
                "command per route, same namespace; resolver files on %s\n",
                rounds, tmpfs ? "a tmpfs" : "the disk (/tmp)");
    std::printf("  %-44s %9s %9s %8s  %s\n", "step", "ours", "ip route", "ratio", "verdict");
    double oursTotal = 0, theirsTotal = 0;
    for (const Step& step : steps) {
        const double ours = median(step.oursMs);
        const double theirs = median(step.theirsMs);
        const double ratio = ours > 0 ? theirs / ours : 0.0;
        oursTotal += ours;
        theirsTotal += theirs;
        const bool ok = ratio >= 10.0;
        pass = pass && ok;
        std::printf("  %-44s %9.3f %9.3f %7.1fx  %s\n", step.name, ours, theirs, ratio,
                    ok ? "ok" : "MISSED");
    }
    std::printf("  %-44s %9.3f %9.3f %7.1fx\n", "all steps", oursTotal, theirsTotal,
                oursTotal > 0 ? theirsTotal / oursTotal : 0.0);
    const double cycle = median(cycleMs);
    const double cycleWorst =
        cycleMs.empty() ? 0 : *std::max_element(cycleMs.begin(), cycleMs.end());
    const bool cycleOk = cycle < 50.0;
    pass = pass && cycleOk;
    std::printf("  connect+disconnect route cycle (connectroutes, linkuproutes, linkdownroutes, "
                "exitroutes): median %.3f ms, worst %.3f ms of %zu  %s (bar < 50 ms)\n",
                cycle, cycleWorst, cycleMs.size(), cycleOk ? "ok" : "MISSED");
    std::printf("    medians: connectroutes %.3f ms, linkuproutes %.3f ms, linkdownroutes %.3f ms, "
                "exitroutes %.3f ms\n",
                median(connectMs), median(linkupMs), median(linkdownMs), median(exitMs));
    if (!commandsOk)
        std::printf("  an ip command failed: the comparison is not sound\n");
    if (!tableBack || !cycleTableBack)
        std::printf("  the routing table did not come back as it was\n");
    std::printf("route ops: %s (bar: ours >= 10x faster at every step; cycle < 50 ms)\n",
                pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
