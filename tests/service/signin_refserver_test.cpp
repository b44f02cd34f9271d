// The sign-in and the line list against the reference management server on
// loopback, over the real HTTP transport.
#include "core/languageprocedure.h"
#include "core/mainwindowmodel.h"
#include "core/manualscheduler.h"
#include "core/protectedpassword.h"
#include "core/sharedstate.h"
#include "core/signinwindowmodel.h"
#include "core/urlopener.h"
#include "service/curltransport.h"
#include "service/linelistprocedure.h"
#include "service/signinprocedure.h"
#include "support/memorysecretstore.h"
#include "support/recordingmessageboxes.h"
#include "support/refserverprocess.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Only closeWindow leaves a trace, which is how the tests tell that sign-in succeeded.
class NullWindow : public SignInWindowPort {
public:
    void focus(const QString&) override {}
    void repaint() override {}
    void closeWindow() override { closed = true; }
    void showUpdateNotice() override {}
    void destroyBulletin() override {}
    bool closed = false;
};

class NoOpener : public UrlOpener {
public:
    // Refuses every URL, so sign-in never opens a browser during a test.
    bool openUrl(const QString&) override { return false; }
};

struct Client {
    // The procedure is the last member declared, so it is built after everything it references,
    // despite its initializer coming first. Settings files go into the temporary directory.
    explicit Client(AgreedValues agreed)
        : procedure(state, signin, main,
                    SignInProcedure::Ports{http, boxes, window, opener, password}, agreed,
                    SettingsFiles::inDirectory(dir.path())) {
        // The procedure's language hook runs the real LanguageProcedure, so changing the language
        // also changes the server paths.
        procedure.applyLanguage = [this] { language.langChange(); };
    }
    QTemporaryDir dir;
    SharedState state;
    SignInWindowModel signin;
    MainWindowModel main;
    CurlTransport http;
    test::RecordingMessageBoxes boxes;
    NullWindow window;
    NoOpener opener;
    test::MemorySecretStore secrets;
    ProtectedPassword password{&secrets};
    LanguageProcedure language{state, signin, main};
    SignInProcedure procedure;

    void signIn(const QString& user, const QString& pass) {
        signin.edt_user.text = user;
        signin.edt_pass.text = pass;
        procedure.btn_loginClick();
    }
};

// Only the two discovery hosts are set; every other agreed value keeps its default.
AgreedValues hosts(const QString& primary, const QString& fallback) {
    AgreedValues a;
    a.discoveryPrimary = primary;
    a.discoveryFallback = fallback;
    return a;
}

// Turns each recorded request into METHOD path text so that whole sequences can be compared.
QStringList paths(const QList<QJsonObject>& requests) {
    QStringList list;
    for (const auto& r : requests)
        list << r["method"].toString() + " " + r["path"].toString();
    return list;
}

} // namespace

TEST(SignInAgainstReferenceServer, DemoAccountSignsInAndGetsTheCatalogue) {
    // Two listeners: the first also serves the banner, and both serve discovery and management.
    test::RefServerProcess server({"discovery,management,banner", "discovery,management"});
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    Client client(hosts(server.address(0), server.address(1)));
    client.signIn("demo", "demo123");

    ASSERT_TRUE(client.state.signedin) << client.signin.Label3.text.toStdString();
    EXPECT_TRUE(client.window.closed);
    // Discovery fills serverhost and serverhost2 with the two listeners in order.
    EXPECT_EQ(client.state.serverhost, server.address(0));
    EXPECT_EQ(client.state.serverhost2, server.address(1));
    EXPECT_EQ(client.state.clientip, "127.0.0.1");
    EXPECT_FALSE(client.state.loginreply.isEmpty());
    EXPECT_GE(client.state.linelist.sectionNames().size(), 3);
    EXPECT_TRUE(client.state.linelist.sectionNames().contains(QStringLiteral("华东")));

    const auto requests = server.requests();
    // Sign-in makes exactly three requests: the discovery GET, the credentials POST and the
    // line-list GET.
    ASSERT_EQ(paths(requests), (QStringList{"GET /sysadmin/useradmin/netcheckqvrn73.php",
                                            "POST /sysadmin/useradmin/usercheckqvrn73.php",
                                            "GET /sysadmin/useradmin/vpnlistqvrn73.php"}));
    // The bytes of the credentials post and of the list query.
    EXPECT_EQ(requests[1]["body"].toString(), "UserID=demo&Upassword=demo123");
    EXPECT_TRUE(requests[1]["requestline"].toString().endsWith("HTTP/1.0"));
    // The list query carries viewstr from the sign-in reply, followed by a doubled & before
    // viewuser.
    EXPECT_EQ(requests[2]["query"].toString(),
              "viewstr=" + client.state.viewstr + "&&viewuser=demo");
}

