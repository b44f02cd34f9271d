#pragma once

#include "core/timer.h"
#include "service/agreedvalues.h"

namespace qv {

struct SharedState;
struct MainWindowModel;
class Catalogue;
class SettingsProcedure;
class RoutePlans;
class DnsSwitch;
class MessageBoxes;
class MainWindowPort;
class Scheduler;
class Engine;

// The main window's life: the first-show initialisation, the close query,
// the exit sequence and the tray commands that belong to them.
class MainWindowProcedure {
public:
    struct Parts {
        SharedState& state;
        MainWindowModel& model;
        Catalogue& catalogue;
        SettingsProcedure& settings;
        RoutePlans& routes;
        DnsSwitch& dns;
        MessageBoxes& boxes;
        MainWindowPort& window;
        Engine& engine;
        Scheduler& scheduler;
        AgreedValues agreed;
    };

    explicit MainWindowProcedure(Parts parts);

    void FormShow();
    void mainshowTimer();
    // False refuses the close.
    bool FormCloseQuery();
    void FormClose();

    // Tray and menu commands.
    void N9Click(); // show the main window
    void N7Click(); // exit
    void N8Click(); // about

    Timer mainshow;

private:
    Parts p_;
};

} // namespace qv
