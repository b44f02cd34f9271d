/*
 * Posts a report on the running link, for three timers that share one routine. report refreshes
 * the dial status, posts the link report form with a 2000 ms limit and reads the answer. Any
 * answer other than None disconnects, marks the label and shows the answer's message. statuscheck1
 * hands over to statuscheck2 after its first success, statuscheck2 disables itself after its own,
 * and statuscheckTimer keeps reporting. vercheckTimer shows the update balloon at most twice, then
 * stops.
 */
#include "connection/statusreports.h"

#include "connection/connectionengine.h"
#include "connection/dialer.h"
#include "connection/dialtexts.h"
#include "connection/linkreport.h"
#include "core/clock.h"
#include "core/language.h"
#include "core/mainwindowmodel.h"
#include "core/messageboxes.h"
#include "core/scheduler.h"
#include "core/sharedstate.h"
#include "core/tray.h"
#include "service/postform.h"
#include "service/statusreport.h"

namespace qv {

bool StatusReports::report() {
    auto& p = e_.ports();
    auto& state = p.state;
    p.dialer.currentStatus(state.rasconnhandle);
    p.dialer.setStatisticsHandle(state.rasconnhandle);
    // When not connected nothing is posted, yet true is returned, so the one-shot timers still
    // switch off.
    if (!dialtexts::connected(p.dialer.stateCode(), p.dialer.statusText()))
        return true;
    const StatusReport report = linkreport(p);
    const HttpReply reply = postform(
        p.http,
        serverurl(state.serverhost, QStringLiteral("/sysadmin/useradmin/statuscheckqvrn73.php")),
        report.form(), 2000);
    p.scheduler.processEvents();
    if (!reply.ok)
        return false;
    const ReportAnswer answer = reportanswer(reply.text, p.agreed);
    if (answer != ReportAnswer::None) {
        e_.btn_disconnClick();
        p.model.statuslabel.text = e_.tr("已经断开", "Disconnected");
        e_.touch();
        p.boxes.show(reportmessage(answer, state.langtype), Language::apptitle(state.langtype),
                     MessageBoxes::Icon::None, MessageBoxes::Buttons::Ok);
    }
    return true;
}

// A failed post leaves statuscheck1 enabled so that it fires again; only success moves on to
// statuscheck2.
void StatusReports::statuscheck1Timer() {
    if (!report())
        return;
    e_.statuscheck1.setEnabled(false);
    e_.statuscheck2.setEnabled(true);
}

void StatusReports::statuscheck2Timer() {
    if (report())
        e_.statuscheck2.setEnabled(false);
}

void StatusReports::statuscheckTimer() {
    (void)report();
}

void StatusReports::vercheckTimer() {
    auto& p = e_.ports();
    auto& state = p.state;
    // vernotices rises on every call, whatever the version. Calls at counts 0 and 1 may show the
    // balloon, and the call at count 2 disables the timer.
    if (state.vernotices > 1) {
        e_.vercheck.setEnabled(false);
        return;
    }
    // The balloon appears only when the recorded server version is exactly "7.4".
    if (state.serverversion == QLatin1String("7.4"))
        p.tray.showBalloon(e_.tr("更新提示", "Update Info"),
                           e_.tr("已经有更新版本，强烈建议您下载最新版本",
                                 "There have been updated version, the old version may not be "
                                 "available, we strongly recommend that you download the latest "
                                 "version"),
                           Tray::Icon::Information, 10000);
    ++state.vernotices;
}

} // namespace qv
