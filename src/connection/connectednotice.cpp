/*
 * On each Timer2 tick it checks the dialer's status and does nothing until the dialer reports
 * Connected/Online. Then it shows the success status, minimises to the tray when that setting is
 * "2", and shows a ten-second balloon with the user name and login reply. Finally it stops Timer2
 * and ends any batch latency test.
 */
#include "connection/connectednotice.h"

#include "catalogue/latencytest.h"
#include "connection/connectionengine.h"
#include "connection/dialer.h"
#include "core/language.h"
#include "core/mainwindowmodel.h"
#include "core/sharedstate.h"
#include "core/tray.h"

namespace qv {

void ConnectedNotice::Timer2Timer() {
    auto& p = e_.ports();
    auto& state = p.state;
    const QString status = p.dialer.statusText();
    const QString notice =
        e_.tr("用户名:", "UserName:") + state.loginuser + QLatin1Char('\n') +
        (state.langtype == Language::Traditional ? Language::totraditional(state.loginreply)
                                                 : state.loginreply);
    if (status != QLatin1String("Connected/Online"))
        return;
    e_.redstatus(e_.tr("连接成功", "Connected"));
    p.model.StatusBar1[0] = e_.tr("服务器连接成功", "Connected");
    if (state.taskminstate == QLatin1String("2"))
        p.tray.minimiseToTray();
    const QString caption = p.model.captions.value(QStringLiteral("window"));
    p.tray.setHint(caption);
    p.tray.showBalloon(caption, notice, Tray::Icon::Information, 10000);
    e_.Timer2.setEnabled(false);
    p.latency.endbatchtest();
}

} // namespace qv
