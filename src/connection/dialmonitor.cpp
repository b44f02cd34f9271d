/*
 * Drives a started dial to its outcome and then watches the running link. The progress poll
 * (dialupstatusTimer) reads the dialler's own state, and the outcome check (dialupcheckTimer)
 * queries the handle; both hand off to linkup or to a teardown. Once the link is up,
 * autodialstatusTimer polls it until it drops and may redial. Every failure or drop ends in
 * dropconnection and the link-down routes, with the engine's timers switched off.
 */
#include "connection/dialmonitor.h"

#include "catalogue/catalogue.h"
#include "catalogue/latencytest.h"
#include "connection/connectionengine.h"
#include "connection/dialer.h"
#include "connection/dialtexts.h"
#include "core/guarded.h"
#include "core/mainwindowmodel.h"
#include "core/scheduler.h"
#include "core/sharedstate.h"
#include "core/tray.h"
#include "routing/routeplans.h"

namespace qv {

void DialMonitor::linkup(bool deleteEntry) {
    auto& p = e_.ports();
    auto& state = p.state;
    state.vpnconnected = true;
    e_.redstatus(e_.tr("连接成功", "Connected"));
    p.model.StatusBar1[0] = e_.tr("服务器连接成功", "Connected");
    p.tray.setAnimated(false);
    guarded([&] { p.routes.linkuproutes(); });
    p.latency.btn_speed.enabled = false;
    p.catalogue.vt1enabled = false;
    e_.rast12.setEnabled(true);
    p.model.btn_disconn.enabled = true;
    // With directauth the server does not track the link, so the status check stays off. Otherwise
    // it runs, and reportinterval becomes its interval only when it is a positive whole number: "
    // 60 " gives 60, while "0" or "abc" keeps the previous interval.
    if (state.directauth) {
        e_.statuscheck.setEnabled(false);
    } else {
        bool numeric = false;
        const int interval = state.reportinterval.trimmed().toInt(&numeric);
        if (numeric && interval > 0)
            e_.statuscheck.setInterval(interval);
        e_.statuscheck1.setEnabled(true);
        e_.statuscheck.setEnabled(true);
    }
    if (deleteEntry)
        (void)p.dialer.deleteEntry(state.entryname);
    // From here the drop watch polls the link.
    e_.autodialstatus.setEnabled(true);
}

void DialMonitor::immediatelinechange() {
    auto& state = e_.ports().state;
    bool numeric = false;
    const int seconds = state.acltimetext.trimmed().toInt(&numeric);
    // Acts only when the automatic change is on (aclstate "2"), at least 30 seconds are set and
    // its timer is running.
    if (state.aclstate != QLatin1String("2") || !numeric || seconds < 30 ||
        !e_.autochangeline.enabled())
        return;
    e_.autochangeline.setEnabled(false);
    e_.touch();
    e_.ports().scheduler.waitms(1000);
    // Adds ten seconds of margin, so 30 gives 40000 ms. Calling the handler at once moves to the
    // next line now, and the next change is timed from here.
    e_.autochangeline.setInterval((seconds + 10) * 1000);
    e_.autochangelineTimer();
    e_.autochangeline.setEnabled(true);
}

void DialMonitor::teardownafterror() {
    auto& p = e_.ports();
    p.state.vpnconnected = false;
    e_.rast12.setEnabled(false);
    e_.statuscheck.setEnabled(false);
    e_.unlockcontrols(true);
    p.tray.setAnimated(false);
    guarded([&] { p.dialer.resetStatistics(); });
    e_.dropconnection();
    e_.dialupcheck.setEnabled(false);
    e_.dialupstatus.setEnabled(false);
    guarded([&] { p.routes.linkdownroutes(); });
    immediatelinechange();
}

void DialMonitor::dialupstatusTimer() {
    auto& p = e_.ports();
    const int code = p.dialer.stateCode();
    // Connected means either code 8192 or the text "Connected/Online". The entry is deleted and
    // both dial timers stop.
    if (dialtexts::connected(code, p.dialer.statusText())) {
        linkup(true);
        e_.dialupcheck.setEnabled(false);
        e_.dialupstatus.setEnabled(false);
    } else if (dialtexts::dialerrorcode(code)) {
        e_.redstatus(dialtexts::dialerror(p.state.langtype, code));
        teardownafterror();
    } else {
        e_.redstatus(p.model.statuslabel.text);
    }
}

void DialMonitor::dialupcheckTimer() {
    auto& p = e_.ports();
    auto& state = p.state;
    p.dialer.currentStatus(state.rasconnhandle);
    p.dialer.setStatisticsHandle(state.rasconnhandle);
    // Only the queried state code counts here, and the entry is deleted below in either case.
    if (p.dialer.stateCode() == Dialer::Connected) {
        linkup(false);
    } else {
        state.vpnconnected = false;
        e_.redstatus(e_.tr("不能连接，请更换其它线路再试",
                           "Unable to connect, please replace the other line retry"));
        e_.unlockcontrols(false);
        e_.rast12.setEnabled(false);
        e_.statuscheck.setEnabled(false);
        p.tray.setAnimated(false);
        e_.dropconnection();
        guarded([&] { p.routes.linkdownroutes(); });
    }
    (void)p.dialer.deleteEntry(state.entryname);
    immediatelinechange();
    e_.dialupcheck.setEnabled(false);
}

void DialMonitor::autodialstatusTimer() {
    auto& p = e_.ports();
    auto& state = p.state;
    guarded([&] {
        p.dialer.currentStatus(state.rasconnhandle);
        p.dialer.setStatisticsHandle(state.rasconnhandle);
        // The link is kept only when both the code and the text say connected; anything else
        // counts as a drop.
        if (p.dialer.stateCode() == Dialer::Connected &&
            p.dialer.statusText() == QLatin1String("Connected/Online"))
            return;
        state.vpnconnected = false;
        e_.redstatus(e_.tr("已断开连接", "Disconnected"));
        p.tray.showBalloon(e_.tr("断开提示", "Status Info"),
                           e_.tr("已经断开连接", "vpn is disconnected"), Tray::Icon::Information,
                           10000);
        e_.rast12.setEnabled(false);
        e_.statuscheck.setEnabled(false);
        e_.unlockcontrols(true);
        e_.dropconnection();
        e_.dialupcheck.setEnabled(false);
        guarded([&] { p.routes.linkdownroutes(); });
        e_.touch();
        // With redial set ("2"), the dial starts again and the count rises. redialtimetext, in
        // seconds, becomes the poll interval: "20" gives 20000 ms.
        if (state.redialstate == QLatin1String("2")) {
            guarded([&] {
                e_.btn_connClick();
                ++state.redialcount;
            });
            bool numeric = false;
            const int seconds = state.redialtimetext.trimmed().toInt(&numeric);
            if (numeric)
                e_.autodialstatus.setInterval(seconds * 1000);
        }
        // The watch stops after 1000 redials.
        if (state.redialcount >= 1000)
            e_.autodialstatus.setEnabled(false);
    });
}

} // namespace qv
