// What the account dialogs' procedures decide without a server: captions
// per language and where they post.
#include "core/changepasswordmodel.h"
#include "core/config.h"
#include "core/language.h"
#include "core/registermodel.h"
#include "core/sharedstate.h"
#include "host/hostidentity.h"
#include "service/changepasswordprocedure.h"
#include "service/registerprocedure.h"
#include "support/qtprinters.h"
#include "support/recordingmessageboxes.h"
#include "support/scriptedtransport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qv;

namespace {

// One object serves both dialog ports; only cancelDialog leaves a trace.
class NullDialogs : public RegisterDialogPort, public ChangePasswordDialogPort {
public:
    void focus(const QString&) override {}
    void processEvents() override {}
    void closeDialog() override {}
    void cancelDialog() override { ++cancels; }
    int cancels = 0;
};

// The procedures are declared after everything they reference, so they are constructed last. Both
// share one state, one ScriptedTransport and a default AccountHost.
struct Dialogs {
    SharedState state;
    RegisterModel registration;
    ChangePasswordModel change;
    test::ScriptedTransport http;
    test::RecordingMessageBoxes boxes;
    NullDialogs ports;
    AccountHost host;
    RegisterProcedure registerProcedure{
        state, registration, {http, boxes, ports}, {"sid", "mac", "pc", "os"}, host};
    ChangePasswordProcedure changeProcedure{state, change, {http, boxes, ports}, host};
};

} // namespace

// withPort appends :8000 when the configured host has no port and keeps an explicit one.
// fromConfig falls back to the default host while server/accounthost is unset.
TEST(AccountHost, DefaultsToTheServicesHostOnPort8000AndIsASetting) {
    EXPECT_EQ(AccountHost{}.withPort(), "www.qorvane.net:8000");
    QTemporaryDir dir;
    Config config(dir.filePath("qorvane.conf"));
    EXPECT_EQ(AccountHost::fromConfig(config).withPort(), "www.qorvane.net:8000");
    config.set("server/accounthost", "accounts.test");
    EXPECT_EQ(AccountHost::fromConfig(config).withPort(), "accounts.test:8000");
    config.set("server/accounthost", "127.0.0.1:18000");
    EXPECT_EQ(AccountHost::fromConfig(config).withPort(), "127.0.0.1:18000");
}

// Until sign-in sets registerurl and changepassurl, url() is built from the account host plus a
// fixed path; once they are set, they are returned verbatim.
TEST(AccountDialogs, PostBeforeSignInToTheAccountHostAndAfterToTheUrlsSignInSet) {
    Dialogs d;
    EXPECT_EQ(d.registerProcedure.url(),
              "http://www.qorvane.net:8000/sysadmin/useradmin/user_self_new_saveqvrn73.php");
    EXPECT_EQ(d.changeProcedure.url(),
              "http://www.qorvane.net:8000/sysadmin/useradmin/mypass_saveqvrn73.php");
    d.state.registerurl = "http://m.test:8006/sysadmin/useradmin/user_self_new_saveqvrn73.php";
    d.state.changepassurl = "http://m.test:8006/sysadmin/useradmin/mypass_saveqvrn73.php";
    EXPECT_EQ(d.registerProcedure.url(), d.state.registerurl);
    EXPECT_EQ(d.changeProcedure.url(), d.state.changepassurl);
}

// FormShow fills each model's captions map, keyed by control name plus window and note. langtype
// 0, the first-start value, gives the same captions as Simplified.
TEST(AccountDialogs, CaptionsFollowTheLanguageWhenShown) {
    const struct {
        const char* name;
        int langtype;
        QString registerWindow;
        QString confirmLabel;
        QString note;
        QString registerSubmit;
        QString changeWindow;
        QString changeUserLabel;
        QString changeSubmit;
    } cases[] = {
        {"FirstStart", 0, "帐户注册", "确认密码:", "联系信息至少要填写一项", "注册", "修改密码",
         "用户名:", "修改"},
        {"Simplified", 1, "帐户注册", "确认密码:", "联系信息至少要填写一项", "注册", "修改密码",
         "用户名:", "修改"},
        {"English", 2, "Register", "Confirm Password:", "need to fill in 1", "Submit",
         "Update Password", "UserID:", "Submit"},
        {"Traditional", 3, Language::totraditional("帐户注册"),
         Language::totraditional("确认密码:"), Language::totraditional("联系信息至少要填写一项"),
         Language::totraditional("注册"), Language::totraditional("修改密码"),
         Language::totraditional("用户名:"), Language::totraditional("修改")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Dialogs per case, so no caption map keeps entries from the previous language.
        Dialogs d;
        d.state.langtype = c.langtype;
        d.registerProcedure.FormShow();
        d.changeProcedure.FormShow();
        EXPECT_EQ(d.registration.captions.value("window"), c.registerWindow);
        EXPECT_EQ(d.registration.captions.value("Upassword2"), c.confirmLabel);
        EXPECT_EQ(d.registration.captions.value("note"), c.note);
        EXPECT_EQ(d.registration.captions.value("btn_submit"), c.registerSubmit);
        EXPECT_EQ(d.change.captions.value("window"), c.changeWindow);
        EXPECT_EQ(d.change.captions.value("UserID"), c.changeUserLabel);
        EXPECT_EQ(d.change.captions.value("btn_submit"), c.changeSubmit);
    }
}

TEST(AccountDialogs, CancelClosesWithoutARequest) {
    Dialogs d;
    d.registration.UserID.text = "someone";
    d.registerProcedure.btn_cancelClick();
    d.changeProcedure.btn_cancelClick();
    // Each procedure's cancel calls cancelDialog once, and typed text still causes no request and
    // no message box.
    EXPECT_EQ(d.ports.cancels, 2);
    EXPECT_TRUE(d.http.requests.isEmpty());
    EXPECT_TRUE(d.boxes.shown.isEmpty());
}

TEST(AccountDialogs, TheMachineIsDescribedByItsOwnIdentityTexts) {
    // Text rows separated by |; the route's interface field 00000003 is the same as the index
    // field of the adapter row below.
    const QStringList routes{
        "  0.  0.  0.  0|  0.  0.  0.  0|192.168.  5.  1|00000003| remote|   00000|    "
        "NETMGMT|        20"};
    const QStringList adapters{
        "eth0|Intel PRO/1000|",
        "00000003|Ethernet|00-1A-2B-3C-4D-5E| 1|     192.168.5.1|                |             "
        "   |    192.168.5.53|IF_OPER_STATUS_NONE           ",
        "1 IP Addresse(s): 192.168.5.2/255.255.255.0 | ",
    };
    // With one route and one matching adapter, usermac is that adapter's address; with no rows, as
    // in the last check, it is empty.
    const auto identity = RegisterProcedure::Identity::ofHost(routes, adapters);
    // usersid is the fixed prefix followed by the process's user id.
    EXPECT_EQ(identity.usersid, QStringLiteral("S-1-22-1-%1").arg(getuid()));
    EXPECT_EQ(identity.usermac, "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(identity.userpcname, HostIdentity::computerName());
    // The computer and OS names come from HostIdentity unchanged.
    EXPECT_EQ(identity.userosname, HostIdentity::osName());
    EXPECT_TRUE(RegisterProcedure::Identity::ofHost({}, {}).usermac.isEmpty());
}
