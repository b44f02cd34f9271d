/*
 * Refreshes the dialer's byte counts and shows traffic and online time in red on the status bar
 * and labels while the link is connected.
 */
#include "connection/trafficdisplay.h"

#include "catalogue/catalogue.h"
#include "connection/connectionengine.h"
#include "connection/dialer.h"
#include "connection/dialtexts.h"
#include "core/clock.h"
#include "core/mainwindowmodel.h"
#include "core/sharedstate.h"

namespace qv {

void TrafficDisplay::rast12Timer() {
    auto& p = e_.ports();
    auto& state = p.state;
    p.dialer.setStatisticsHandle(state.rasconnhandle);
    // No new status query: the state is the one the dial or the last query left.
    if (!dialtexts::connected(p.dialer.stateCode(), p.dialer.statusText()))
        return;
    p.dialer.refreshStatistics();
    // Online time is the milliseconds from connstarttime to the clock's now. Each call reads the
    // clock again, so the status bar and the label may differ by the time between the two calls.
    auto text = [&] {
        return dialtexts::traffic(state.langtype, p.dialer.bytesSent(), p.dialer.bytesReceived(),
                                  state.connstarttime.msecsTo(p.clock.now()));
    };
    // Opaque red in the ARGB form LabelState uses.
    constexpr std::uint32_t red = 0xffff0000;
    p.model.StatusBar1[1] = text();
    p.model.datalabel.colour = red;
    p.model.datalabel.text = text();
    p.model.statuslabel.colour = red;
    p.catalogue.linelabel.colour = red;
}

} // namespace qv
