/*
 * Drives SignInProcedure end to end against scripted HTTP replies, a recording window, message
 * boxes and URL opener, an in-memory secret store and a settings store in a temporary directory.
 * Each test scripts replies by URL, sets the sign-in fields, calls btn_loginClick or FormCreate,
 * then checks the shared state, the main window labels, the requests in the order sent, the window
 * calls and the stored values. The pinned flow is a discovery GET on the primary and then the
 * fallback host, an account POST to the host that answered and then the other one, and a GET of
 * the line list keyed by a viewstr check value. A URL with no scripted reply behaves as no answer,
 * which is how the tests make hosts fail.
 */
#include "core/languageprocedure.h"
#include "core/mainwindowmodel.h"
#include "core/protectedpassword.h"
#include "core/sharedstate.h"
#include "core/signinwindowmodel.h"
#include "core/strings4.h"
#include "core/urlopener.h"
#include "service/md5hex.h"
#include "service/signinprocedure.h"
#include "support/memorysecretstore.h"
#include "support/recordingmessageboxes.h"
#include "support/scriptedtransport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// The fallback URL carries port 8005 although agreed.discoveryFallback is the bare f.test, so the
// procedure supplies that port itself.
const QString primary = "http://p.test:8006/sysadmin/useradmin/netcheckqvrn73.php";
const QString fallback = "http://f.test:8005/sysadmin/useradmin/netcheckqvrn73.php";
const QString discoveryReply =
    "203.0.113.7-198.51.100.9|7.3-1-x-218000|m.test:8006|(http://dl.test/new.exe)|x";

// Logs each port call as a short text so tests can compare whole call sequences. onNotice lets a
// test act while the update notice is up, for example by setting state.updatechoice.
class RecordingWindow : public SignInWindowPort {
public:
    void focus(const QString& control) override { calls << "focus " + control; }
    void repaint() override { calls << "repaint"; }
    void closeWindow() override { calls << "close"; }
    void showUpdateNotice() override {
        calls << "notice";
        if (onNotice)
            onNotice();
    }
    void destroyBulletin() override { calls << "destroy bulletin"; }
    QStringList calls;
    std::function<void()> onNotice;
};

// Records each URL and reports success without opening anything.
class RecordingOpener : public UrlOpener {
public:
    bool openUrl(const QString& url) override {
        opened << url;
        return true;
    }
    QStringList opened;
};

// Members are initialised in declaration order. dir must precede files, secrets must precede
// password, and every object procedure takes by reference must be declared before it.
class SignInTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    SettingsFiles files = SettingsFiles::inDirectory(dir.path());
    SharedState state;
    SignInWindowModel signin;
    MainWindowModel main;
    test::ScriptedTransport http;
    test::RecordingMessageBoxes boxes;
    RecordingWindow window;
    RecordingOpener opener;
    test::MemorySecretStore secrets;
    ProtectedPassword password{&secrets};
    // The primary discovery host is given with a port and the fallback without one; the expected
    // URLs above show both forms.
    AgreedValues agreed = [] {
        AgreedValues a;
        a.discoveryPrimary = "p.test:8006";
        a.discoveryFallback = "f.test";
        return a;
    }();
    LanguageProcedure language{state, signin, main};
    SignInProcedure procedure{state,  signin,
                              main,   SignInProcedure::Ports{http, boxes, window, opener, password},
                              agreed, files};
    // Counts calls to the startVercheck hook, which SetUp replaces so that no real version check
    // runs.
    int vercheckStarts = 0;

    // applyLanguage is routed into LanguageProcedure so a restored or changed language really
    // switches endpoints and labels. Every test starts with the user alice and the password pw.
    void SetUp() override {
        procedure.startVercheck = [this] { ++vercheckStarts; };
        procedure.applyLanguage = [this] { language.langChange(); };
        signin.edt_user.text = "alice";
        signin.edt_pass.text = "pw";
    }
    // Computes the viewstr the procedure must put into the line list URL.
    QString viewstrOf(const QString& u, const QString& p) { return viewstr(u, p, agreed); }
    // Reads a value under Software\zovorizi in the file-backed user store. "<missing>" keeps an
    // absent value distinct from an empty one.
    QString stored(const QString& name) {
        strings4 s(files);
        s.setroot(RegistryRoot::CurrentUser);
        s.openkey("Software\\zovorizi", true);
        s.selectvalue(name);
        return s.valueexists(name) ? s.readstring(false) : QStringLiteral("<missing>");
    }
    // Opens the key with creation allowed, so a fresh store gets it.
    void store(const QString& name, const QString& value) {
        strings4 s(files);
        s.setroot(RegistryRoot::CurrentUser);
        s.openkey("Software\\zovorizi", true);
        s.selectvalue(name);
        s.writestring(value);
    }
};

} // namespace

