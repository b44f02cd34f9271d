/*
 * Drives MainWindowProcedure's show, close, tray-exit and about handlers against in-memory parts:
 * recording message boxes, hotkeys, clipboard, focus and window, a MemoryIpHelper route table, and
 * a ManualScheduler that only moves when the test advances it. The fixture wires real
 * SettingsProcedure, DnsSwitch, RoutePlans and Catalogue objects over one SharedState. Each test
 * therefore reads its results from that state, from the recorded window calls, or from the
 * settings files written into a temporary directory. SetUp gives every test one default route,
 * sign-in hashes and a line list of two areas.
 */
#include "catalogue/catalogue.h"
#include "catalogue/cataloguesupport.h"
#include "core/mainwindowmodel.h"
#include "core/manualscheduler.h"
#include "core/settingsprocedure.h"
#include "core/sharedstate.h"
#include "core/strings4.h"
#include "routing/dnsswitch.h"
#include "routing/fixedlinkaddress.h"
#include "routing/memoryinterfacedns.h"
#include "routing/memoryiphelper.h"
#include "routing/routeplans.h"
#include "service/md5hex.h"
#include "session/mainwindowport.h"
#include "session/mainwindowprocedure.h"
#include "support/recordingengine.h"
#include "support/recordinghotkeys.h"
#include "support/recordingmessageboxes.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Records each window request as a short string, so tests can compare the order of calls as a
// list.
class RecordingWindow : public MainWindowPort {
public:
    void minimise() override { calls << "minimise"; }
    void restoreFromTray() override { calls << "restore"; }
    void closeWindow() override { calls << "close"; }
    void setTrayEnabled(bool on) override { calls << (on ? "tray on" : "tray off"); }
    void endProcess(int code) override { calls << QString("end %1").arg(code); }
    QStringList calls;
};

class MainWindowProcedureTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Settings files live in the temporary directory, which lets filesWritten tell whether a close
    // saved anything.
    SettingsFiles files = SettingsFiles::inDirectory(dir.path());
    SharedState state;
    MainWindowModel model;
    test::RecordingMessageBoxes boxes;
    test::RecordingHotKeys hotkeys;
    test::RecordingClipboard clipboard;
    test::RecordingFocus focus;
    test::MemoryIpHelper iphelper;
    test::MemoryInterfaceDns interfaceDns;
    test::FixedLinkAddress link;
    ManualScheduler scheduler;
    RecordingWindow window;
    test::RecordingEngine engine;
    // Members initialise in declaration order, so each composite below is built after the parts it
    // takes, and procedure comes last.
    SettingsProcedure settings{state, model.settings, boxes, hotkeys, files};
    DnsSwitch dns{state, iphelper, interfaceDns, link};
    RoutePlans routes{state, iphelper, dns};
    Catalogue catalogue{state, boxes, clipboard, focus};
    AgreedValues agreed;
    MainWindowProcedure procedure{MainWindowProcedure::Parts{
        state, model, catalogue, settings, routes, dns, boxes, window, engine, scheduler, agreed}};

    void SetUp() override {
        iphelper.routes = {test::MemoryIpHelper::route("0.0.0.0", "0.0.0.0", "192.168.1.1", 2)};
        state.serverhost = "m.test:8006";
        state.userhash = "u";
        state.passhash = "p";
        state.linelist =
            LineList::parse("[东]\nA=x,99%,1,1|1,\nB=y,98%,1,1|1,\n[西]\nC=z,97%,1,1|1,\n");
    }
    // True once any file exists in the directory, whatever its contents.
    bool filesWritten() { return QDir(dir.path()).entryList(QDir::Files).size() > 0; }
};

} // namespace

// FormShow only marks firstshow pending ("2"); the work waits until the scheduler reaches 1000 ms,
// so at 999 nothing is filled, and afterwards firstshow is "1" and the mainshow timer is off.
TEST_F(MainWindowProcedureTest, FirstShowRunsOnceOnTheFirstTickAfterAShow) {
    procedure.FormShow();
    EXPECT_EQ(state.firstshow, "2");
    scheduler.advance(999);
    EXPECT_TRUE(catalogue.AreaTxt2.items.isEmpty());
    scheduler.advance(1);
    EXPECT_EQ(state.firstshow, "1");
    EXPECT_FALSE(procedure.mainshow.enabled());
    EXPECT_EQ(catalogue.AreaTxt2.items, (QStringList{"东", "西"}));
    EXPECT_EQ(catalogue.IPAddrTxt.text, "A");
    EXPECT_EQ(catalogue.linelabel.text, QStringLiteral("当前节点：A"));
    EXPECT_EQ(state.checkkey1, md5hex("upqorvane"));
    EXPECT_EQ(state.checkkey2, md5hex(state.checkkey1 + "gamenet"));
    EXPECT_EQ(routes.routergwdef, "192.168.1.1");
    EXPECT_EQ(state.dnsstate, "1");
    EXPECT_EQ(state.aclstate, "1"); // settings were read
    EXPECT_EQ(model.web1Url, "http://m.test:8006/qvrnclient73/maintop.htm");
    EXPECT_EQ(model.web2Url, "http://m.test:8006/qvrnclient73/news.htm");

    // A restore from the tray is no show event: nothing runs again. A real
    // second show does run it again.
    state.checkkey1.clear();
    // Advancing without a new FormShow does nothing, since the timer was disabled; only a second
    // FormShow arms it again.
    scheduler.advance(5000);
    EXPECT_EQ(state.checkkey1, "");
    procedure.FormShow();
    scheduler.advance(1000);
    EXPECT_EQ(state.checkkey1, md5hex("upqorvane"));
}

