/*
 * Owns the main window's timers and the helper objects that each carry out one part of the
 * connection work through a reference back to the engine. Each timer is built on the shared
 * scheduler with its interval in milliseconds and given a handler that calls the engine method of
 * the same name. Most of those methods delegate to a helper and then call touch, so the main,
 * catalogue and latency views redraw. Button entry points map to connect or disconnect with a
 * Caller. The engine also holds the shared control locking, the red status text and the language
 * choice.
 */
#include "connection/connectionengine.h"

#include "catalogue/catalogue.h"
#include "catalogue/latencytest.h"
#include "connection/connectednotice.h"
#include "connection/connectprocedure.h"
#include "connection/dialmonitor.h"
#include "connection/disconnectprocedure.h"
#include "connection/linechange.h"
#include "connection/statusreports.h"
#include "connection/trafficdisplay.h"
#include "core/language.h"
#include "core/mainwindowmodel.h"
#include "core/sharedstate.h"

namespace qv {

namespace {
// The colour redstatus writes into the status label.
constexpr std::uint32_t red = 0xffff0000;
}

// The timers are declared before p_, so they read ports.scheduler from the parameter before ports
// is moved into p_; reordering the members would make them read a moved-from object.
ConnectionEngine::ConnectionEngine(EnginePorts ports)
    : Timer2(ports.scheduler, QStringLiteral("Timer2"), 1000),
      dialupstatus(ports.scheduler, QStringLiteral("dialupstatus"), 1000),
      dialupcheck(ports.scheduler, QStringLiteral("dialupcheck"), 14000),
      autodialstatus(ports.scheduler, QStringLiteral("autodialstatus"), 20000),
      rast12(ports.scheduler, QStringLiteral("rast12"), 4000),
      statuscheck(ports.scheduler, QStringLiteral("statuscheck"), 218000),
      statuscheck1(ports.scheduler, QStringLiteral("statuscheck1"), 4000),
      statuscheck2(ports.scheduler, QStringLiteral("statuscheck2"), 16000),
      autochangeline(ports.scheduler, QStringLiteral("autochangeline"), 30000),
      onechangetime(ports.scheduler, QStringLiteral("onechangetime"), 15000),
      vercheck(ports.scheduler, QStringLiteral("vercheck"), 15000), p_(std::move(ports)),
      connect_(std::make_unique<ConnectProcedure>(*this)),
      monitor_(std::make_unique<DialMonitor>(*this)),
      disconnect_(std::make_unique<DisconnectProcedure>(*this)),
      traffic_(std::make_unique<TrafficDisplay>(*this)),
      linechange_(std::make_unique<LineChange>(*this)),
      reports_(std::make_unique<StatusReports>(*this)),
      notice_(std::make_unique<ConnectedNotice>(*this)) {
    // Handlers are set only once every member exists, since each lambda calls back into this
    // engine.
    Timer2.setHandler([this] { Timer2Timer(); });
    dialupstatus.setHandler([this] { dialupstatusTimer(); });
    dialupcheck.setHandler([this] { dialupcheckTimer(); });
    autodialstatus.setHandler([this] { autodialstatusTimer(); });
    rast12.setHandler([this] { rast12Timer(); });
    statuscheck.setHandler([this] { statuscheckTimer(); });
    statuscheck1.setHandler([this] { statuscheck1Timer(); });
    statuscheck2.setHandler([this] { statuscheck2Timer(); });
    autochangeline.setHandler([this] { autochangelineTimer(); });
    onechangetime.setHandler([this] { onechangetimeTimer(); });
    vercheck.setHandler([this] { vercheckTimer(); });
}

// Defined here, where the helper types are complete, as the unique_ptr members need for their
// destruction.
ConnectionEngine::~ConnectionEngine() = default;

void ConnectionEngine::btn_connClick() {
    connect(Caller::User);
}

void ConnectionEngine::btn_conn2Click() {
    connect(Caller::LineChange);
}

// Both connect buttons share this body; the caller decides whether the browser is cleaned and
// whether the automatic line change timer is set.
void ConnectionEngine::connect(Caller caller) {
    connect_->run(caller);
    touch();
}

void ConnectionEngine::dropconnection() {
    // Tears down the dial handle and the phonebook entry of the last connect.
    connect_->dropconnection();
}

void ConnectionEngine::rb_pptpClick() {
    // The two protocol radio buttons are kept exclusive here, and the label follows the choice.
    p_.model.rb_pptp.checked = true;
    p_.model.rb_lp2p.checked = false;
    p_.model.protocollabel.text = tr("模式: 模式一", "Protocol: Mode one");
    touch();
}

void ConnectionEngine::rb_lp2pClick() {
    p_.model.rb_lp2p.checked = true;
    p_.model.rb_pptp.checked = false;
    p_.model.protocollabel.text = tr("模式: 模式二", "Protocol: Mode two");
    touch();
}

void ConnectionEngine::btn_disconnClick() {
    disconnect(Caller::User);
}

void ConnectionEngine::btn_disconn2Click() {
    disconnect(Caller::LineChange);
}

void ConnectionEngine::disconnect(Caller caller) {
    // touch follows the procedure so the views show the state it left.
    disconnect_->run(caller);
    touch();
}

void ConnectionEngine::hangUpRemaining() {
    // Shares its body with dropconnection; this is the name the Engine interface calls.
    connect_->dropconnection();
}

void ConnectionEngine::dialupstatusTimer() {
    monitor_->dialupstatusTimer();
    touch();
}

void ConnectionEngine::dialupcheckTimer() {
    monitor_->dialupcheckTimer();
    touch();
}

void ConnectionEngine::autodialstatusTimer() {
    monitor_->autodialstatusTimer();
    touch();
}

void ConnectionEngine::rast12Timer() {
    traffic_->rast12Timer();
    touch();
}

void ConnectionEngine::Timer2Timer() {
    notice_->Timer2Timer();
    touch();
}

void ConnectionEngine::statuscheck1Timer() {
    reports_->statuscheck1Timer();
    touch();
}

void ConnectionEngine::statuscheck2Timer() {
    reports_->statuscheck2Timer();
    touch();
}

void ConnectionEngine::statuscheckTimer() {
    reports_->statuscheckTimer();
    touch();
}

void ConnectionEngine::vercheckTimer() {
    // Unlike most handlers here, no touch follows.
    reports_->vercheckTimer();
}

void ConnectionEngine::startvercheck() {
    p_.state.vernotices = 0;
    vercheck.setEnabled(true);
}

void ConnectionEngine::autochangelineTimer() {
    linechange_->autochangelineTimer();
    touch();
}

void ConnectionEngine::onechangetimeTimer() {
    // No touch follows this handler either.
    linechange_->onechangetimeTimer();
}

void ConnectionEngine::onechangelineClick() {
    linechange_->onechangelineClick();
    touch();
}

// Disables line selection, protocol, encryption, connect and speed-test controls, leaving
// disconnect as the only enabled button.
void ConnectionEngine::lockcontrols() {
    auto& c = p_.catalogue;
    auto& m = p_.model;
    c.IPAddrTxt.enabled = false;
    c.AreaTxt2.enabled = false;
    m.routetype.enabled = false;
    m.sCheckBox1.enabled = false;
    m.btn_conn.enabled = false;
    m.rb_pptp.enabled = false;
    m.rb_lp2p.enabled = false;
    p_.latency.cesu.enabled = false;
    p_.latency.btn_speed.enabled = false;
    c.vt1enabled = false;
    c.linenametxt.enabled = false;
    c.linenamesearch.enabled = false;
    m.btn_disconn.enabled = true;
}

// The inverse of lockcontrols, except that the encryption box is re-enabled only when the caller
// asks.
void ConnectionEngine::unlockcontrols(bool withEncryptionBox) {
    auto& c = p_.catalogue;
    auto& m = p_.model;
    p_.latency.btn_speed.enabled = true;
    c.vt1enabled = true;
    c.IPAddrTxt.enabled = true;
    c.AreaTxt2.enabled = true;
    m.routetype.enabled = true;
    if (withEncryptionBox)
        m.sCheckBox1.enabled = true;
    m.btn_conn.enabled = true;
    m.rb_pptp.enabled = true;
    m.rb_lp2p.enabled = true;
    p_.latency.cesu.enabled = true;
    c.linenametxt.enabled = true;
    c.linenamesearch.enabled = true;
    m.btn_disconn.enabled = false;
}

void ConnectionEngine::redstatus(const QString& text) {
    p_.model.statuslabel.colour = red;
    p_.model.statuslabel.text = text;
}

// Both literals are read as UTF-8, and langtype picks which one is returned.
QString ConnectionEngine::tr(const char* simplified, const char* english) const {
    return Language::choose(p_.state.langtype, QString::fromUtf8(simplified),
                            QString::fromUtf8(english));
}

// All three models are notified each time, whichever one changed.
void ConnectionEngine::touch() {
    p_.model.signal.touch();
    p_.catalogue.signal.touch();
    p_.latency.signal.touch();
}

} // namespace qv
