/*
 * Drives the connection engine through the EngineTest fixture. Its doubles record dials, HTTP
 * posts, RAS parameter calls, message boxes and tray balloons, while a manual scheduler and a
 * fixed clock stand in for time. Each test picks a line with choose or connectUp, clicks the
 * engine's buttons and advances the scheduler so timers fire. It then checks the shared state, the
 * controls and the recorded calls. Tests that run several cases in one engine disconnect and move
 * the clock on one second between cases, so each dial starts from idle at a later time.
 */
#include "connection/dialer.h"
#include "enginefixture.h"
#include "host/fielddecoding.h"
#include "service/agreedvalues.h"

using namespace qv;
using namespace qv::test;

namespace {

// The colour the tests expect for error texts and the traffic display, as an ARGB value.
constexpr std::uint32_t red = 0xffff0000;

// Base64 of the UTF-8 text. The cases apply it twice to build the encoded account and alias inside
// the pre-connect replies.
QString b64(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toBase64());
}

} // namespace

// The line's mark and the pre-connect reply decide the dial account. Marks 1 and 5 post no check.
// Mark 2 (日本2) posts a check, and the code found in its reply picks the scheme.
TEST_F(EngineTest, CredentialSchemesAndPreconnectReplies) {
    const AgreedValues agreed;
    struct Case {
        const char* name;
        const char* line;
        QString reply; // pre-connect reply; null: no check expected
        QString user;
        QString password;
        bool directauth;
    };
    // A code B reply carries the doubly encoded user before the code and the password after it,
    // and turns direct authentication off. A code C reply starts with a digit and carries the
    // doubly encoded alias after the code.
    const Case cases[] = {
        {"mark 1 dials as the account", "香港1", {}, "demo", "demo123", true},
        {"mark 5 dials with the prefix", "香港5", {}, "daduradur05\\demo", "demo123", true},
        {"code A", "日本2", agreed.codeA, "demo", "demo123", true},
        {"code B issues a per-link account", "日本2", b64(b64("link-7")) + agreed.codeB + "QUJD",
         "link-7", decodepass("QUJD"), false},
        {"code C names an alias", "日本2", "1" + agreed.codeC + b64(b64("alias@demo")),
         "alias@demo", "demo123", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears requests and scripted replies, so each case counts only its own posts and a case
        // without a reply gets no answer.
        http.requests.clear();
        http.replies.clear();
        if (!c.reply.isNull())
            http.reply(url("ipcheckqvrn73.php"), c.reply);
        choose(QString::fromUtf8(c.line));
        engine.btn_connClick();
        ASSERT_EQ(dialer.params.value(state.entryname).first, c.user);
        EXPECT_EQ(dialer.params.value(state.entryname).second, c.password);
        EXPECT_EQ(state.directauth, c.directauth);
        const auto checks = posts("ipcheckqvrn73.php");
        // A check goes out only in the cases that script a reply, all of them on the mark 2 line.
        ASSERT_EQ(checks.size(), c.reply.isNull() ? 0 : 1);
        if (!checks.isEmpty()) {
            EXPECT_EQ(checks[0].timeoutMs, 4000);
            QStringList names;
            for (const auto& f : checks[0].form)
                names << f.name;
            EXPECT_EQ(names, (QStringList{"serverip", "username", "Upassword", "checkcode"}));
            EXPECT_EQ(checks[0].form[0].value, "10.0.2.1");
        }
        engine.btn_disconnClick();
        clock.advance(1000);
    }
}

// A check request that fails ends with a busy-network status and no dial entry. A reply holding no
// known code shows a query-failed box and dials nothing. Both leave connect enabled.
TEST_F(EngineTest, PreconnectFailuresEndIdleWithTheirTexts) {
    choose("日本2");
    engine.btn_connClick(); // no reply: the request fails
    EXPECT_EQ(model.statuslabel.text,
              QStringLiteral("服务器繁忙或此时网络质量差，请更换线路或稍后再试"));
    EXPECT_TRUE(model.btn_conn.enabled);
    EXPECT_FALSE(model.btn_disconn.enabled);
    EXPECT_TRUE(dialer.entries.isEmpty());

    // Second round: the check now answers, but its text holds none of the agreed codes.
    http.reply(url("ipcheckqvrn73.php"), "no code at all");
    engine.btn_connClick();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("无法向服务器查询线路信息，请重新尝试连接或稍后再试."));
    EXPECT_TRUE(model.btn_conn.enabled);
    EXPECT_EQ(dialer.dialled, 0);
}

