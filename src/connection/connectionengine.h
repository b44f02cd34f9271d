#pragma once

#include "connection/engine.h"
#include "connection/engineports.h"
#include "core/timer.h"

#include <QString>
#include <memory>

namespace qv {

class ConnectProcedure;
class DialMonitor;
class DisconnectProcedure;
class TrafficDisplay;
class LineChange;
class StatusReports;
class ConnectedNotice;

// Who runs a connect or a disconnect: the user (button, menu, Enter key,
// redial) or a line change, which cleans the browser itself and leaves the
// automatic change timer alone.
enum class Caller { User, LineChange };

// The connection engine: a state machine made of the main window's timers.
// The entry points carry the window's names; each twin is one body with the
// caller as a parameter.
class ConnectionEngine : public Engine {
public:
    explicit ConnectionEngine(EnginePorts ports);
    ~ConnectionEngine() override;
    ConnectionEngine(const ConnectionEngine&) = delete;
    ConnectionEngine& operator=(const ConnectionEngine&) = delete;

    EnginePorts& ports() { return p_; }

    // Connect: the button, the line menu, the Enter key, a redial.
    void btn_connClick();
    void btn_conn2Click();
    void connect(Caller caller);
    void dropconnection();
    void rb_pptpClick();
    void rb_lp2pClick();

    // Disconnect.
    void btn_disconnClick() override;
    void btn_disconn2Click();
    void disconnect(Caller caller);
    void hangUpRemaining() override;

    // Timer handlers.
    void dialupstatusTimer();
    void dialupcheckTimer();
    void autodialstatusTimer();
    void rast12Timer();
    void Timer2Timer();
    void statuscheck1Timer();
    void statuscheck2Timer();
    void statuscheckTimer();
    void vercheckTimer();
    void autochangelineTimer();
    void onechangetimeTimer();
    // The hidden menu item the hot key clicks.
    void onechangelineClick();
    void HotKeyDown() { onechangelineClick(); }

    // Sign-in announced a newer version: two balloons follow.
    void startvercheck();

    // The controls a connect locks and every teardown unlocks.
    void lockcontrols();
    void unlockcontrols(bool withEncryptionBox);
    // Status label text in red.
    void redstatus(const QString& text);
    // The text of the interface language.
    QString tr(const char* simplified, const char* english) const;
    // Tells the windows the models changed.
    void touch();

    Timer Timer2;
    Timer dialupstatus;
    Timer dialupcheck;
    Timer autodialstatus;
    Timer rast12;
    Timer statuscheck;
    Timer statuscheck1;
    Timer statuscheck2;
    Timer autochangeline;
    Timer onechangetime;
    Timer vercheck;

    DialMonitor& monitor() { return *monitor_; }
    LineChange& linechange() { return *linechange_; }

private:
    EnginePorts p_;
    std::unique_ptr<ConnectProcedure> connect_;
    std::unique_ptr<DialMonitor> monitor_;
    std::unique_ptr<DisconnectProcedure> disconnect_;
    std::unique_ptr<TrafficDisplay> traffic_;
    std::unique_ptr<LineChange> linechange_;
    std::unique_ptr<StatusReports> reports_;
    std::unique_ptr<ConnectedNotice> notice_;
};

} // namespace qv