// Pins the check value recipes as nested md5hex calls. For viewstr, the hex of the outer hash
// loses its first 8 characters, is hashed again and cut to 8, so its length is always 8.
TEST_F(SignInTest, CheckValuesAreChainsOfMd5) {
    EXPECT_EQ(userhash("alice", agreed), md5hex(md5hex("alice") + "qvrn"));
    EXPECT_EQ(passhash("pw", agreed), md5hex(md5hex("pw") + "zovor"));
    const QString v = viewstr("alice", "pw", agreed);
    EXPECT_EQ(v, md5hex(md5hex(md5hex("alicepw")).mid(8)).left(8));
    EXPECT_EQ(v.size(), 8);
    EXPECT_EQ(checkkey2(checkkey1("a", "b", agreed), agreed),
              md5hex(md5hex("abqorvane") + "gamenet"));
}

// Each empty field gives exactly one warning and focuses that field. Across both cases not a
// single HTTP request goes out.
TEST_F(SignInTest, EmptyFieldsStopBeforeAnyRequest) {
    const struct {
        const char* user;
        const char* pass;
        const char* message;
        const char* focus;
    } cases[] = {
        {"", "pw", "账号不能为空", "focus edt_user"},
        {"alice", "", "密码必须输入", "focus edt_pass"},
    };
    // The fixture lives across the loop, so each case clears what the previous one recorded.
    for (const auto& c : cases) {
        boxes.shown.clear();
        window.calls.clear();
        signin.edt_user.text = c.user;
        signin.edt_pass.text = c.pass;
        procedure.btn_loginClick();
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Warning);
        EXPECT_EQ(window.calls, QStringList{c.focus});
    }
    EXPECT_TRUE(http.requests.isEmpty());
}

// Blanks pass the emptiness check, which sees the untrimmed text, and are then trimmed to "".
// requests[1] is the sign-in POST that follows the discovery GET, and form[0] is its UserID field.
TEST_F(SignInTest, AUserNameOfBlanksIsSentAsAnEmptyUserId) {
    signin.edt_user.text = "   ";
    http.reply(primary, discoveryReply);
    procedure.btn_loginClick();
    ASSERT_GE(http.requests.size(), 2);
    EXPECT_EQ(http.requests[1].form[0].name, "UserID");
    EXPECT_EQ(http.requests[1].form[0].value, "");
}