// The first status field picks the protocol. 1 follows the mode buttons, 2 forces PPTP, 3 forces
// L2TP, and 0 dials L2TP without the preparation. The preparation is the open and close of the RAS
// parameters.
TEST_F(EngineTest, ProtocolFromL2tpStatusAndTheModeButtons) {
    struct Case {
        const char* name;
        const char* line;
        bool pptpChecked;
        bool l2tp;
        bool preparation;
    };
    const Case cases[] = {
        {"status 1, mode one", "香港1", true, false, false},
        {"status 1, mode two", "香港1", false, true, true},
        {"status 2 is PPTP whatever the user chose", "香港5", false, false, false},
        {"status 3 is L2TP whatever the user chose", "日本2", true, true, true},
    };
    http.reply(url("ipcheckqvrn73.php"), AgreedValues{}.codeA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ras.calls.clear();
        // Resets the stored parameter to 1, so every case sees a machine already set up for mode
        // two and records no set or restart.
        ras.value = 1;
        // rb_pptpClick selects mode one, and rb_lp2pClick selects mode two.
        c.pptpChecked ? engine.rb_pptpClick() : engine.rb_lp2pClick();
        choose(QString::fromUtf8(c.line));
        engine.btn_connClick();
        const DialEntry entry = dialer.entries.value(state.entryname);
        EXPECT_EQ(entry.isL2tp(), c.l2tp);
        EXPECT_EQ(entry.deviceName, c.l2tp ? QStringLiteral("WAN 微型端口 (L2TP)")
                                           : QStringLiteral("WAN 微型端口 (PPTP)"));
        EXPECT_EQ(ras.calls, (c.preparation ? QStringList{"open", "close"} : QStringList{}));
        engine.btn_disconnClick();
        clock.advance(1000);
    }

    // Status 0 dials L2TP without the preparation.
    catalogue.areaclick(1);
    ras.calls.clear();
    choose("德国");
    engine.btn_connClick();
    EXPECT_TRUE(dialer.entries.value(state.entryname).isL2tp());
    EXPECT_TRUE(ras.calls.isEmpty());
}

// With no stored parameter, a mode-two dial sets it to 1, restarts the RAS services and shows a
// first-use notice, then dials L2TP. If the parameters cannot be opened, the dial goes out as mode
// one after an error box.
TEST_F(EngineTest, FirstModeTwoDialSetsTheParameterAndRestartsServices) {
    // An empty value stands for a machine that has never used mode two. The fixture starts with
    // mode two checked.
    ras.value.reset();
    choose("香港1");
    engine.btn_connClick();
    EXPECT_EQ(ras.calls, (QStringList{"open", "set 1", "restart", "close"}));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(QStringLiteral("1、此台电脑是第一次使用模式二")));
    EXPECT_TRUE(dialer.entries.value(state.entryname).isL2tp());

    // Without the rights to open the parameters the dial falls back to mode one.
    engine.btn_disconnClick();
    boxes.shown.clear();
    ras.calls.clear();
    // Opening now fails, so the preparation cannot run.
    ras.openable = false;
    clock.advance(1000);
    engine.btn_connClick();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("系统出错，不支持L2TP，将以模式一连接"));
    EXPECT_FALSE(dialer.entries.value(state.entryname).isL2tp());
}