TEST(SignInAgainstReferenceServer, WrongPasswordEnglishAndFallbackDiscovery) {
    // Only the fallback answers discovery; the management host it names is
    // the primary listener, which the client then tries first.
    test::RefServerProcess server({"management,banner", "discovery,management"},
                                  {"managementhost=auto"});
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    Client client(hosts("127.0.0.1:1", server.address(1)));
    // Language index 1 followed by langChange selects English, which switches the server paths to
    // their _en variants.
    client.signin.lang.index = 1;
    client.language.langChange();
    client.signIn("demo", "wrong");
    EXPECT_FALSE(client.state.signedin);
    ASSERT_EQ(client.boxes.shown.size(), 1);
    EXPECT_EQ(client.boxes.shown[0].text, "The user name or password is incorrect");
    // serverhost ends as the second listener.
    EXPECT_EQ(client.state.serverhost, server.address(1));
    EXPECT_EQ(paths(server.requests()).last(), "POST /sysadmin/useradmin/usercheckqvrn73_en.php");

    // The same client then signs in with the right password, without restarting discovery state by
    // hand.
    client.signIn("demo", "demo123");
    EXPECT_TRUE(client.state.signedin);
    EXPECT_EQ(paths(server.requests()).last(), "GET /sysadmin/useradmin/vpnlistqvrn73_en.php");
}

TEST(SignInAgainstReferenceServer, RefreshReplacesTheListAndAnEmptyReplyKeepsIt) {
    test::RefServerProcess server({"discovery,management,banner", "discovery,management"});
    ASSERT_TRUE(server.started()) << server.failure().toStdString();
    Client client(hosts(server.address(0), server.address(1)));
    client.signIn("demo", "demo123");
    ASSERT_TRUE(client.state.signedin);

    ManualScheduler scheduler;
    // LineListRefresh uses the shared state and transport; ManualScheduler runs nothing on its
    // own.
    LineListRefresh refresh(client.state, client.http, client.boxes, scheduler);
    int rebuilds = 0;
    refresh.rebuildCatalogue = [&] { ++rebuilds; };
    // Clearing the list first proves that the refresh refilled it instead of keeping the old one.
    client.state.linelist = LineList();
    refresh.N14Click();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_GE(client.state.linelist.sectionNames().size(), 3);
    // A refresh uses its own path, separate from the sign-in list query.
    EXPECT_EQ(paths(server.requests()).last(), "GET /sysadmin/useradmin/flushvpnlistqvrn73.php");

    // The server goes away: the message, and the old list stays.
    const QStringList before = client.state.linelist.sectionNames();
    // Port 1 on loopback has no listener, so this refresh fails.
    client.state.serverhost = "127.0.0.1:1";
    refresh.N14Click();
    // A failed refresh calls no rebuild and leaves the list as it was; the message is in
    // Simplified, the language this client keeps.
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(client.state.linelist.sectionNames(), before);
    ASSERT_FALSE(client.boxes.shown.isEmpty());
    EXPECT_EQ(client.boxes.shown.last().text, QStringLiteral("无法更新服务器列表，请稍后再试"));
}
