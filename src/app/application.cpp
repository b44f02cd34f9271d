/*
 * Builds every part of the client and wires them together, then runs it. Parts holds the parts as
 * members, so they are built in declaration order and destroyed in reverse. Parts that need a
 * window before it exists get a forwarding port whose target is filled in later. The constructor
 * makes the main window procedure, the main window and the speed test window and connects their
 * signals and callbacks. run() watches for ending signals, loads the routing socket, undoes what a
 * dead run left, shows the modal sign-in and, only after a sign-in, shows the main window and
 * enters the event loop.
 */
#include "app/application.h"
#include "app/privilegedbackends.h"

#include "catalogue/catalogue.h"
#include "catalogue/clipboard.h"
#include "catalogue/focus.h"
#include "catalogue/icmpproberfactory.h"
#include "catalogue/latencytest.h"
#include "catalogue/savedselection.h"
#include "connection/connectionengine.h"
#include "connection/dialerlinkaddress.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/fallbacksecretstore.h"
#include "core/hotkeys.h"
#include "core/keychainsecretstore.h"
#include "core/keyfilesecretstore.h"
#include "core/language.h"
#include "core/languageprocedure.h"
#include "core/mainwindowmodel.h"
#include "core/protectedpassword.h"
#include "core/qtscheduler.h"
#include "core/random.h"
#include "core/settingsprocedure.h"
#include "core/sharedstate.h"
#include "core/signinwindowmodel.h"
#include "core/strings4.h"
#include "core/updatenotice.h"
#include "host/fielddecoding.h"
#include "routing/dnsswitch.h"
#include "routing/iphelperlines.h"
#include "routing/routeplans.h"
#include "service/accounthost.h"
#include "service/agreedvalues.h"
#include "service/curltransport.h"
#include "service/linelistprocedure.h"
#include "service/postform.h"
#include "service/signinprocedure.h"
#include "session/advancedsettings.h"
#include "session/mainwindowprocedure.h"
#include "ui/advancedsettingsdialog.h"
#include "ui/changepassworddialog.h"
#include "ui/desktopurlopener.h"
#include "ui/mainwindow.h"
#include "ui/qtclipboard.h"
#include "ui/qtmessageboxes.h"
#include "ui/registerdialog.h"
#include "ui/signinwindow.h"
#include "ui/speedtestwindow.h"
#include "ui/unixsignalwatcher.h"
#include "ui/webprofilecleaner.h"
#include "ui/widgetfocus.h"
#include "ui/x11hotkeys.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QSessionManager>
#include <csignal>

namespace qv {

namespace {

// The main window's port, forwarded once the window exists (the window and
// its procedure need each other).
class ForwardingWindowPort : public MainWindowPort {
public:
    void minimise() override {
        if (target)
            target->minimise();
    }
    void restoreFromTray() override {
        if (target)
            target->restoreFromTray();
    }
    void closeWindow() override {
        if (target)
            target->closeWindow();
    }
    void setTrayEnabled(bool enabled) override {
        if (target)
            target->setTrayEnabled(enabled);
    }
    // The code is recorded even with no target, so run() can return it whether or not a window
    // ever ended the process.
    void endProcess(int code) override {
        ended = true;
        exitCode = code;
        if (target)
            target->endProcess(code);
    }
    // Null until the Application constructor points it at the main window; calls made before then
    // are dropped.
    MainWindowPort* target = nullptr;
    bool ended = false;
    int exitCode = 0;
};

// The tray of the main window, which is built after the engine.
class ForwardingTray : public Tray {
public:
    void showBalloon(const QString& title, const QString& text, Icon icon, int timeoutMs) override {
        if (target)
            target->showBalloon(title, text, icon, timeoutMs);
    }
    void setHint(const QString& hint) override {
        if (target)
            target->setHint(hint);
    }
    void minimiseToTray() override {
        if (target)
            target->minimiseToTray();
    }
    void setAnimated(bool animated) override {
        if (target)
            target->setAnimated(animated);
    }
    // The engine takes this tray before the main window exists; the constructor later sets the
    // target to the main window.
    Tray* target = nullptr;
};

// Lets the sign-in procedure be built before the sign-in window it drives; run() sets the target
// only while that window is open.
class ForwardingSignInPort : public SignInWindowPort {
public:
    void focus(const QString& control) override {
        if (target)
            target->focus(control);
    }
    void repaint() override {
        if (target)
            target->repaint();
    }
    void closeWindow() override {
        if (target)
            target->closeWindow();
    }
    void showUpdateNotice() override {
        if (target)
            target->showUpdateNotice();
    }
    void destroyBulletin() override {
        if (target)
            target->destroyBulletin();
    }
    SignInWindowPort* target = nullptr;
};

// If the key cannot be opened, both fields stay as a default SavedSelection has them; otherwise
// the area and then the line are read as strings.
SavedSelection readSavedSelection(const SettingsFiles& files) {
    SavedSelection saved;
    strings4 store(files);
    store.setroot(RegistryRoot::LocalMachine);
    if (!store.openkey(QStringLiteral("\\SOFTWARE\\zovorizi"), false))
        return saved;
    store.selectvalue(QStringLiteral("AREACombobox2"));
    saved.area = store.readstring(false);
    store.selectvalue(QStringLiteral("IPCombobox2"));
    saved.line = store.readstring(false);
    return saved;
}

} // namespace

// Each member's initialiser may only use members declared above it: agreed and keys read config,
// the DNS switch needs the link address, and the route plans need the DNS switch.
struct Application::Parts {
    Config config;
    AgreedValues agreed = AgreedValues::fromConfig(config);
    DecodingKeys keys = DecodingKeys::fromConfig(config);
    SettingsFiles files = SettingsFiles::standard();
    QtScheduler scheduler;
    SharedState state;
    CurlTransport http{config};
    QtMessageBoxes boxes;
    DesktopUrlOpener opener;
    KeychainSecretStore keychain;
    KeyFileSecretStore keyFiles{KeyFileSecretStore::standardDirectory()};
    FallbackSecretStore secrets{keychain, keyFiles};
    ProtectedPassword password{&secrets};
    X11HotKeys hotkeys;
    QtClipboard clipboard;
    WidgetFocus focus;
    std::unique_ptr<IcmpProber> prober = makeIcmpProber();

