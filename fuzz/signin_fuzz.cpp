// The discovery and sign-in replies, read alone and then by the sign-in
// driven end to end with the server's replies from the input: the discovery
// reply (from the first or the fallback host), the sign-in reply and the line
// list that follows it. Whatever they hold, a management host is a host and
// a port, every request goes to a host the client chose or was told, only web
// addresses reach the desktop, and the sign-in reply is kept as sent.

#include "core/httptransport.h"
#include "core/language.h"
#include "core/mainwindowmodel.h"
#include "core/protectedpassword.h"
#include "core/sharedstate.h"
#include "core/signinwindowmodel.h"
#include "core/urlopener.h"
#include "fuzzsupport.h"
#include "service/discoveryreply.h"
#include "service/postform.h"
#include "service/signinprocedure.h"
#include "service/signinreply.h"
#include "support/memorysecretstore.h"
#include "support/recordingmessageboxes.h"

#include <QUrl>

using namespace qv;

namespace {

// Answers by what is asked for, since the hosts asked come from the replies.
class ReplyTransport : public HttpTransport {
public:
    QString discovery;
    bool primaryAnswers = true;
    QString signIn;
    QString lineList;
    QStringList urls;

    HttpReply get(const QString& url, int) override {
        urls << url;
        if (url.contains(QLatin1String("netcheckqvrn73.php"))) {
            const bool primary = url.contains(QLatin1String("p.test"));
            return primary == primaryAnswers ? ok(discovery) : HttpReply{};
        }
        if (url.contains(QLatin1String("vpnlistqvrn73.php")))
            return ok(lineList);
        return {};
    }
    HttpReply postform(const QString& url, const FormRequest&, int) override {
        urls << url;
        return ok(signIn);
    }

private:
    static HttpReply ok(const QString& text) {
        HttpReply reply;
        reply.ok = true;
        reply.status = 200;
        reply.text = text;
        return reply;
    }
};

class Window : public SignInWindowPort {
public:
    void focus(const QString&) override {}
    void repaint() override {}
    void closeWindow() override {}
    void showUpdateNotice() override {}
    void destroyBulletin() override {}
};

class Opener : public UrlOpener {
public:
    bool openUrl(const QString& url) override {
        opened << url;
        return true;
    }
    QStringList opened;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString dir = fuzz::scratchDirectory();
    FuzzedDataProvider input(data, size);
    ReplyTransport http;
    http.discovery = fuzz::nextPart(input);
    http.signIn = fuzz::nextPart(input);
    http.primaryAnswers = input.ConsumeBool();
    const bool remember = input.ConsumeBool();
    const int langtype = input.ConsumeIntegralInRange(1, 3);
    const bool updateLater = input.ConsumeBool();
    http.lineList = fuzz::lastPart(input);

    // The readers alone.
    const std::optional<DiscoveryReply> discovery = readDiscoveryReply(http.discovery);
    QString toldHost;
    if (discovery) {
        QV_FUZZ_CHECK(isServerHost(discovery->serverhost));
        // The host and port make a URL with that host and the path asked.
        const QUrl url(serverurl(discovery->serverhost, QStringLiteral("/a/b.php")),
                       QUrl::StrictMode);
        QV_FUZZ_CHECK(url.isValid() && url.path() == QLatin1String("/a/b.php"));
        QV_FUZZ_CHECK(url.query().isEmpty() && url.userInfo().isEmpty());
        toldHost = url.host();
        QV_FUZZ_CHECK(discovery->serverhost.startsWith(toldHost, Qt::CaseInsensitive));
    }
    const SignInReply answer = readSignInReply(http.signIn);
    switch (answer.kind) {
    case SignInReply::Kind::NoAnswer:
        QV_FUZZ_CHECK(http.signIn.isEmpty());
        break;
    case SignInReply::Kind::Refused:
        QV_FUZZ_CHECK(http.signIn == QLatin1String("error"));
        break;
    case SignInReply::Kind::SignedIn:
        QV_FUZZ_CHECK(answer.account == http.signIn);
        break;
    }

    SharedState state;
    state.langtype = langtype;
    state.updatechoice = updateLater ? QStringLiteral("2") : QStringLiteral("1");
    SignInWindowModel signin;
    MainWindowModel main;
    test::RecordingMessageBoxes boxes;
    Window window;
    Opener opener;
    test::MemorySecretStore secrets;
    ProtectedPassword password(&secrets);
    AgreedValues agreed;
    agreed.discoveryPrimary = QStringLiteral("p.test:8006");
    agreed.discoveryFallback = QStringLiteral("f.test");
    SignInProcedure procedure(state, signin, main,
                              SignInProcedure::Ports{http, boxes, window, opener, password}, agreed,
                              SettingsFiles::inDirectory(dir));
    procedure.FormCreate();
    signin.edt_user.text = QStringLiteral("alice");
    signin.edt_pass.text = QStringLiteral("pw");
    signin.chkpass.checked = remember;
    procedure.btn_loginClick();

    for (const QString& url : opener.opened)
        QV_FUZZ_CHECK(UrlOpener::isWebUrl(url));
    if (state.signedin) {
        QV_FUZZ_CHECK(discovery && answer.kind == SignInReply::Kind::SignedIn);
        QV_FUZZ_CHECK(state.loginreply == http.signIn);
        QV_FUZZ_CHECK(state.loginuser == QLatin1String("alice"));
    }
    // Discovery (twice with the fallback), the post and the list, at most;
    // each to a host of our own or the one the discovery reply named.
    QV_FUZZ_CHECK(http.urls.size() <= 5);
    for (const QString& asked : http.urls) {
        const QString host = QUrl(asked).host();
        QV_FUZZ_CHECK(host == QLatin1String("p.test") || host == QLatin1String("f.test") ||
                      (!toldHost.isEmpty() && host == toldHost));
    }
    return 0;
}