// The auto change interval is the user's seconds plus 10. Here 45 s gives 55000 ms, and 60 gives
// 70000 in the next-line test.
TEST_F(EngineTest, DialStartLocksControlsAndStartsTheDialTimers) {
    model.settings.aclcheck.checked = true;
    model.settings.acltime.text = "45";
    engine.rb_pptpClick();
    choose("香港1");
    engine.btn_connClick();
    EXPECT_EQ(state.entryname, "121495742");
    // The unique id is the year, then the nine-character entry name, then eight random digits, so
    // 13 + 8 characters.
    EXPECT_TRUE(state.uniqueid.startsWith("2026121495742"));
    EXPECT_EQ(state.uniqueid.size(), 13 + 8);
    EXPECT_EQ(state.connserverip, "10.0.1.1");
    EXPECT_EQ(state.connstarttime, clock.at);
    // The handle recorded is the one the scripted dialer handed out for this dial.
    EXPECT_EQ(state.rasconnhandle, dialer.nextHandle);
    for (const Timer* t : {&engine.dialupstatus, &engine.Timer2, &engine.rast12,
                           &engine.dialupcheck, &engine.autochangeline})
        EXPECT_TRUE(t->enabled()) << t->name().toStdString();
    EXPECT_EQ(engine.autochangeline.interval(), 55000);
    EXPECT_FALSE(model.btn_conn.enabled);
    EXPECT_TRUE(model.btn_disconn.enabled);
    EXPECT_FALSE(model.sCheckBox1.enabled);
    EXPECT_FALSE(catalogue.IPAddrTxt.enabled);
    EXPECT_FALSE(catalogue.vt1enabled);
    EXPECT_FALSE(latency.btn_speed.enabled);
    EXPECT_EQ(catalogue.linelabel.text, QStringLiteral("连接线路：香港1"));
    EXPECT_TRUE(tray.animated);
    // The bypass route went in before the dial.
    EXPECT_EQ(iphelper.routesTo(state.bypassip).size(), 1);
}

// Each dial error appears only at the poll after the dialer settles. It shows in red and unlocks
// the controls. langtype 2 selects the English texts.
TEST_F(EngineTest, DialErrorsShowTheirTextAtTheNextPollAndUnlock) {
    state.langtype = 2;
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {{691, "Error:691 Username or password cannot be verified"},
                          {678, "Error:678 Unable to connect, please replace the line"},
                          {800, "Error:800 May your network to limit or the line fault"}};
    engine.rb_pptpClick();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        choose("香港1");
        engine.btn_connClick();
        // The dialer settles between polls, so its error stays unseen until the poll at 1000 ms
        // reads it.
        scheduler.advance(500);
        dialer.settle(c.code);
        EXPECT_NE(model.statuslabel.text, c.text);
        scheduler.advance(500);
        EXPECT_EQ(model.statuslabel.text, c.text);
        EXPECT_EQ(model.statuslabel.colour, red);
        EXPECT_TRUE(model.btn_conn.enabled);
        EXPECT_TRUE(model.sCheckBox1.enabled);
        EXPECT_FALSE(engine.dialupstatus.enabled());
        EXPECT_FALSE(engine.dialupcheck.enabled());
        EXPECT_FALSE(state.vpnconnected);
        // The failed dial's entry is deleted.
        EXPECT_TRUE(dialer.entries.isEmpty());
        clock.advance(1000);
    }
}

// A dial still pending 14 s after the click is hung up and reported as unable to connect. Connect
// and the mode buttons come back, but the encryption box stays disabled.
TEST_F(EngineTest, OutcomeCheckHangsUpAStalledDialAndKeepsTheEncryptionBoxLocked) {
    engine.rb_pptpClick();
    choose("香港1");
    engine.btn_connClick();
    // One millisecond before the 14000 ms check the dial still counts as in progress.
    scheduler.advance(13999);
    EXPECT_TRUE(model.btn_disconn.enabled);
    scheduler.advance(1);
    EXPECT_EQ(model.statuslabel.text, QStringLiteral("不能连接，请更换其它线路再试"));
    EXPECT_FALSE(model.sCheckBox1.enabled);
    EXPECT_TRUE(model.btn_conn.enabled);
    EXPECT_TRUE(model.rb_pptp.enabled);
    EXPECT_FALSE(model.btn_disconn.enabled);
    EXPECT_FALSE(engine.dialupcheck.enabled());
    EXPECT_TRUE(dialer.calls.contains(QString("hang up %1 3000").arg(dialer.nextHandle)));
    EXPECT_TRUE(dialer.entries.isEmpty());
    // The poll goes on quietly after the hang-up.
    EXPECT_TRUE(engine.dialupstatus.enabled());
}

