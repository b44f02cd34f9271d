/*
 * Builds a ConnectionEngine over recording and scripted doubles, with the settings files in a
 * temporary directory. SetUp signs in a demo account, installs a default route, loads a two-area
 * catalogue and opens its first area. Members are declared so that each one constructed with
 * references comes after what it refers to, since C++ builds members in declaration order. The
 * helpers pick a line as the selector does, bring a link up at the next poll and filter the
 * recorded posts by endpoint.
 */
#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/cataloguesupport.h"
#include "catalogue/latencytest.h"
#include "connection/connectionengine.h"
#include "core/mainwindowmodel.h"
#include "core/settingsprocedure.h"
#include "core/sharedstate.h"
#include "core/tray.h"
#include "host/browsercleaner.h"
#include "host/rasparameters.h"
#include "routing/dnsswitch.h"
#include "routing/fixedlinkaddress.h"
#include "routing/memoryinterfacedns.h"
#include "routing/memoryiphelper.h"
#include "routing/routeplans.h"
#include "support/fixedclock.h"
#include "support/recordinghotkeys.h"
#include "support/recordingmessageboxes.h"
#include "support/scripteddialer.h"
#include "support/scriptedtransport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv::test {

// Tray double that records balloons, the hint, minimise calls and the animation flag instead of
// showing anything.
class RecordingTray : public Tray {
public:
    struct Balloon {
        QString title;
        QString text;
        int timeoutMs;
    };
    void showBalloon(const QString& title, const QString& text, Icon, int timeoutMs) override {
        balloons.append({title, text, timeoutMs});
    }
    void setHint(const QString& h) override { hint = h; }
    void minimiseToTray() override { ++minimised; }
    void setAnimated(bool on) override { animated = on; }
    QList<Balloon> balloons;
    QString hint;
    int minimised = 0;
    bool animated = false;
};

// RAS parameter double. calls records open, set, restart and close in order. open returns
// openable, and value holds the stored parameter, left empty when it was never set.
class RecordingRas : public RasParameters {
public:
    bool open() override {
        calls << "open";
        return openable;
    }
    std::optional<int> prohibitIpSec() override { return value; }
    bool setProhibitIpSec(int v) override {
        calls << QString("set %1").arg(v);
        value = v;
        return true;
    }
    void close() override { calls << "close"; }
    void restartrasservices() override { calls << "restart"; }
    bool openable = true;
    std::optional<int> value;
    QStringList calls;
};

// Browser cleaner double. Every call is recorded, clearcookies returns cookiesWork and
// clearurlcache always returns true.
class RecordingCleaner : public BrowserCleaner {
public:
    bool clearcookies() override {
        calls << "cookies";
        return cookiesWork;
    }
    bool clearurlcache() override {
        calls << "cache";
        return true;
    }
    bool cookiesWork = true;
    QStringList calls;
};

// The engine over doubles of every port, a catalogue of four lines in two
// areas and a signed-in demo account.
class EngineTest : public ::testing::Test {
protected:
    static constexpr const char* host = "m.test:8006";
    // Full address of an endpoint on the fixture's host. posts compares recorded request URLs
    // against it.
    static QString url(const char* endpoint) {
        return QStringLiteral("http://m.test:8006/sysadmin/useradmin/") + endpoint;
    }