TEST_F(MainWindowProcedureTest, ClosingWithoutSignInWritesNoSettingAndEnds) {
    // Without sign-in, closing is allowed, writes no settings, turns the tray off, ends with code
    // 0 and leaves the routes alone.
    ASSERT_TRUE(procedure.FormCloseQuery());
    procedure.FormClose();
    EXPECT_FALSE(filesWritten());
    EXPECT_EQ(window.calls, (QStringList{"tray off", "end 0"}));
    EXPECT_TRUE(iphelper.created.isEmpty());
    EXPECT_TRUE(iphelper.deleted.isEmpty());
}

TEST_F(MainWindowProcedureTest, ExitWhenSignedInSavesSelectionAndSettings) {
    state.signedin = true;
    procedure.FormShow();
    scheduler.advance(1000);
    // Selects the second area; its index 1 is what the machine key's AREACombobox2 value must then
    // hold.
    catalogue.areaclick(1);
    model.settings.acltime.text = "45";
    state.speedtesting = true;
    procedure.FormClose();
    EXPECT_FALSE(state.speedtesting);
    // Reads back through strings4 over the same files, from the machine root for the selection and
    // the user root for acltime.
    strings4 machine(files);
    machine.setroot(RegistryRoot::LocalMachine);
    ASSERT_TRUE(machine.openkey("\\SOFTWARE\\zovorizi", false));
    machine.selectvalue("AREACombobox2");
    EXPECT_EQ(machine.readstring(false), "1");
    strings4 user(files);
    user.setroot(RegistryRoot::CurrentUser);
    user.openkey("Software\\zovorizi", true);
    user.selectvalue("acltime");
    EXPECT_EQ(user.readstring(false), "45");
    EXPECT_EQ(window.calls.last(), "end 0");
}

TEST_F(MainWindowProcedureTest, CloseQueryWhileConnected) {
    state.vpnconnected = true;
    // A No keeps the client running and only minimises the window; the single box shown must be
    // the yes/no question.
    boxes.answers = {MessageBoxes::Answer::No};
    EXPECT_FALSE(procedure.FormCloseQuery());
    EXPECT_EQ(window.calls, QStringList{"minimise"});
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("VPN正在连接,关闭将断开VPN连接,您确定要关闭吗"));
    EXPECT_EQ(boxes.shown[0].buttons, MessageBoxes::Buttons::YesNo);
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Question);

    // Yes with invalid settings still refuses, with the validation warning.
    boxes.shown.clear();
    boxes.answers = {MessageBoxes::Answer::Yes};
    // 29 is below the 30-second floor, so even a Yes refuses and a second box warns; at 30 the
    // same Yes lets the close go ahead.
    model.settings.acltime.text = "29";
    EXPECT_FALSE(procedure.FormCloseQuery());
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown[1].text, QStringLiteral("间隔时间不能小于30秒"));

    model.settings.acltime.text = "30";
    boxes.answers = {MessageBoxes::Answer::Yes};
    EXPECT_TRUE(procedure.FormCloseQuery());
}

TEST_F(MainWindowProcedureTest, TrayExitWhileConnectedDisconnectsFirst) {
    // The engine's disconnect clears vpnconnected, so the close query that follows asks nothing.
    engine.onDisconnect = [&] { state.vpnconnected = false; };
    state.vpnconnected = true;
    procedure.N7Click();
    EXPECT_EQ(engine.calls, QStringList{"disconnect"});
    EXPECT_EQ(window.calls, QStringList{"close"});
    EXPECT_TRUE(procedure.FormCloseQuery());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(MainWindowProcedureTest, AboutBoxFollowsTheLanguage) {
    // The first click uses the default langtype; 2 and 3 select the other two texts and captions.
    procedure.N8Click();
    state.langtype = 2;
    procedure.N8Click();
    state.langtype = 3;
    procedure.N8Click();
    ASSERT_EQ(boxes.shown.size(), 3);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Qorvane游戏多线器 v7.3"));
    EXPECT_EQ(boxes.shown[0].caption, QStringLiteral("关于"));
    EXPECT_EQ(boxes.shown[1].text, "Qorvane Game Client v7.3");
    EXPECT_EQ(boxes.shown[1].caption, "About");
    EXPECT_EQ(boxes.shown[2].text, QStringLiteral("Qorvane遊戲多線器 v7.3"));
    EXPECT_EQ(boxes.shown[2].caption, QStringLiteral("關於"));
}

TEST_F(MainWindowProcedureTest, ExitUndoesTheRoutingChangesInForce) {
    state.signedin = true;
    procedure.FormShow();
    scheduler.advance(1000);
    state.defroutedeleted = true;
    iphelper.routes.clear();
    procedure.FormClose();
    EXPECT_FALSE(state.defroutedeleted);
    EXPECT_EQ(iphelper.routesTo("0.0.0.0").size(), 1);
}