// A link dialled with the account's own password sends no status reports. At link-up the dial poll
// stops, the link watch starts and the dial entry is deleted.
TEST_F(EngineTest, LinkUpActionsWithAndWithoutStatusReports) {
    engine.rb_pptpClick();
    connectUp("香港1"); // the account's own password: no reports
    EXPECT_TRUE(state.vpnconnected);
    EXPECT_EQ(model.statuslabel.text, QStringLiteral("连接成功"));
    EXPECT_EQ(model.StatusBar1[0], QStringLiteral("服务器连接成功"));
    EXPECT_FALSE(engine.statuscheck.enabled());
    EXPECT_FALSE(engine.statuscheck1.enabled());
    EXPECT_TRUE(engine.autodialstatus.enabled());
    EXPECT_FALSE(engine.dialupstatus.enabled());
    EXPECT_TRUE(dialer.entries.isEmpty()); // deleted at link-up
    EXPECT_TRUE(model.btn_disconn.enabled);
    EXPECT_FALSE(latency.btn_speed.enabled);
    // The connected notice at its next tick.
    scheduler.advance(1000);
    ASSERT_EQ(tray.balloons.size(), 1);
    // The notice names the signed-in user, and Timer2 stops once it has shown it.
    EXPECT_EQ(tray.balloons[0].text, QStringLiteral("用户名:demo\n"));
    EXPECT_FALSE(engine.Timer2.enabled());
}

// After link-up, statuscheck1 posts a status report every 4 s until one succeeds. statuscheck2
// then sends one more, 16 s later. statuscheck keeps reporting at the agreed interval of 60000 ms,
// and a reply carrying the expired code ends the link.
TEST_F(EngineTest, StatusReportsAt4And20SecondsThenEveryInterval) {
    const AgreedValues agreed;
    http.reply(url("ipcheckqvrn73.php"), b64(b64("link-7")) + agreed.codeB + "QUJD");
    engine.rb_pptpClick();
    // This address of the link is what the report sends as clientip.
    dialer.address = "172.16.0.10";
    connectUp("日本2");
    ASSERT_FALSE(state.directauth);
    EXPECT_EQ(engine.statuscheck.interval(), 60000);

    // Unreachable at first: statuscheck1 retries every 4 s and statuscheck2 waits.
    scheduler.advance(8000);
    EXPECT_EQ(posts("statuscheckqvrn73.php").size(), 2);
    EXPECT_FALSE(engine.statuscheck2.enabled());
    http.reply(url("statuscheckqvrn73.php"), "ok");
    // The third post, at 12 s, succeeds and hands over to statuscheck2.
    scheduler.advance(4000);
    EXPECT_TRUE(engine.statuscheck2.enabled());
    EXPECT_FALSE(engine.statuscheck1.enabled());
    // statuscheck2 posts at 28 s, the fourth report in all, and then stops.
    scheduler.advance(16000);
    EXPECT_FALSE(engine.statuscheck2.enabled());
    EXPECT_EQ(posts("statuscheckqvrn73.php").size(), 4);

    const auto report = posts("statuscheckqvrn73.php").last();
    QStringList names;
    for (const auto& f : report.form)
        names << f.name;
    EXPECT_EQ(names, (QStringList{"serverip", "userpeerip", "clientip", "uniqueid", "username",
                                  "xmitdata", "recvdata", "onlinetime"}));
    EXPECT_EQ(report.form[0].value, "10.0.2.1");
    // userpeerip carries the client address from the shared state, and clientip the link's own
    // address.
    EXPECT_EQ(report.form[1].value, "198.51.100.7");
    EXPECT_EQ(report.form[2].value, "172.16.0.10");
    EXPECT_EQ(report.timeoutMs, 2000);

    // The periodic report, then an answer code ends the link with its message.
    scheduler.advance(61000 - 29000);
    EXPECT_EQ(posts("statuscheckqvrn73.php").size(), 5);
    http.reply(url("statuscheckqvrn73.php"), agreed.expiredcode);
    scheduler.advance(60000);
    EXPECT_FALSE(state.vpnconnected);
    EXPECT_EQ(model.statuslabel.text, QStringLiteral("已经断开"));
    ASSERT_FALSE(boxes.shown.isEmpty());
    EXPECT_EQ(boxes.shown.last().text, QStringLiteral("您的帐户已经已过期，请充值后再试"));
    EXPECT_FALSE(engine.statuscheck.enabled());
    // The end of the link was reported before the hang-up.
    EXPECT_EQ(posts("stopcheckqvrn73.php").size(), 1);
}