TEST_F(SignInTest, PrimaryDiscoveryAnswersAndSignInSucceeds) {
    http.reply(primary, discoveryReply);
    http.reply("http://m.test:8006/sysadmin/useradmin/usercheckqvrn73.php", "VIP 2027-01-01");
    const QString list = "http://m.test:8006/sysadmin/useradmin/vpnlistqvrn73.php?viewstr=" +
                         viewstrOf("alice", "pw") + "&&viewuser=alice";
    // One section named 华东 with one entry; only its section name is checked below.
    http.reply(list, "[华东]\nline1=abc,99%,1,1|1,\n");
    signin.chkpass.checked = true;
    // Padded with spaces: it is posted trimmed (see the "trimmed" check below) but stored as
    // typed.
    signin.edt_user.text = " alice ";
    signin.edt_pass.text = "pw";
    procedure.btn_loginClick();

    EXPECT_TRUE(state.signedin);
    EXPECT_EQ(state.serverhost, "m.test:8006");
    // serverhost2 keeps the other host, the fallback discovery host with its port, for later
    // switching.
    EXPECT_EQ(state.serverhost2, "f.test:8005");
    EXPECT_EQ(state.clientip, "203.0.113.7");
    EXPECT_EQ(state.bypassip, "198.51.100.9");
    EXPECT_EQ(state.serverversion, "7.3");
    EXPECT_EQ(state.updateflag, "1");
    EXPECT_EQ(state.reportinterval, "218000");
    EXPECT_EQ(state.downloadurl, "http://dl.test/new.exe");
    EXPECT_EQ(state.loginuser, "alice");
    EXPECT_EQ(state.loginreply, "VIP 2027-01-01");
    EXPECT_EQ(state.registerurl,
              "http://m.test:8006/sysadmin/useradmin/user_self_new_saveqvrn73.php");
    EXPECT_EQ(state.changepassurl, "http://m.test:8006/sysadmin/useradmin/mypass_saveqvrn73.php");
    EXPECT_EQ(main.userlabel.text, QStringLiteral("用户名：alice  VIP 2027-01-01"));
    EXPECT_EQ(main.localiplabel.text, QStringLiteral("本地IP为：203.0.113.7"));
    EXPECT_EQ(main.statuslabel.text, QStringLiteral("未连接"));
    EXPECT_EQ(state.linelist.sectionNames(), QStringList{QStringLiteral("华东")});
    // Exactly three requests: the POST succeeded on the management host, so the fallback host is
    // never tried.
    EXPECT_EQ(http.urls(),
              (QStringList{"GET " + primary,
                           "POST http://m.test:8006/sysadmin/useradmin/usercheckqvrn73.php",
                           "GET " + list}));
    EXPECT_EQ(http.requests[1].timeoutMs, 2000);
    EXPECT_EQ(http.requests[1].form[0].value, "alice"); // trimmed
    // After success the window is repainted, closed and the bulletin destroyed, in that order.
    EXPECT_EQ(window.calls, (QStringList{"repaint", "close", "destroy bulletin"}));
    // Version 7.3 is not the update version, so no version check starts.
    EXPECT_EQ(vercheckStarts, 0);
    // Choices are remembered; the user name as typed, the password protected.
    EXPECT_EQ(stored("savepassword"), "1");
    // Language index 0 is stored as "0".
    EXPECT_EQ(stored("savelang"), "0");
    EXPECT_EQ(stored("username"), " alice ");
    // The stored text differs from the password, yet unprotect gives pw back.
    EXPECT_NE(stored("password"), "pw");
    EXPECT_EQ(password.unprotect(stored("password")), "pw");
}

// Only the fallback answers discovery, so only the second GET returns the record.
TEST_F(SignInTest, FallbackDiscoveryAndTheHostSwitchesThatFollow) {
    http.reply(fallback, discoveryReply);
    // The sign-in post goes to the fallback host first; it fails there and
    // moves to the host of field 3, which then serves everything.
    http.reply("http://m.test:8006/sysadmin/useradmin/usercheckqvrn73.php", "ok account");
    procedure.btn_loginClick();
    EXPECT_TRUE(state.signedin);
    EXPECT_EQ(state.serverhost, "m.test:8006");
    // The first four requests: both discovery GETs, then the POST to the fallback host, which
    // fails, then the POST to the field-3 host.
    EXPECT_EQ(http.urls().mid(0, 4),
              (QStringList{"GET " + primary, "GET " + fallback,
                           "POST http://f.test:8005/sysadmin/useradmin/usercheckqvrn73.php",
                           "POST http://m.test:8006/sysadmin/useradmin/usercheckqvrn73.php"}));
    EXPECT_TRUE(http.urls().last().startsWith(
        "GET http://m.test:8006/sysadmin/useradmin/vpnlistqvrn73.php"));
}

