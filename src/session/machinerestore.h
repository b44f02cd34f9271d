#pragma once

#include <QStringList>

namespace qv {

class Config;
class RoutePlans;
struct PppdSettings;

// Puts the machine back as it was before a run of the client that died
// (a crash, a kill -9, a power cut): hangs up the links it left, takes away
// the server host routes it added, gives back the default routes its
// lockout took and the host routes it added, and writes the machine's own
// DNS servers back, each from the records written before the change. Every
// step is harmless when there is nothing to undo or it was undone already.
class MachineRestore {
public:
    struct Outcome {
        int linksHungUp = 0;
        bool routesRestored = true;
        bool dnsRestored = true;
        bool ok() const { return routesRestored && dnsRestored; }
        // What could not be undone, one line each, for a person to read.
        QStringList problems() const;
    };

    // At the client's start, before anything reads the routing table: the
    // links and the routes, through the parts the client goes on using.
    // (The DNS records are undone where the DNS back end is made.)
    static Outcome atStart(const PppdSettings& dialer, RoutePlans& routes);

    // The whole undo with back ends of its own, for `qorvane --restore`.
    static Outcome standalone(const Config& config);
};

} // namespace qv