// The stop report sends the counters as plain unsigned numbers, 4294967295 being the largest
// 32-bit value. It sends the online time in milliseconds since link-up, so 90 s gives 90000.
TEST_F(EngineTest, EndOfLinkReportCarriesTrafficAndOnlineTime) {
    http.reply(url("ipcheckqvrn73.php"), b64(b64("link-7")) + AgreedValues{}.codeB + "QUJD");
    engine.rb_pptpClick();
    connectUp("日本2");
    dialer.sent = 4294967295u;
    dialer.received = 2500;
    clock.advance(90 * 1000);
    engine.btn_disconnClick();
    const auto stops = posts("stopcheckqvrn73.php");
    ASSERT_EQ(stops.size(), 1);
    QStringList fields;
    for (const auto& f : stops[0].form)
        fields << f.name + "=" + f.value;
    EXPECT_EQ(fields, (QStringList{"serverip=10.0.2.1", "clientip=198.51.100.7",
                                   "uniqueid=" + state.uniqueid, "username=demo",
                                   "xmitdata=4294967295", "recvdata=2500", "onlinetime=90000"}));
    EXPECT_EQ(model.statuslabel.text, QStringLiteral("连接已经断开"));
    EXPECT_EQ(model.StatusBar1[0], QStringLiteral("连接已断开"));
    EXPECT_TRUE(model.btn_conn.enabled);

    // A link dialled with the account's own password is never reported.
    http.requests.clear();
    connectUp("香港1");
    engine.btn_disconnClick();
    EXPECT_TRUE(posts("stopcheckqvrn73.php").isEmpty());
}

// The traffic line changes on rast12's 4 s tick only while a link is up. Counts show as rounded
// kilobytes and the time as hours, minutes and seconds.
TEST_F(EngineTest, TrafficDisplayWhileConnectedOnly) {
    state.langtype = 2;
    engine.rb_pptpClick();
    choose("香港1");
    engine.btn_connClick();
    scheduler.advance(4000 - 1000); // dialling: rast12 has not ticked with a link
    dialer.sent = 1500;
    dialer.received = 2500;
    dialer.connect();
    scheduler.advance(1000); // link up at the poll, rast12 ticks
    // Online for 1 h 2 min 3 s, shown as 01:02:03. 1500 and 2500 bytes both round to 2 KB.
    clock.advance((3600 + 120 + 3) * 1000);
    scheduler.advance(4000);
    EXPECT_EQ(model.datalabel.text, "Data:2KB/2KB  Time:01:02:03");
    EXPECT_EQ(model.StatusBar1[1], model.datalabel.text);
    EXPECT_EQ(model.datalabel.colour, red);
}

// With redial on, the link watch's 20 s tick that finds the link down hangs up the old handle and
// redials at once. It then tries again every redialtime seconds. The redial that takes redialcount
// to 1000 also stops the watch.
TEST_F(EngineTest, LinkWatchRedialsAtOnceAndEveryRedialInterval) {
    model.settings.redialcheck.checked = true;
    model.settings.redialtime.text = "30";
    engine.rb_pptpClick();
    connectUp("香港1");
    const qint64 first = dialer.dialled;
    // The dialer now reports the link as hung up by the remote end.
    dialer.linkState = Dialer::HangUpByRemote;
    dialer.linkText = "gone";
    scheduler.advance(20000);
    EXPECT_EQ(tray.balloons.last().text, QStringLiteral("已经断开连接"));
    EXPECT_EQ(state.redialcount, 1);
    EXPECT_EQ(engine.autodialstatus.interval(), 30000);
    EXPECT_TRUE(dialer.calls.contains(QString("hang up %1 3000").arg(first)));
    // Still down: another redial 30 s later.
    const int dials = int(dialer.calls.filter("dial ").size());
    scheduler.advance(30000);
    EXPECT_EQ(dialer.calls.filter("dial ").size(), dials + 1);
    EXPECT_EQ(state.redialcount, 2);

    state.redialcount = 999;
    scheduler.advance(30000);
    EXPECT_EQ(state.redialcount, 1000);
    EXPECT_FALSE(engine.autodialstatus.enabled());
}