// When the fallback host answers the POST, it becomes serverhost and the field-3 host becomes
// serverhost2, the reverse of the primary case.
TEST_F(SignInTest, FallbackDiscoveryWithTheSignInAnsweredThere) {
    http.reply(fallback, discoveryReply);
    http.reply("http://f.test:8005/sysadmin/useradmin/usercheckqvrn73.php", "ok");
    procedure.btn_loginClick();
    EXPECT_EQ(state.serverhost, "f.test:8005");
    EXPECT_EQ(state.serverhost2, "m.test:8006");
}

// With no discovery answer the procedure stops after the two GETs, shows the busy message and
// hides Label3. It does not close the window, so the user can try again.
TEST_F(SignInTest, BothDiscoveryHostsDown) {
    procedure.btn_loginClick();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试"));
    EXPECT_FALSE(signin.Label3.visible);
    EXPECT_FALSE(state.signedin);
    EXPECT_EQ(http.requests.size(), 2);
    EXPECT_FALSE(window.calls.contains("close"));
}

// The cases are a path with a query, a trailing slash, user info, port 0 and an empty host.
TEST_F(SignInTest, AManagementHostThatIsNoPlainHostIsAFailedDiscovery) {
    // Field 3 starts every later URL; anything beyond a host and a port
    // would move later requests elsewhere.
    const char* hostile[] = {"m.test/evil?x=", "m.test:8006/", "u@m.test", "m.test:0", ""};
    // Each host is tried twice, once with a good fallback record and once with both records bad.
    // State and transport are reset before each half.
    for (const char* host : hostile) {
        const QString reply =
            QStringLiteral("1.2.3.4-5.6.7.8|7.3-1-x-1|%1|(http://d.test/)|x").arg(host);
        // Unusable on the primary: the fallback host serves, and the bad
        // host is not even kept as the alternate.
        http.requests.clear();
        http.replies.clear();
        state.signedin = false;
        state.serverhost.clear();
        state.serverhost2.clear();
        http.reply(primary, reply);
        // The alternate host m.test:8006 comes from this good record, not from the rejected one.
        http.reply(fallback, discoveryReply);
        http.reply("http://f.test:8005/sysadmin/useradmin/usercheckqvrn73.php", "acct");
        procedure.btn_loginClick();
        EXPECT_TRUE(state.signedin) << host;
        EXPECT_EQ(state.serverhost, "f.test:8005") << host;
        EXPECT_EQ(state.serverhost2, "m.test:8006") << host;

        // Unusable on both: the sign-in ends as with no discovery answer.
        http.requests.clear();
        http.replies.clear();
        boxes.shown.clear();
        state.signedin = false;
        state.serverhost.clear();
        state.serverhost2.clear();
        http.reply(primary, reply);
        http.reply(fallback, reply);
        procedure.btn_loginClick();
        EXPECT_FALSE(state.signedin) << host;
        // No POST at all: a bad field 3 counts as no discovery answer.
        EXPECT_EQ(http.urls(), (QStringList{"GET " + primary, "GET " + fallback})) << host;
        ASSERT_EQ(boxes.shown.size(), 1) << host;
        EXPECT_EQ(boxes.shown[0].text,
                  QStringLiteral("服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试"));
        EXPECT_FALSE(signin.Label3.visible) << host;
    }
}