    MainWindowModel mainModel;
    SignInWindowModel signinModel;
    LanguageProcedure language{state, signinModel, mainModel};
    UpdateNotice notice{state, opener};
    SettingsProcedure settings{state, mainModel.settings, boxes, hotkeys, files};

    PrivilegedBackEnds backEnds{config, files, &scheduler};
    // References into backEnds, which is declared above, so they stay valid for as long as Parts
    // lives.
    IpHelper& iphelper = backEnds.ipHelper();
    Dialer& dialer = backEnds.dialer();
    DialerLinkAddress linkAddress{dialer, state};
    DnsSwitch dns{state, iphelper, backEnds.interfaceDns(), linkAddress};
    RoutePlans routes{state, iphelper, dns};
    AdvancedSettings advanced{state, dns, boxes, files};
    AccountHost accountHost = AccountHost::fromConfig(config);

    // The reader captures this, so each call rereads the saved selection from the settings files
    // at that moment rather than once at start.
    Catalogue catalogue{
        state, boxes, clipboard, focus, [this] { return readSavedSelection(files); }, keys};
    LatencyTest latency{state, scheduler, catalogue, *prober, boxes, focus};
    LineListRefresh refresh{state, http, boxes, scheduler, agreed.maxLineListBytes};

    WebProfileCleaner cleaner;
    SystemClock clock;
    SystemRandom random;
    ForwardingTray tray;
    ConnectionEngine engine{EnginePorts{state, mainModel, catalogue, latency, settings, routes,
                                        dialer, backEnds.ras(), cleaner, http, boxes, tray, focus,
                                        scheduler, clock, random, agreed, keys}};

