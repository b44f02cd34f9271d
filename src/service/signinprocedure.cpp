/*
 * Runs the sign-in window's two procedures against the shared state, both window models and the
 * injected ports. FormCreate restores the remembered password and language from the per-user
 * settings store. btn_loginClick checks the fields and derives the hashes. It then runs discover,
 * versionCheckContinues and the credentials post in that order, stopping at the first that fails.
 * Only success reaches succeed, which fills the shared state and main window, stores the choices
 * through saveChoices, loads the line list and closes the window.
 */
#include "service/signinprocedure.h"

#include "core/guarded.h"
#include "core/httptransport.h"
#include "core/language.h"
#include "core/mainwindowmodel.h"
#include "core/messageboxes.h"
#include "core/protectedpassword.h"
#include "core/sharedstate.h"
#include "core/signinwindowmodel.h"
#include "core/strings4.h"
#include "core/urlopener.h"
#include "service/discoveryreply.h"
#include "service/formencoding.h"
#include "service/linelistprocedure.h"
#include "service/postform.h"
#include "service/signinreply.h"

namespace qv {

namespace {

const QString discoveryPath = QStringLiteral("/sysadmin/useradmin/netcheckqvrn73.php");
const QString signInPath = QStringLiteral("/sysadmin/useradmin/usercheckqvrn73.php");
const QString listPath = QStringLiteral("/sysadmin/useradmin/vpnlistqvrn73.php?viewstr=");
const QString userKey = QStringLiteral("Software\\zovorizi");
// Timeout in milliseconds for the credentials post only; the discovery requests pass none here.
constexpr int signInTimeoutMs = 2000;

} // namespace

SignInProcedure::SignInProcedure(SharedState& state, SignInWindowModel& signin,
                                 MainWindowModel& main, Ports ports, AgreedValues agreed,
                                 SettingsFiles files)
    : state_(state), signin_(signin), main_(main), ports_(ports), agreed_(std::move(agreed)),
      files_(std::move(files)) {}

// Both arguments are UTF-8 literals, so they are decoded before Language::choose picks one for the
// current langtype.
QString SignInProcedure::tr(const char* simplified, const char* english) const {
    return Language::choose(state_.langtype, QString::fromUtf8(simplified),
                            QString::fromUtf8(english));
}

void SignInProcedure::info(const QString& text) {
    ports_.boxes.show(text, Language::apptitle(state_.langtype), MessageBoxes::Icon::Information);
}

QString SignInProcedure::bannerUrl() const {
    return serverurl(agreed_.bannerHost, QStringLiteral("/qvrnclient73/top.htm"));
}

// Two separate guarded blocks, so a failure reading the password values does not stop the language
// from being restored. The user name and password are read only when savepassword is true, and the
// stored password passes through unprotect before it reaches the edit.
void SignInProcedure::FormCreate() {
    signin_.captions.insert(QStringLiteral("window"), Language::apptitle(state_.langtype));
    strings4 store(files_);
    store.setroot(RegistryRoot::CurrentUser);
    guarded([&] {
        store.openkey(userKey, true);
        store.selectvalue(QStringLiteral("savepassword"));
        signin_.chkpass.checked = store.readbool();
        if (signin_.chkpass.checked) {
            store.selectvalue(QStringLiteral("username"));
            signin_.edt_user.text = store.readstring(false);
            store.selectvalue(QStringLiteral("password"));
            signin_.edt_pass.text = ports_.password.unprotect(store.readstring(false));
        }
    });
    guarded([&] {
        store.selectvalue(QStringLiteral("savelang"));
        const QString saved = store.readstring(false);
        bool ok = false;
        const int index = saved.toInt(&ok);
        // Example with three items: "1" selects index 1 and runs applyLanguage if it is set, while
        // "abc", "-1" or "3" fall to the else branch.
        if (!saved.isEmpty() && ok && index >= 0 && index < signin_.lang.items.size()) {
            signin_.lang.index = index;
            if (applyLanguage)
                applyLanguage();
        } else {
            // Not a usable index: the list keeps its first entry, unapplied.
            signin_.lang.index = 0;
            // value(0) gives an empty string instead of failing when the list has no items.
            signin_.lang.text = signin_.lang.items.value(0);
        }
    });
    signin_.signal.touch();
}

// Copies only the fields that do not depend on which host answered; discover sets serverhost and
// serverhost2 itself, in an order that depends on that.
void SignInProcedure::takeDiscovery(const DiscoveryReply& reply) {
    state_.clientip = reply.clientip;
    state_.bypassip = reply.bypassip;
    state_.serverversion = reply.serverversion;
    state_.updateflag = reply.updateflag;
    state_.reportinterval = reply.reportinterval;
    state_.downloadurl = reply.downloadurl;
}

bool SignInProcedure::discover() {
    // A reply whose management host is no plain host is as unusable as no
    // reply: that host would start every later URL.
    const auto primary = readDiscoveryReply(
        strings().httpget(ports_.http, serverurl(agreed_.discoveryPrimary, discoveryPath), false));
    // When the primary answers, the host its reply names comes first and the fallback second.
    if (primary) {
        takeDiscovery(*primary);
        state_.serverhost = primary->serverhost;
        state_.serverhost2 = agreed_.fallbackWithPort();
        return true;
    }
    const auto fallback = readDiscoveryReply(strings().httpget(
        ports_.http, serverurl(agreed_.fallbackWithPort(), discoveryPath), false));
    // When only the fallback answered, it becomes the first host and the host its reply names
    // becomes the second, so later posts try them in that order.
    if (fallback) {
        takeDiscovery(*fallback);
        state_.serverhost = agreed_.fallbackWithPort();
        state_.serverhost2 = fallback->serverhost;
        return true;
    }
    // Neither host gave a usable reply: the user is told, the status label is hidden, and
    // btn_loginClick stops.
    info(tr("服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试",
            "network quality is poor, please try connecting again or try again later"));
    signin_.Label3.visible = false;
    return false;
}

// Returns whether sign-in may go on. Any server version other than exactly "7.4" skips the whole
// check. With "7.4", vernotices resets and startVercheck runs if set. Then updateflag "3" ends the
// sign-in; otherwise the notice is shown, and an updatechoice of "2" read afterwards ends it too.
bool SignInProcedure::versionCheckContinues() {
    if (state_.serverversion != QLatin1String("7.4"))
        return true;
    state_.vernotices = 0;
    if (startVercheck)
        startVercheck();
    if (state_.updateflag == QLatin1String("3")) {
        // Forced update: no sign-in; the download address opens and the
        // program ends with the window.
        ports_.window.closeWindow();
        // The download address opens only if UrlOpener accepts it as a web URL, and it is trimmed
        // first.
        if (UrlOpener::isWebUrl(state_.downloadurl))
            ports_.opener.openUrl(state_.downloadurl.trimmed());
        return false;
    }
    signin_.Label3.text = tr("已经新版本，旧版本可能无法使用，建议您下载最新版本",
                             "There have been updated version, the old version may not be "
                             "available, we strongly recommend that you download the latest "
                             "version");
    signin_.signal.touch();
    ports_.window.showUpdateNotice();
    if (state_.updatechoice == QLatin1String("2")) {
        ports_.window.closeWindow();
        return false;
    }
    return true;
}

// The emptiness checks look at the raw field text; trimming happens only after them.
void SignInProcedure::btn_loginClick() {
    if (signin_.edt_user.text.isEmpty()) {
        ports_.boxes.show(tr("账号不能为空", "The user name cannot be empty"),
                          Language::apptitle(state_.langtype), MessageBoxes::Icon::Warning);
        ports_.window.focus(QStringLiteral("edt_user"));
        return;
    }
    if (signin_.edt_pass.text.isEmpty()) {
        ports_.boxes.show(tr("密码必须输入", "Password cannot be empty"),
                          Language::apptitle(state_.langtype), MessageBoxes::Icon::Warning);
        ports_.window.focus(QStringLiteral("edt_pass"));
        return;
    }
    const QString user = signin_.edt_user.text.trimmed();
    const QString password = signin_.edt_pass.text.trimmed();
    // The hashes and viewstr come from the trimmed values and agreed_, before any network call;
    // viewstr is later appended to the line-list URL.
    state_.userhash = userhash(user, agreed_);
    state_.passhash = passhash(password, agreed_);
    state_.viewstr = viewstr(user, password, agreed_);

    signin_.Label3.visible = true;
    signin_.Label3.colour = 0xffff0000;
    signin_.Label3.text =
        tr("请稍候，正在向主节点获取连接信息......", "Connecting to server, please wait......");
    signin_.signal.touch();
    // The repaint makes the waiting text visible before the network calls below, which return
    // their results directly.
    ports_.window.repaint();

    if (!discover()) {
        signin_.signal.touch();
        return;
    }
    if (!versionCheckContinues())
        return;

    const FormRequest form{{QStringLiteral("UserID"), user},
                           {QStringLiteral("Upassword"), password}};
    const HttpReply reply =
        postwithfailover(ports_.http, state_, Language::endpoint(state_.langtype, signInPath), form,
                         signInTimeoutMs);
    // A failed transport reply is read as empty text, which readSignInReply turns into NoAnswer.
    const SignInReply answer = readSignInReply(reply.ok ? reply.text : QString());
    if (answer.kind == SignInReply::Kind::NoAnswer) {
        info(tr("服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试",
                "network quality is poor, please try connecting again or try again later"));
        signin_.Label3.visible = false;
        signin_.signal.touch();
        ports_.window.focus(QStringLiteral("edt_user"));
        return;
    }
    // Refused keeps the label visible with the error text, while NoAnswer hides it.
    if (answer.kind == SignInReply::Kind::Refused) {
        const QString message = tr("用户名或密码错误", "The user name or password is incorrect");
        info(message);
        signin_.Label3.text = message;
        signin_.signal.touch();
        ports_.window.focus(QStringLiteral("edt_user"));
        return;
    }
    succeed(user, password, answer.account);
}

// Called only from succeed. If openkey fails nothing is written, but forget has already run by
// then.
void SignInProcedure::saveChoices() {
    // Unticked, nothing of the password may stay behind: neither the secret
    // store's entry nor the clear text an older version wrote to the file.
    if (!signin_.chkpass.checked)
        (void)ports_.password.forget();
    strings4 store(files_);
    store.setroot(RegistryRoot::CurrentUser);
    guarded([&] {
        if (!store.openkey(userKey, true))
            return;
        store.selectvalue(QStringLiteral("savepassword"));
        store.writebool(signin_.chkpass.checked);
        store.selectvalue(QStringLiteral("saveautodial"));
        store.writebool(signin_.chkstatus.checked);
        store.selectvalue(QStringLiteral("savelang"));
        // The language is stored as its list index in text, the form FormCreate parses back.
        store.writestring(QString::number(signin_.lang.index));
        if (signin_.chkpass.checked) {
            store.selectvalue(QStringLiteral("username"));
            store.writestring(signin_.edt_user.text);
            // Never the clear text: where no store can keep it protected the
            // password is not remembered, and the user is told so.
            store.selectvalue(QStringLiteral("password"));
            // An empty result from protect still overwrites any earlier value; the warning appears
            // only when there was a password to keep.
            const QString kept = ports_.password.protect(signin_.edt_pass.text);
            store.writestring(kept);
            if (kept.isEmpty() && !signin_.edt_pass.text.isEmpty())
                info(tr("密码无法在这台电脑上安全保存，下次登录请重新输入",
                        "The password cannot be kept safely on this computer; please enter it "
                        "again next time"));
        } else {
            store.selectvalue(QStringLiteral("password"));
            store.writestring(QString());
        }
    });
}

// The two account URLs are built on the server host that discover put first.
void SignInProcedure::succeed(const QString& user, const QString& password, const QString& reply) {
    state_.signedin = true;
    state_.changepassurl =
        serverurl(state_.serverhost, QStringLiteral("/sysadmin/useradmin/mypass_saveqvrn73.php"));
    state_.registerurl = serverurl(
        state_.serverhost, QStringLiteral("/sysadmin/useradmin/user_self_new_saveqvrn73.php"));
    state_.loginuser = user;
    state_.loginpass = password;
    state_.loginreply = reply;

    // reply is the account text from the sign-in answer, shown after the user name.
    main_.userlabel.text = tr("用户名：", "UserName：") + user + QStringLiteral("  ") + reply;
    main_.statuslabel.text = tr("未连接", "Disconnected");
    main_.localiplabel.text = tr("本地IP为：", "Local IP：") + state_.clientip;

    // The choices are stored before the line list is fetched, whatever that fetch returns.
    saveChoices();

    // listPath ends in "?viewstr=", so with viewstr "abc" the URL ends "?viewstr=abc&&viewuser="
    // followed by the query-encoded user; the path first passes through Language::endpoint.
    const QString url =
        serverurl(state_.serverhost, Language::endpoint(state_.langtype, listPath)) +
        state_.viewstr + QStringLiteral("&&viewuser=") + queryencode(user);
    // The download is capped at agreed_.maxLineListBytes.
    loadlinelist(state_, getlinelist(ports_.http, url, agreed_.maxLineListBytes));

    // The route type resets to its first entry on every sign-in.
    main_.routetype.index = 0;
    main_.routetype.text = main_.routetype.items.value(0);
    main_.signal.touch();
    signin_.signal.touch();
    // The window closes only after both models have been signalled.
    ports_.window.closeWindow();
    ports_.window.destroyBulletin();
}

} // namespace qv
