#pragma once

#include "host/fielddecoding.h"
#include "service/agreedvalues.h"

namespace qv {

struct SharedState;
struct MainWindowModel;
class Catalogue;
class LatencyTest;
class SettingsProcedure;
class RoutePlans;
class Dialer;
class RasParameters;
class BrowserCleaner;
class HttpTransport;
class MessageBoxes;
class Tray;
class Focus;
class Scheduler;
class Clock;
class Random;

// Everything the connection engine works with: the shared state, the
// window models it switches, and the ports it reaches the machine through.
struct EnginePorts {
    SharedState& state;
    MainWindowModel& model;
    Catalogue& catalogue;
    LatencyTest& latency;
    SettingsProcedure& settings;
    RoutePlans& routes;
    Dialer& dialer;
    RasParameters& ras;
    BrowserCleaner& cleaner;
    HttpTransport& http;
    MessageBoxes& boxes;
    Tray& tray;
    Focus& focus;
    Scheduler& scheduler;
    Clock& clock;
    Random& random;
    AgreedValues agreed;
    DecodingKeys keys;
};

} // namespace qv
