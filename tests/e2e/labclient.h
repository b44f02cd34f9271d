#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/cataloguesupport.h"
#include "catalogue/icmpproberfactory.h"
#include "catalogue/latencytest.h"
#include "connection/connectionengine.h"
#include "connection/dialerlinkaddress.h"
#include "connection/pppd/pppddialer.h"
#include "connection/pppd/xl2tpdparameters.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/languageprocedure.h"
#include "core/mainwindowmodel.h"
#include "core/protectedpassword.h"
#include "core/qtscheduler.h"
#include "core/random.h"
#include "core/settingsprocedure.h"
#include "core/sharedstate.h"
#include "core/signinwindowmodel.h"
#include "core/tray.h"
#include "core/urlopener.h"
#include "host/browsercleaner.h"
#include "routing/dnsswitch.h"
#include "routing/interfacednsfactory.h"
#include "routing/netlinkiphelper.h"
#include "routing/routeplans.h"
#include "routing/routerecord.h"
#include "service/curltransport.h"
#include "service/signinprocedure.h"
#include "session/mainwindowport.h"
#include "session/mainwindowprocedure.h"
#include "support/memorysecretstore.h"
#include "support/nullmainwindow.h"
#include "support/recordingengine.h"
#include "support/recordinghotkeys.h"
#include "support/recordingmessageboxes.h"

#include <QTemporaryDir>
#include <functional>

namespace qv::test {

class QuietTray : public Tray {
public:
    void showBalloon(const QString& title, const QString& text, Icon, int) override {
        // Stored as "title: text", the form the redial test searches with contains.
        balloons << title + ": " + text;
    }
    void setHint(const QString&) override {}
    void minimiseToTray() override {}
    void setAnimated(bool) override {}
    QStringList balloons;
};

class NoCleaning : public BrowserCleaner {
public:
    // Reports success without touching any browser data.
    bool clearcookies() override { return true; }
    bool clearurlcache() override { return true; }
};

class NoSignInWindow : public SignInWindowPort {
public:
    void focus(const QString&) override {}
    void repaint() override {}
    void closeWindow() override {}
    void showUpdateNotice() override {}
    void destroyBulletin() override {}
};

class NoOpener : public UrlOpener {
public:
    bool openUrl(const QString&) override { return false; }
};

// The client as it runs inside the lab, with every real back end but the
// windows: real dialling, routes, DNS files, HTTP and ICMP, on the event
// loop's own timers.
struct LabClient {
    LabClient();
    ~LabClient();

    // Signs in as the lab's demo account and runs the first show.
    bool start();
    // Runs the event loop until done() holds or ms have passed.
    bool waitFor(const std::function<bool()>& done, int ms);
    // Picks the line named in the lab's catalogue (any area).
    bool choose(const QString& name);

    // Declared first, so its path exists before files is built from it; it is also destroyed last,
    // after every member that may still write settings into it.
    QTemporaryDir dir;
    Config config;
    AgreedValues agreed = AgreedValues::fromConfig(config);
    DecodingKeys keys = DecodingKeys::fromConfig(config);
    SettingsFiles files = SettingsFiles::inDirectory(dir.path());
    QtScheduler scheduler;
    SharedState state;
    CurlTransport http{config};
    RecordingMessageBoxes boxes;
    RecordingHotKeys hotkeys;
    RecordingClipboard clipboard;
    RecordingFocus focus;
    // The prober the client picks: ping sockets where the node opens them.
    std::unique_ptr<IcmpProber> ownProber = makeIcmpProber();
    // Refers to the object ownProber holds; ownProber is declared just above, so it is already
    // built here and is destroyed after this reference's users.
    IcmpProber& prober = *ownProber;
    MainWindowModel model;
    SignInWindowModel signin;
    LanguageProcedure language{state, signin, model};
    SettingsProcedure settings{state, model.settings, boxes, hotkeys, files};
    NetlinkIpHelper iphelper;
    // Must come before dns, which dereferences it in its initialiser; the constructor also hands
    // its raw pointer to iphelper.
    std::unique_ptr<InterfaceDns> interfaceDns = makeInterfaceDns(config);
    PppdSettings dialerSettings = PppdSettings::fromConfig(config);
    PppdDialer dialer{dialerSettings};
    DialerLinkAddress linkAddress{dialer, state};
    DnsSwitch dns{state, iphelper, *interfaceDns, linkAddress};
    RoutePlans routes{state, iphelper, dns};
    // Declared after routes, so it is attached in the constructor body with setRecord rather than
    // in routes' initialiser.
    RouteRecord routeRecord = RouteRecord::fromConfig(config);
    Catalogue catalogue{state, boxes, clipboard, focus, {}, keys};
    LatencyTest latency{state, scheduler, catalogue, prober, boxes, focus};
    Xl2tpdParameters ras{dialerSettings, files, &scheduler};
    NoCleaning cleaner;
    QuietTray tray;
    SystemClock clock;
    SystemRandom random;
    // Gathers the parts above into one EnginePorts; every one must already be constructed, so
    // engine stays below them all.
    ConnectionEngine engine{EnginePorts{state, model, catalogue, latency, settings, routes, dialer,
                                        ras, cleaner, http, boxes, tray, focus, scheduler, clock,
                                        random, agreed, keys}};
    NullMainWindow window;
    // Declared last, after engine and window, both of which it is given.
    MainWindowProcedure life{MainWindowProcedure::Parts{
        state, model, catalogue, settings, routes, dns, boxes, window, engine, scheduler, agreed}};
};

} // namespace qv::test