// Without redial, each 20 s tick that finds the link down shows another balloon. The user's
// disconnect stops them.
TEST_F(EngineTest, WithoutRedialTheDropBalloonRepeatsUntilDisconnect) {
    engine.rb_pptpClick();
    connectUp("香港1");
    dialer.linkState = Dialer::HangUpByRemote;
    scheduler.advance(20000);
    scheduler.advance(20000);
    EXPECT_EQ(tray.balloons.size(), 3); // the connected notice and two drops
    EXPECT_FALSE(model.btn_disconn.enabled);
    engine.btn_disconnClick();
    scheduler.advance(60000);
    EXPECT_EQ(tray.balloons.size(), 3);
}

// With auto change on, a failed dial pauses one second, moves to the next row of the tree and
// dials it after a further 2000 ms. The scheduler runs these waits itself, so it reads 1000 + 1000
// + 2000. The 70000 ms change timer keeps running.
TEST_F(EngineTest, FailedDialHandsOverToTheNextLineAfterAOneSecondPause) {
    model.settings.aclcheck.checked = true;
    model.settings.acltime.text = "60";
    engine.rb_pptpClick();
    choose("香港1");
    engine.btn_connClick();
    EXPECT_EQ(engine.autochangeline.interval(), 70000);
    dialer.settle(691);
    scheduler.advance(1000); // the poll finds the error
    // The next line is chosen and dialled after the pause and the change's wait.
    EXPECT_EQ(catalogue.IPAddrTxt.text, catalogue.vt1.record(1).name);
    EXPECT_EQ(scheduler.nowMs(), 1000 + 1000 + 2000);
    EXPECT_EQ(dialer.calls.filter("dial ").size(), 2);
    EXPECT_TRUE(engine.autochangeline.enabled());
    EXPECT_EQ(engine.autochangeline.interval(), 70000);
}

// With the tree sorted descending, the change from the last row wraps to row 0. The auto change
// fires at 30 s + 10 s = 40 s.
TEST_F(EngineTest, NextLineFollowsTheTreeOrderAndWrapsAround) {
    engine.rb_pptpClick();
    model.settings.aclcheck.checked = true;
    model.settings.acltime.text = "30";
    catalogue.vt1.sort(0, Qt::DescendingOrder);
    const int last = catalogue.vt1.count() - 1;
    choose(catalogue.vt1.record(last).name);
    http.reply(url("ipcheckqvrn73.php"), AgreedValues{}.codeA);
    engine.btn_connClick();
    scheduler.advance(40000);
    EXPECT_EQ(catalogue.IPAddrTxt.text, catalogue.vt1.record(0).name);
    EXPECT_EQ(catalogue.vt1.focusedrow(), 0);
    // The line change keeps the automatic change running; the user's disconnect stops it.
    EXPECT_TRUE(engine.autochangeline.enabled());
    engine.btn_disconnClick();
    EXPECT_FALSE(engine.autochangeline.enabled());
}

