/*
 * Carries out a connect. It saves the settings, optionally clears browser data and picks the
 * server from the selected line, or a random relay for mode 2. It then sets routes, prepares L2TP
 * when needed and gets dial credentials, either from the line's mark or from a form post to the
 * server. Next it writes a phonebook entry under a fresh timestamped name and dials it. On success
 * it starts the status, notice, traffic and check timers. dropconnection clears the previous dial
 * first, and failures end through the disconnect path or dialstartfailed.
 */
#include "connection/connectprocedure.h"

#include "catalogue/catalogue.h"
#include "catalogue/focus.h"
#include "catalogue/latencytest.h"
#include "catalogue/linerecord.h"
#include "connection/connectionengine.h"
#include "connection/credentials.h"
#include "connection/dialer.h"
#include "connection/entryproperties.h"
#include "connection/linkstamps.h"
#include "connection/relaycandidates.h"
#include "core/clock.h"
#include "core/guarded.h"
#include "core/language.h"
#include "core/mainwindowmodel.h"
#include "core/messageboxes.h"
#include "core/random.h"
#include "core/scheduler.h"
#include "core/settingsprocedure.h"
#include "core/sharedstate.h"
#include "core/strings.h"
#include "core/tray.h"
#include "host/browsercleaner.h"
#include "host/rasparameters.h"
#include "routing/routeplans.h"
#include "service/md5hex.h"
#include "service/postform.h"