// A second procedure with a 256-byte line list bound shares the fixture's state and transport.
TEST_F(SignInTest, ALineListOverTheBoundSignsInWithAnEmptyCatalogue) {
    AgreedValues bounded = agreed;
    bounded.maxLineListBytes = 256;
    SignInProcedure signInBounded{
        state,   signin, main, SignInProcedure::Ports{http, boxes, window, opener, password},
        bounded, files};
    // 20 ASCII characters. Padding with ';' brings the reply to exactly 256 and then 257, so the
    // bound is tested on both sides.
    const QString list = "[SH]\r\nSH1=10.0.0.1\r\n";
    const QString url = "http://m.test:8006/sysadmin/useradmin/vpnlistqvrn73.php?viewstr=" +
                        viewstrOf("alice", "pw") + "&&viewuser=alice";
    // These replies serve both rounds. The line list reply is scripted again per round, and the
    // later reply for a URL is the one served.
    http.reply(primary, discoveryReply);
    http.reply("http://m.test:8006/sysadmin/useradmin/usercheckqvrn73.php", "acct");
    for (const qsizetype size : {256, 257}) {
        http.reply(url, list + QString(size - list.size(), QLatin1Char(';')));
        // Reset so that emptiness reflects only this round.
        state.linelist = LineList{};
        signInBounded.btn_loginClick();
        EXPECT_TRUE(state.signedin) << size;
        EXPECT_EQ(http.urls().last(), "GET " + url);
        // Too long is handled as no answer: the sign-in goes on, the
        // catalogue is empty.
        EXPECT_EQ(state.linelist.isEmpty(), size > 256) << size;
    }
}

// Version 7.4 with flag 3 opens the download and starts the version check. It bumps no vernotices,
// closes the window and never posts the account: only one request is sent.
TEST_F(SignInTest, ForcedUpdateOpensTheDownloadAndPostsNothing) {
    http.reply(primary, "1.2.3.4-5.6.7.8|7.4-3-x-218000|m.test:8006|(https://dl.test/setup.exe)|");
    procedure.btn_loginClick();
    EXPECT_EQ(opener.opened, QStringList{"https://dl.test/setup.exe"});
    EXPECT_EQ(vercheckStarts, 1);
    EXPECT_EQ(state.vernotices, 0);
    EXPECT_TRUE(window.calls.contains("close"));
    EXPECT_FALSE(state.signedin);
    EXPECT_EQ(http.requests.size(), 1);
}

// A file: URL is not opened, yet the window still closes as in the forced case.
TEST_F(SignInTest, ADownloadAddressThatIsNoWebAddressIsNeverOpened) {
    http.reply(primary, "1.2.3.4-5.6.7.8|7.4-3-x-218000|m.test:8006|(file:///bin/sh)|");
    procedure.btn_loginClick();
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_TRUE(window.calls.contains("close"));
}

// Flag 1 shows the notice. A choice of "2" made while the notice is up ends the sign-in and closes
// the window.
TEST_F(SignInTest, UpdateNoticeDownloadEndsCancelContinues) {
    http.reply(primary, "1.2.3.4-5.6.7.8|7.4-1-x-218000|m.test:8006|(http://dl.test/a)|");
    http.reply("http://m.test:8006/sysadmin/useradmin/usercheckqvrn73.php", "acct");
    window.onNotice = [this] { state.updatechoice = "2"; };
    procedure.btn_loginClick();
    EXPECT_EQ(signin.Label3.text,
              QStringLiteral("已经新版本，旧版本可能无法使用，建议您下载最新版本"));
    EXPECT_TRUE(window.calls.contains("notice"));
    EXPECT_TRUE(window.calls.contains("close"));
    EXPECT_FALSE(state.signedin);

    // With no choice the sign-in continues. Both rounds started the version check, hence 2.
    state.updatechoice.clear();
    window.calls.clear();
    window.onNotice = nullptr;
    procedure.btn_loginClick();
    EXPECT_TRUE(window.calls.contains("notice"));
    EXPECT_TRUE(state.signedin);
    EXPECT_EQ(vercheckStarts, 2);
}