// A hot-key change dials the next line and starts onechangetime, and a second click during the
// cool-down only shows a box. The change's 2000 ms wait runs on the scheduler. So the cool-down's
// 15 s tick comes at 17000 and the release 12 s later, at 29000.
TEST_F(EngineTest, OneKeyChangeCoolsDownForAbout27Seconds) {
    model.settings.shortcutkeycheck.checked = true;
    ASSERT_TRUE(settings.save());
    engine.rb_pptpClick();
    choose("香港1");
    engine.onechangelineClick();
    EXPECT_EQ(dialer.calls.filter("dial ").size(), 1);
    EXPECT_EQ(catalogue.IPAddrTxt.text, catalogue.vt1.record(1).name);
    engine.onechangelineClick();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("你更换IP太频繁了，别累坏了，请稍等一下即可"));
    scheduler.advance(15000 - 1);
    EXPECT_TRUE(engine.onechangetime.enabled());
    // The cool-down's own tick waits another 12 s before it lets go.
    scheduler.advance(1);
    EXPECT_EQ(scheduler.nowMs(), 2000 + 15000 + 12000);
    EXPECT_FALSE(engine.onechangetime.enabled());

    // With the hot key off a click changes nothing but still cools down.
    model.settings.shortcutkeycheck.checked = false;
    ASSERT_TRUE(settings.save());
    const int dials = int(dialer.calls.filter("dial ").size());
    engine.onechangelineClick();
    EXPECT_EQ(dialer.calls.filter("dial ").size(), dials);
    EXPECT_TRUE(engine.onechangetime.enabled());
}

// A relay line draws among the catalogue lines that match its key. The random source is asked for
// a value below the candidate count of 3, and draw 2 picks 日本2.
TEST_F(EngineTest, RelayLineDrawsAmongMatchingLines) {
    engine.rb_pptpClick();
    // Candidates in order: 香港1, 香港5 (alternative 香港), 日本2 (alternative 日本).
    random.draws = {2};
    http.reply(url("ipcheckqvrn73.php"), AgreedValues{}.codeA);
    choose("中转");
    engine.btn_connClick();
    EXPECT_EQ(random.asked.first(), 3);
    EXPECT_EQ(state.connserverip, "10.0.2.1");
    EXPECT_EQ(posts("ipcheckqvrn73.php").size(), 1); // 日本2's mark 2
}

// With cleaning on, a failed cookie clear stops the connect before the cache clear and any dial.
// Once cookies clear, the cache clear follows and the dial goes out.
TEST_F(EngineTest, BrowserCleaningBeforeTheUsersConnect) {
    model.settings.acldelcheck.checked = true;
    cleaner.cookiesWork = false;
    choose("香港1");
    engine.btn_connClick();
    EXPECT_EQ(cleaner.calls, QStringList{"cookies"});
    EXPECT_EQ(model.statuslabel.text, QStringLiteral("正在清理缓存和cookies"));
    EXPECT_TRUE(dialer.calls.isEmpty());
    cleaner.cookiesWork = true;
    cleaner.calls.clear();
    engine.btn_connClick();
    EXPECT_EQ(cleaner.calls, (QStringList{"cookies", "cache"}));
    EXPECT_EQ(dialer.calls.filter("dial ").size(), 1);
}

// An auto change time of 29 is refused with a box. 180 passes, but a blank line name only moves
// the focus to the line box. Neither case dials.
TEST_F(EngineTest, InvalidSettingsOrNoLineChangeNothing) {
    model.settings.acltime.text = "29";
    engine.btn_connClick();
    EXPECT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(model.btn_conn.enabled);
    model.settings.acltime.text = "180";
    catalogue.IPAddrTxt.text = "  ";
    engine.btn_connClick();
    EXPECT_EQ(focus.controls, QStringList{"IPAddrTxt"});
    EXPECT_TRUE(model.btn_conn.enabled);
    EXPECT_TRUE(dialer.calls.isEmpty());
}

// The first label names PPTP although mode two is checked. The mode buttons then replace it with
// the mode text in the current language.
TEST_F(EngineTest, ModeButtonsSetTheProtocolLabel) {
    EXPECT_TRUE(model.rb_lp2p.checked);
    EXPECT_EQ(model.protocollabel.text, QStringLiteral("协议：PPTP"));
    engine.rb_pptpClick();
    EXPECT_EQ(model.protocollabel.text, QStringLiteral("模式: 模式一"));
    state.langtype = 2;
    engine.rb_lp2pClick();
    EXPECT_EQ(model.protocollabel.text, "Protocol: Mode two");
}
