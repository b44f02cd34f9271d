/*
 * Gathers the running link's facts into a StatusReport for the status and end-of-link reports. It
 * refreshes the statistics first, so the byte counts are current.
 */
#include "connection/linkreport.h"

#include "connection/dialer.h"
#include "connection/engineports.h"
#include "core/clock.h"
#include "core/sharedstate.h"

namespace qv {

StatusReport linkreport(EnginePorts& p) {
    auto& state = p.state;
    p.dialer.refreshStatistics();
    StatusReport report;
    report.clientip = p.dialer.projection(state.rasconnhandle).value_or(QString());
    if (const auto phone = p.dialer.entryPhoneNumber(state.entryname))
        state.connserverip = *phone;
    report.serverip = state.connserverip;
    report.userpeerip = state.clientip;
    report.uniqueid = state.uniqueid;
    report.username = state.loginuser;
    report.xmitdata = p.dialer.bytesSent();
    report.recvdata = p.dialer.bytesReceived();
    // Milliseconds since the dial started.
    report.onlinetime = state.connstarttime.msecsTo(p.clock.now());
    return report;
}

} // namespace qv
