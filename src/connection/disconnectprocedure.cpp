/*
 * Carries out a disconnect. When the server tracks the link, it first posts the end-of-link
 * report; it then returns the window to idle, stops the link's timers, resets the statistics,
 * hangs up and undoes the routes.
 */
#include "connection/disconnectprocedure.h"

#include "catalogue/catalogue.h"
#include "connection/connectionengine.h"
#include "connection/dialer.h"
#include "connection/linkreport.h"
#include "core/clock.h"
#include "core/guarded.h"
#include "core/mainwindowmodel.h"
#include "core/scheduler.h"
#include "core/sharedstate.h"
#include "core/tray.h"
#include "routing/routeplans.h"
#include "service/postform.h"
#include "service/statusreport.h"

namespace qv {

void DisconnectProcedure::reportend() {
    auto& p = e_.ports();
    auto& state = p.state;
    p.dialer.currentStatus(state.rasconnhandle);
    p.dialer.setStatisticsHandle(state.rasconnhandle);
    // The report is sent only while the handle still reads connected; a link that has already
    // dropped gets none.
    if (p.dialer.stateCode() != Dialer::Connected)
        return;
    const StatusReport report = linkreport(p);
    (void)postform(
        p.http,
        serverurl(state.serverhost, QStringLiteral("/sysadmin/useradmin/stopcheckqvrn73.php")),
        report.stopform(), 2000);
    // Gives pending events a turn after the post.
    p.scheduler.processEvents();
}

void DisconnectProcedure::run(Caller caller) {
    auto& p = e_.ports();
    auto& state = p.state;
    auto& model = p.model;
    model.statuslabel.text = e_.tr("正在断开", "disconnecting....");
    e_.touch();
    // Skipped with directauth, since the server then does not track the link; guarded keeps a
    // failing report from halting the disconnect.
    if (!state.directauth)
        guarded([&] { reportend(); });

    e_.rast12.setEnabled(false);
    e_.statuscheck.setEnabled(false);
    state.vpnconnected = false;
    e_.unlockcontrols(true);
    model.StatusBar1[0] = e_.tr("连接已断开", "Disconnected");
    model.statuslabel.text = e_.tr("连接已经断开", "Disconected");
    p.catalogue.linelabel.colour = LabelState{}.colour;
    model.datalabel.colour = LabelState{}.colour;
    p.tray.setAnimated(false);

    guarded([&] { p.dialer.resetStatistics(); });
    e_.dialupcheck.setEnabled(false);
    e_.autodialstatus.setEnabled(false);
    e_.dropconnection();
    // Only the user's disconnect stops the automatic line change; a disconnect made by the change
    // itself leaves it running.
    if (caller == Caller::User)
        e_.autochangeline.setEnabled(false);
    guarded([&] { p.routes.linkdownroutes(); });
}

} // namespace qv