    // These four are filled in the Application constructor rather than here, because the procedure
    // needs the window port and the window needs the procedure.
    ForwardingWindowPort windowPort;
    std::unique_ptr<MainWindowProcedure> procedure;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<SpeedTestWindow> speedTestWindow;
};

Application::Application() : p_(std::make_unique<Parts>()) {
    auto& p = *p_;
    p.procedure = std::make_unique<MainWindowProcedure>(
        MainWindowProcedure::Parts{p.state, p.mainModel, p.catalogue, p.settings, p.routes, p.dns,
                                   p.boxes, p.windowPort, p.engine, p.scheduler, p.agreed});
    p.mainWindow = std::make_unique<MainWindow>(MainWindow::Parts{
        p.state, p.mainModel, *p.procedure, p.refresh, p.catalogue, p.latency, p.focus, p.engine});
    // From here on, calls through the window port and the tray reach the main window.
    p.windowPort.target = p.mainWindow.get();
    p.tray.target = p.mainWindow.get();
    p.speedTestWindow = std::make_unique<SpeedTestWindow>(p.latency, p.mainWindow.get());
    QObject::connect(p.mainWindow.get(), &MainWindow::registerRequested,
                     [this] { openRegister(p_->mainWindow.get()); });
    QObject::connect(p.mainWindow.get(), &MainWindow::changePasswordRequested, [&p] {
        ChangePasswordDialog::run(p.state, p.http, p.accountHost, p.mainWindow.get());
    });
    QObject::connect(p.mainWindow.get(), &MainWindow::advancedRequested, [&p] {
        AdvancedSettingsDialog::run(p.mainWindow.get(), p.advanced, &p.boxes);
    });
    // Whatever hot key arrives clicks the hidden one-key change item.
    p.hotkeys.pressed = [&p](int) { p.engine.HotKeyDown(); };
    p.language.applied = [&p] {
        p.catalogue.applylanguage();
        p.latency.applylanguage();
    };
    // Message boxes open over the main window; run() moves them to the sign-in window while it is
    // open and then moves them back.
    p.boxes.setParent(p.mainWindow.get());
    // After a line list refresh, the selectors are refilled first and the rows are rebuilt from
    // the area then selected.
    p.refresh.rebuildCatalogue = [&p] {
        p.catalogue.loadlines();
        p.catalogue.AreaTxt2Change();
    };
}

Application::~Application() = default;

void Application::openRegister(QWidget* parent) {
    auto& p = *p_;
    // The registration carries the machine's identity, read from its tables.
    QStringList routeLines;
    QStringList adapterLines;
    // Both lists are filled from the IP helper's view of the routing table and the adapters.
    RouteTableLines(p.iphelper, &routeLines);
    AdapterLines(p.iphelper, &adapterLines);
    RegisterDialog::run(p.state, p.http,
                        RegisterProcedure::Identity::ofHost(routeLines, adapterLines),
                        p.accountHost, parent);
}

int Application::run() {
    auto& p = *p_;
    // A kill, Ctrl+C, a closed terminal or the end of the desktop session
    // runs the exit sequence, which hangs up and puts routes and DNS back.
    UnixSignalWatcher endSignals({SIGTERM, SIGINT, SIGHUP},
                                 [&p](int) { p.mainWindow->endSession(); });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest,
                     [&p] { p.mainWindow->endSession(); });
    // Start-up: the routing socket first. Whatever a run that died left on
    // the machine is undone before anything else (its links hung up, its
    // routes taken back; its DNS servers were put back when the DNS back
    // end was made), so none of it mixes with this run's; through the
    // helper service, the service has done that already. Then the sign-in,
    // modal.
    p.iphelper.load();
    // Through the helper service this does nothing; only a client that changes the machine itself
    // restores and takes a route record.
    p.backEnds.restoreAtStart(p.routes);
    // The caption is set before the first draw so the window opens titled in the current language.
    p.mainModel.captions.insert(QStringLiteral("window"), Language::apptitle(p.state.langtype));
    p.mainWindow->draw();
    {
        ForwardingSignInPort port;
        SignInProcedure signin(p.state, p.signinModel, p.mainModel,
                               SignInProcedure::Ports{p.http, p.boxes, port, p.opener, p.password},
                               p.agreed, p.files);
        signin.applyLanguage = [&p] { p.language.langChange(); };
        signin.startVercheck = [&p] { p.engine.startvercheck(); };
        SignInWindow window(SignInWindow::Parts{
            p.state, p.signinModel, signin, p.language, p.notice, p.scheduler, signin.bannerUrl(),
            serverurl(p.agreed.bannerHost, QStringLiteral("/qvrnclient73/right.htm"))});
        window.onRegister = [this, &window] { openRegister(&window); };
        port.target = &window;
        p.boxes.setParent(&window);
        // Blocks until the sign-in window closes; state.signedin then says whether a sign-in
        // happened.
        window.exec();
        // The window is destroyed at the end of this block, so the port's target is cleared first.
        port.target = nullptr;
        p.boxes.setParent(p.mainWindow.get());
    }
    if (!p.state.signedin) {
        // Closed without signing in: the exit sequence runs and writes nothing.
        p.mainWindow->close();
        // Returns the code recorded by endProcess during the close, or 0 if nothing called it.
        return p.windowPort.exitCode;
    }
    // The advanced settings' loading, once, before the main window shows.
    p.advanced.loadAtStart();
    // The tray is enabled only after a successful sign-in.
    p.mainWindow->setTrayEnabled(true);
    // Routes, dialling and latency need network rights: say plainly which
    // are missing rather than fail later in silence.
    const QStringList missing = p.backEnds.missingRights(p.state.langtype);
    if (!missing.isEmpty())
        p.boxes.show(missing.join(QLatin1Char('\n')), Language::apptitle(p.state.langtype),
                     MessageBoxes::Icon::Warning, MessageBoxes::Buttons::Ok);
    p.mainWindow->show();
    const int code = QApplication::exec();
    // A code given through endProcess takes precedence over the event loop's own result.
    return p.windowPort.ended ? p.windowPort.exitCode : code;
}

} // namespace qv