    QTemporaryDir dir;
    SettingsFiles files = SettingsFiles::inDirectory(dir.path());
    SharedState state;
    MainWindowModel model;
    RecordingMessageBoxes boxes;
    RecordingHotKeys hotkeys;
    RecordingClipboard clipboard;
    RecordingFocus focus;
    MemoryIpHelper iphelper;
    MemoryInterfaceDns interfaceDns;
    FixedLinkAddress link;
    ManualScheduler scheduler;
    ScriptedProber prober;
    // Declared after state, model, boxes, hotkeys and files, which it holds references to.
    SettingsProcedure settings{state, model.settings, boxes, hotkeys, files};
    DnsSwitch dns{state, iphelper, interfaceDns, link};
    RoutePlans routes{state, iphelper, dns};
    Catalogue catalogue{state, boxes, clipboard, focus};
    LatencyTest latency{state, scheduler, catalogue, prober, boxes, focus};
    ScriptedDialer dialer;
    RecordingRas ras;
    RecordingCleaner cleaner;
    ScriptedTransport http;
    RecordingTray tray;
    FixedClock clock;
    FixedRandom random;
    // Built last, from references to the doubles above plus default agreed values and decoding
    // keys. Tests build their own AgreedValues{} to read the same codes.
    ConnectionEngine engine{EnginePorts{state, model, catalogue, latency, settings, routes, dialer,
                                        ras, cleaner, http, boxes, tray, focus, scheduler, clock,
                                        random, AgreedValues{}, DecodingKeys{}}};

    void SetUp() override {
        // The route table starts with one default route through 192.168.1.1.
        iphelper.routes = {MemoryIpHelper::route("0.0.0.0", "0.0.0.0", "192.168.1.1", 2)};
        state.signedin = true;
        state.serverhost = host;
        state.loginuser = "demo";
        state.loginpass = "demo123";
        state.clientip = "198.51.100.7";
        state.bypassip = "203.0.113.5";
        ras.value = 1; // mode two was set up on this machine before
        // The agreed report interval in milliseconds, which the engine uses for statuscheck.
        state.reportinterval = "60000";
        state.linelist = LineList::parse(catalogueText());
        // choose looks names up in the line box, which is filled here for the first area.
        catalogue.loadlines();
        catalogue.areaclick(0);
        routes.routetypeChange();
    }

    // One catalogue value: the encoded address, a fixed 99% field, the mark, the status fields and
    // an optional relay key.
    static QString line(const char* address, const char* mark, const char* status,
                        const char* modekey = "") {
        return encodeline(QString::fromLatin1(address)) + ",99%," + mark + "," + status + "," +
               modekey;
    }
    // 中转 is a relay line keyed 香港&日本. 德国, in the second area, has status 0.
    static QString catalogueText() {
        return "[亚洲]\n"
               "香港1=" +
               line("10.0.1.1", "1", "1|1") +
               "\n"
               "香港5=" +
               line("10.0.1.2", "5", "2|1") +
               "\n"
               "日本2=" +
               line("10.0.2.1", "2", "3|1") +
               "\n"
               "中转=" +
               line("10.0.9.9", "1", "1|2", "香港&日本") +
               "\n"
               "[欧洲]\n"
               "德国=" +
               line("10.0.3.1", "1", "0|1") + "\n";
    }

    // Picks a line of the first area by name, as the line selector does.
    void choose(const QString& name) {
        // Fails the test at once when the name is not in the first area's line box.
        const int index = int(catalogue.IPAddrTxt.items.indexOf(name));
        ASSERT_GE(index, 0) << name.toStdString();
        catalogue.IPAddrTxtChange(index);
        // Focuses the matching tree row as well, as a pick in the selector would.
        for (int row = 0; row < catalogue.vt1.count(); ++row) {
            if (catalogue.vt1.record(row).name == name)
                catalogue.vt1.setfocusedrow(row);
        }
    }

    // Connects a line and brings its link up at the next poll.
    void connectUp(const QString& name) {
        choose(name);
        engine.btn_connClick();
        // Marks the link up. The engine notices it at the poll one second later.
        dialer.connect();
        scheduler.advance(1000);
    }

    // Requests recorded for one endpoint, in the order they were sent.
    QList<ScriptedTransport::Request> posts(const char* endpoint) const {
        QList<ScriptedTransport::Request> found;
        for (const auto& r : http.requests) {
            if (r.url == url(endpoint))
                found << r;
        }
        return found;
    }
};

} // namespace qv::test