// The version field is compared as text: 7.40, 7.5, 8 and empty all skip the update path.
// window.calls is not cleared, so no round ever added a notice.
TEST_F(SignInTest, OnlyExactly74AnnouncesTheUpdate) {
    for (const char* version : {"7.5", "7.40", "7.3", "8", ""}) {
        http.replies.clear();
        http.reply(
            primary,
            QString("1.2.3.4-5.6.7.8|%1-3-x-1|m.test:8006|(http://dl.test/a)|").arg(version));
        http.reply("http://m.test:8006/sysadmin/useradmin/usercheckqvrn73.php", "acct");
        procedure.btn_loginClick();
        EXPECT_EQ(vercheckStarts, 0) << version;
        EXPECT_FALSE(window.calls.contains("notice")) << version;
    }
}

// The exact reply "error" rejects the account with an information box, sets Label3 to the same
// text and refocuses the user name.
TEST_F(SignInTest, ReplyErrorAndEmptyReply) {
    http.reply(primary, discoveryReply);
    http.reply("http://m.test:8006/sysadmin/useradmin/usercheckqvrn73.php", "error");
    procedure.btn_loginClick();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("用户名或密码错误"));
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Information);
    EXPECT_EQ(signin.Label3.text, QStringLiteral("用户名或密码错误"));
    EXPECT_EQ(window.calls.last(), "focus edt_user");
    EXPECT_FALSE(state.signedin);

    // "Error" differs in case: it is account information, so a sign-in.
    http.reply("http://m.test:8006/sysadmin/useradmin/usercheckqvrn73.php", "Error");
    procedure.btn_loginClick();
    EXPECT_TRUE(state.signedin);
    EXPECT_EQ(state.loginreply, "Error");
}

// Discovery worked but neither host answers the POST. The management host is tried first, then the
// fallback. serverhost keeps the discovered host.
TEST_F(SignInTest, NoAnswerOnEitherHostAfterDiscovery) {
    http.reply(primary, discoveryReply);
    procedure.btn_loginClick();
    EXPECT_EQ(http.urls(),
              (QStringList{"GET " + primary,
                           "POST http://m.test:8006/sysadmin/useradmin/usercheckqvrn73.php",
                           "POST http://f.test:8005/sysadmin/useradmin/usercheckqvrn73.php"}));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试"));
    EXPECT_FALSE(signin.Label3.visible);
    EXPECT_EQ(state.serverhost, "m.test:8006");
    EXPECT_FALSE(state.signedin);
}

// langChange turns index 1 or 2 into the _en or _tw endpoint suffix and translated labels.
TEST_F(SignInTest, EnglishAndTraditionalUseTheirEndpointsAndLabels) {
    const struct {
        int index;
        const char* suffix;
        const char* userlabel;
        const char* iplabel;
    } cases[] = {
        {1, "_en", "UserName：bob 李  acct", "Local IP：203.0.113.7"},
        {2, "_tw", "用戶名：bob 李  acct", "本地IP為：203.0.113.7"},
    };
    for (const auto& c : cases) {
        http.replies.clear();
        http.requests.clear();
        signin.lang.index = c.index;
        language.langChange();
        // A space and a non-Latin character check the encoding in the line list URL: %20, then the
        // UTF-8 bytes of 李.
        signin.edt_user.text = QStringLiteral("bob 李");
        http.reply(primary, discoveryReply);
        http.reply(
            QString("http://m.test:8006/sysadmin/useradmin/usercheckqvrn73%1.php").arg(c.suffix),
            "acct");
        procedure.btn_loginClick();
        EXPECT_TRUE(state.signedin);
        EXPECT_EQ(main.userlabel.text, QString::fromUtf8(c.userlabel));
        EXPECT_EQ(main.localiplabel.text, QString::fromUtf8(c.iplabel));
        EXPECT_EQ(http.urls().last(),
                  QString("GET "
                          "http://m.test:8006/sysadmin/useradmin/"
                          "vpnlistqvrn73%1.php?viewstr=%2&&viewuser=bob%20%E6%9D%8E")
                      .arg(c.suffix, viewstrOf(QStringLiteral("bob 李"), "pw")));
        // savelang stores the list index as decimal text.
        EXPECT_EQ(stored("savelang"), QString::number(c.index));
    }
}