namespace qv {

namespace {

// value receives toInt's result even when parsing fails, so callers must check the returned flag.
bool integer(const QString& text, int& value) {
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

void ConnectProcedure::plainmessage(const QString& text) {
    auto& p = e_.ports();
    // A plain box under the application title, with no icon and only an OK button.
    p.boxes.show(text, Language::apptitle(p.state.langtype), MessageBoxes::Icon::None,
                 MessageBoxes::Buttons::Ok);
}

void ConnectProcedure::troubleshooting() {
    const QString gap = QStringLiteral("\r\n\r\n");
    // The Chinese steps are joined with blank lines below; the English text already contains those
    // separators.
    const QStringList chinese{
        QStringLiteral("无法建立连接，请您尝试以下其中一种或多种操作:"),
        QStringLiteral("1、您的电脑是第一次使用模式二登录，请您重新启动电脑即可"),
        QStringLiteral(
            "2、windows7/8/10系统，需关闭客户端，再以右键单击客户端文件选择以管理员身份运行"),
        QStringLiteral(
            "3、打开电脑控制面板-->打开管理工具--->打开服务--->把Telephony及server设为自动并启动"),
        QStringLiteral(
            "4、找到c:\\windows\\system32\\logfiles\\wmi\\RTbackup,右键调出他的属性再选择\"安全\","
            "添加SYSTEM并把它的权限中的完全控制给选上,确定后退出,重起一下即可"),
        QStringLiteral("5、把此程序加入防火墙或防病毒类软件(如360安全卫士)的信任程序中"),
        QStringLiteral("6、关闭客户端后重新打开")};
    const QString english = QStringLiteral(
        "Unable to establish a connection, please try one or more of the following "
        "operation:\r\n\r\n1、Your computer is the first use of L2TP protocol to login, please "
        "reboot your computer.\r\n\r\n2、The windows7/8/10 system, the need to close the "
        "client, then right click the client file select run as Administrator\r\n\r\n3、Open "
        "computer control panel -> open administrative tools -> Open Service -> Telephony and "
        "server is set to automatic and start\r\n\r\n4、find out "
        "c:\\windows\\system32\\logfiles\\wmi\\RTbackup,right key and add SYSTEM to full "
        "control,exit and relogin\r\n\r\n5、Add this program to a firewall or antivirus "
        "software (such as 360) in the trust program\r\n\r\n6、To reopen the client software");
    plainmessage(Language::choose(e_.ports().state.langtype, chinese.join(gap), english));
}

void ConnectProcedure::dropconnection() {
    auto& p = e_.ports();
    auto& state = p.state;
    guarded([&] {
        // The handle is reset to 0 after hanging up, so a second call does not hang it up again.
        if (state.rasconnhandle != 0) {
            p.dialer.hangUp(state.rasconnhandle, 3000);
            state.rasconnhandle = 0;
        }
    });
    guarded([&] {
        if (p.dialer.validateEntryName(state.entryname) == 0)
            return;
        // Only the first active connection is checked, and it is hung up only when it belongs to
        // this entry name.
        if (const auto active = p.dialer.firstActiveConnection();
            active && active->entryName == state.entryname)
            p.dialer.hangUp(active->handle, 3000);
        (void)p.dialer.deleteEntry(state.entryname);
        (void)p.dialer.deleteEntry(state.entryname);
    });
}

bool ConnectProcedure::choosetarget(Target& target) {
    auto& p = e_.ports();
    const QString value =
        p.state.linelist.value(p.catalogue.AreaTxt2.text, p.catalogue.IPAddrTxt.text);
    // An empty value means the selected area and line give no entry, so no target is chosen.
    if (value.isEmpty())
        return false;
    const ps line = ps::fromentry(p.catalogue.IPAddrTxt.text, value, p.keys);
    int mode = 0;
    // Both mode and l2tpstatus must parse as integers, or the whole choice fails.
    if (!integer(line.mode, mode) || !integer(line.l2tpstatus, target.l2tpstatus))
        return false;
    // Any mode other than 2, or mode 2 without a modekey, dials the line's own address and mark.
    if (mode != 2 || line.modekey.isEmpty()) {
        target.server = line.ip;
        target.mark = line.marknum;
        return true;
    }
    const QStringList candidates = relaycandidates(p.state.linelist, line.modekey, p.keys);
    if (candidates.isEmpty())
        return false;
    Fields5 drawn;
    // One relay candidate is picked at random and split on commas into server, mark and L2TP
    // status.
    strings(candidates[p.random.bounded(int(candidates.size()))])
        .split5(drawn, QStringLiteral(","));
    target.server = drawn[0];
    target.mark = drawn[1];
    // The relay's own L2TP status replaces the line's, and an unparsable one fails the choice.
    return integer(drawn[2], target.l2tpstatus);
}

bool ConnectProcedure::preparel2tp() {
    auto& p = e_.ports();
    // When the RAS parameters cannot be opened, the caller falls back to mode one, as the message
    // says.
    if (!p.ras.open()) {
        plainmessage(e_.tr("系统出错，不支持L2TP，将以模式一连接",
                           "System error, does not support L2TP, will be linked with Mode 1"));
        return false;
    }
    const auto current = p.ras.prohibitIpSec();
    // The value is written and the services restarted only when it is missing or not already 1, so
    // later connects skip the ten-second wait.
    if (!current || *current != 1) {
        (void)p.ras.setProhibitIpSec(1);
        plainmessage(e_.tr("1、此台电脑是第一次使用模式二，点击确定后将自动进行必要的参数设置，请"
                           "稍等10秒左右\r\n\r\n2、如果导致您的网络断线或无法成功连接，请重新启动电"
                           "脑再试",
                           "1、Setting L2TP parameters, please wait for 10 seconds\r\n\r\n2、If "
                           "there is a special problem, please restart your computer"));
        e_.redstatus(e_.tr("正在进行L2TP设置，请稍等10秒左右......",
                           "Setting L2TP parameters, please wait for 10 seconds..."));
        // The status is pushed to the view before the restart, so the wait message shows while it
        // runs.
        e_.touch();
        p.ras.restartrasservices();
    }
    p.ras.close();
    return true;
}

void ConnectProcedure::dialstartfailed(int code) {
    auto& p = e_.ports();
    // The status shows the numeric code and the dialer's status text; timers, controls and tray
    // animation are then reset, and the half-made dial is removed.
    e_.ports().model.statuslabel.text = e_.tr("错误代码", "Error cole:") + QString::number(code) +
                                        QLatin1Char('-') + p.dialer.statusText();
    e_.rast12.setEnabled(false);
    e_.statuscheck.setEnabled(false);
    p.state.vpnconnected = false;
    e_.unlockcontrols(true);
    p.tray.setAnimated(false);
    dropconnection();
}

void ConnectProcedure::run(Caller caller) {
    auto& p = e_.ports();
    auto& state = p.state;
    auto& model = p.model;
    auto& catalogue = p.catalogue;

    // A failed save stops the connect before anything is locked or dialed.
    if (!p.settings.save())
        return;
    // Only user connects with acldelstate "2" clean here, and a failure of either clear aborts.
    if (caller == Caller::User && state.acldelstate == QLatin1String("2")) {
        e_.redstatus(e_.tr("正在清理缓存和cookies", "cleaning IE cache and cookies"));
        if (!p.cleaner.clearcookies() || !p.cleaner.clearurlcache())
            return;
    }
    const int focused = catalogue.vt1.focusedrow();
    // Remembers the focused row's id, or 0 when no row has focus.
    state.connnode = focused >= 0 ? catalogue.vt1.rowid(focused) : 0;
    // With no line text, focus moves to the field and nothing is locked.
    if (catalogue.IPAddrTxt.text.trimmed().isEmpty()) {
        p.focus.setfocus(QStringLiteral("IPAddrTxt"));
        return;
    }

    e_.lockcontrols();
    state.vpnconnected = false;
    // Any earlier dial and entry are removed before a new entry is written.
    dropconnection();

    Target target;
    if (!choosetarget(target)) {
        e_.touch();
        plainmessage(e_.tr("发生错误，请关闭程序再重新运行",
                           "Error occurred, please close the program to run"));
        return;
    }
    const ProtocolChoice choice = chooseprotocol(target.l2tpstatus, model.rb_lp2p.checked);

    // Routes for the chosen server are set before dialing.
    guarded([&] { p.routes.connectroutes(target.server); });

    model.StatusBar1[0] = e_.tr("正在建立连接", "Connecting....");
    model.statuslabel.text = e_.tr("正在建立连接", "Connecting...");
    catalogue.linelabel.text = e_.tr("连接线路：", "Line:") + catalogue.IPAddrTxt.text;
    // The views are refreshed so "Connecting" shows before the blocking steps below.
    e_.touch();

    bool l2tp = choice.l2tp;
    // A failed preparation downgrades this dial to mode one.
    if (choice.preparation && !preparel2tp())
        l2tp = false;

    // The check code is sent in the form post below.
    state.checkcode = md5hex(state.checkkey1 + p.agreed.checkCodeDigits + state.checkkey2);
    state.connserverip = target.server;

    DialCredentials credentials;
    // A mark can give the credentials directly; otherwise the server is asked with a form post.
    if (const auto direct = credentialsformark(target.mark, state.loginuser, state.loginpass)) {
        credentials = *direct;
    } else {
        const HttpReply reply = postform(
            p.http,
            serverurl(state.serverhost, QStringLiteral("/sysadmin/useradmin/ipcheckqvrn73.php")),
            {{QStringLiteral("serverip"), target.server},
             {QStringLiteral("username"), state.loginuser},
             {QStringLiteral("Upassword"), state.loginpass},
             {QStringLiteral("checkcode"), state.checkcode}},
            4000);
        p.scheduler.processEvents();
        // A failed request passes empty text, which readpreconnect classifies.
        const PreconnectReading reading = readpreconnect(
            reply.ok ? reply.text : QString(), state.loginuser, state.loginpass, p.agreed, p.keys);
        if (reading.outcome == PreconnectReading::Outcome::NetworkFailure) {
            e_.btn_disconnClick();
            // The label is written after the disconnect call, so this text is the last one
            // written.
            model.statuslabel.text =
                e_.tr("服务器繁忙或此时网络质量差，请更换线路或稍后再试",
                      "network quality is poor, please try connecting again or try again later");
            return;
        }
        if (reading.outcome == PreconnectReading::Outcome::NoUserName) {
            // Here the message comes first and the disconnect afterwards.
            plainmessage(e_.tr("无法向服务器查询线路信息，请重新尝试连接或稍后再试.",
                               "Unable to query the server line information, please try "
                               "connecting again or try again later."));
            e_.btn_disconnClick();
            return;
        }
        credentials = reading.credentials;
    }
    // Recorded whichever path gave the credentials.
    state.directauth = credentials.directauth;

    const QDateTime at = p.clock.now();
    // Entry name and unique id come from the same instant, so each connect uses a new entry.
    state.entryname = linkstamps::entryname(at);
    state.uniqueid = linkstamps::uniqueid(at, p.random);

    const DialEntry entry = entryproperties(l2tp, model.sCheckBox1.checked, state.langtype,
                                            target.server, credentials.user, credentials.password);
    // If either write fails, the troubleshooting text is shown and the disconnect path unlocks the
    // window.
    if (p.dialer.setEntryProperties(state.entryname, entry) != 0 ||
        p.dialer.setEntryDialParams(state.entryname, credentials.user, credentials.password) != 0) {
        troubleshooting();
        e_.btn_disconnClick();
        return;
    }

    // Cleared before dialing, so a failed dial leaves no handle behind.
    state.rasconnhandle = 0;
    int code = p.dialer.getEntryDialParams(state.entryname);
    qint64 handle = 0;
    // dial runs only when reading the dial parameters returned 0; either nonzero code goes to
    // dialstartfailed.
    if (code == 0)
        code = p.dialer.dial(state.entryname, handle);
    if (code != 0) {
        dialstartfailed(code);
        return;
    }
    // Saved so dropconnection can hang this dial up later.
    state.rasconnhandle = handle;
    e_.dialupstatus.setEnabled(true);
    // Timer2 keeps polling until the dial is online, then shows the notice and stops itself.
    e_.Timer2.setEnabled(true);
    model.btn_conn.enabled = false;
    e_.rast12.setEnabled(true);
    e_.dialupcheck.setEnabled(true);
    model.datalabel.text.clear();
    state.connstarttime = p.clock.now();
    p.tray.setAnimated(true);
    if (caller == Caller::User && state.aclstate == QLatin1String("2")) {
        int seconds = 0;
        // The setting must parse and be at least 30 seconds; otherwise automatic change stays off.
        if (integer(state.acltimetext, seconds) && seconds >= 30) {
            // Ten seconds are added, so 60 gives an interval of 70000 ms.
            e_.autochangeline.setInterval((seconds + 10) * 1000);
            e_.autochangeline.setEnabled(true);
        }
    }
}

} // namespace qv