// Both stored forms must be wiped when Remember is unchecked; the secret store is seeded with a
// copy as well.
TEST_F(SignInTest, UncheckedRememberLeavesNoPasswordBehind) {
    const struct {
        const char* name;
        QString storedPassword;
    } cases[] = {
        // What an older version wrote: the password in clear text.
        {"ClearTextInTheFile", "oldpw"},
        {"ProtectedInTheSecretStore", password.protect("oldpw")},
    };
    for (const auto& c : cases) {
        // Reseeded per case, since the previous case emptied it.
        secrets.secrets.insert("remembered-password", "oldpw");
        store("username", "old");
        store("password", c.storedPassword);
        http.reply(primary, discoveryReply);
        http.reply("http://m.test:8006/sysadmin/useradmin/usercheckqvrn73.php", "acct");
        signin.chkpass.checked = false;
        procedure.btn_loginClick();
        EXPECT_TRUE(state.signedin) << c.name;
        EXPECT_EQ(stored("savepassword"), "0") << c.name;
        // The stored user name is left as it was; only the password side is cleared.
        EXPECT_EQ(stored("username"), "old") << c.name;
        EXPECT_EQ(stored("password"), "") << c.name;
        EXPECT_TRUE(secrets.secrets.isEmpty()) << c.name;
        // Reads the raw settings file so that no copy of the old password survives anywhere in it.
        QFile file(files.user);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_FALSE(file.readAll().contains("oldpw")) << c.name;
    }
}

// answering false makes protection fail. The user name is still stored, the password is stored
// empty, and a message says so.
TEST_F(SignInTest, NoSecretStoreMeansThePasswordIsNotRemembered) {
    secrets.answering = false;
    http.reply(primary, discoveryReply);
    http.reply("http://m.test:8006/sysadmin/useradmin/usercheckqvrn73.php", "acct");
    signin.chkpass.checked = true;
    signin.edt_pass.text = "topsecret";
    procedure.btn_loginClick();
    EXPECT_EQ(stored("username"), "alice");
    EXPECT_EQ(stored("password"), "");
    // Said plainly, not left to be found out at the next start.
    ASSERT_FALSE(boxes.shown.isEmpty());
    EXPECT_EQ(boxes.shown.last().text,
              QStringLiteral("密码无法在这台电脑上安全保存，下次登录请重新输入"));
}

// savelang "1" and "2" restore lang.index 1 and 2 with langtype 2 and 3. Any other text leaves
// both at the 0 the case starts from. The remembered user and password are restored in every case.
TEST_F(SignInTest, FormCreateRestoresRememberedChoices) {
    const struct {
        const char* savelang;
        int index;
        int langtype;
    } cases[] = {{"1", 1, 2}, {"2", 2, 3}, {"x", 0, 0}, {"", 0, 0}, {"7", 0, 0}};
    for (const auto& c : cases) {
        state.langtype = 0;
        signin.lang.index = 0;
        signin.edt_user.text.clear();
        signin.edt_pass.text.clear();
        signin.chkpass.checked = false;
        store("savepassword", "1");
        store("username", "carol");
        store("password", password.protect("pw2"));
        store("savelang", c.savelang);
        procedure.FormCreate();
        EXPECT_TRUE(signin.chkpass.checked);
        EXPECT_EQ(signin.edt_user.text, "carol");
        EXPECT_EQ(signin.edt_pass.text, "pw2");
        EXPECT_EQ(signin.lang.index, c.index) << c.savelang;
        EXPECT_EQ(state.langtype, c.langtype) << c.savelang;
    }
}
