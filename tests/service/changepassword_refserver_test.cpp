// The change-of-password dialog's procedure against the reference
// management server on loopback, over the real HTTP transport.
#include "core/changepasswordmodel.h"
#include "core/language.h"
#include "core/sharedstate.h"
#include "service/changepasswordprocedure.h"
#include "service/curltransport.h"
#include "support/qtprinters.h"
#include "support/recordingmessageboxes.h"
#include "support/refserverprocess.h"

#include <QJsonArray>
#include <QTcpSocket>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace qv;

namespace {

// Records each dialog call as a string and counts processEvents calls, so a test can assert
// exactly what the procedure did to the dialog.
class RecordingDialog : public ChangePasswordDialogPort {
public:
    void focus(const QString& control) override { calls << "focus " + control; }
    void processEvents() override { ++eventRounds; }
    void closeDialog() override { calls << "close"; }
    void cancelDialog() override { calls << "cancel"; }
    QStringList calls;
    int eventRounds = 0;
};

// A test aid of the reference server: set keys or faults while it runs.
bool control(const QString& address, const QByteArray& json) {
    QTcpSocket socket;
    // The address is "host:port": the part before the first colon is the host, the part after it
    // the port.
    socket.connectToHost(address.section(':', 0, 0), quint16(address.section(':', 1).toUInt()));
    if (!socket.waitForConnected(5000))
        return false;
    // HTTP/1.0 with a Content-Length. The loop reads until the server closes or five seconds pass
    // without data.
    socket.write("POST /refserver/control HTTP/1.0\r\nContent-Type: application/json\r\n"
                 "Content-Length: " +
                 QByteArray::number(json.size()) + "\r\n\r\n" + json);
    QByteArray reply;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    // A last readAll picks up bytes that arrived together with the close.
    reply += socket.readAll();
    // Success needs a 200 status and a body that ends the message with "ok".
    return reply.startsWith("HTTP/1.1 200") && reply.endsWith("\r\n\r\nok");
}

class ChangePasswordAgainstReferenceServer : public ::testing::Test {
protected:
    // One server process serves the whole suite, so its accounts and faults carry over between
    // tests. SetUp resets them through control each time.
    static void SetUpTestSuite() {
        server = std::make_unique<test::RefServerProcess>(QStringList{"management"});
    }
    static void TearDownTestSuite() { server.reset(); }
    static std::unique_ptr<test::RefServerProcess> server;

    SharedState state;
    ChangePasswordModel model;
    CurlTransport http;
    test::RecordingMessageBoxes boxes;
    RecordingDialog dialog;
    std::unique_ptr<ChangePasswordProcedure> procedure;

    void SetUp() override {
        ASSERT_TRUE(server->started()) << server->failure().toStdString();
        // Every test starts from the shipped password of "single".
        ASSERT_TRUE(control(server->address(0), R"({"faults": [], "set": {"passanswer": ""},
                            "accounts": [{"user": "single", "password": "single123"}]})"));
        state.langtype = Language::English;
        // A new procedure for each test, whose AccountHost is the server's first address.
        procedure = std::make_unique<ChangePasswordProcedure>(
            state, model, ChangePasswordProcedure::Ports{http, boxes, dialog},
            AccountHost{server->address(0)});
    }

    // A form that passes every check: old password single123, new password second123 in both
    // fields.
    void fillValid() {
        model.UserID.text = "single";
        model.Upassword.text = "single123";
        model.Upassword1.text = "second123";
        model.Upassword2.text = "second123";
    }

    // Filters the server's request log, shared by the whole suite, down to posts to the
    // procedure's path. Tests therefore compare counts before and after.
    static QList<QJsonObject> changes() {
        QList<QJsonObject> list;
        for (const QJsonObject& r : server->requests())
            if (r["path"].toString() == ChangePasswordProcedure::path)
                list << r;
        return list;
    }
    // Turns the posted form pairs into "key=value" strings, so order and trimming can be compared
    // at once.
    static QStringList formOf(const QJsonObject& request) {
        QStringList pairs;
        for (const QJsonValue& pair : request["form"].toArray())
            pairs << pair[0].toString() + "=" + pair[1].toString();
        return pairs;
    }
    QStringList texts() const {
        QStringList list;
        for (const auto& b : boxes.shown)
            list << b.text;
        return list;
    }
};

std::unique_ptr<test::RefServerProcess> ChangePasswordAgainstReferenceServer::server;

} // namespace

// Each case breaks one field. It expects a single warning box with the message and caption, and
// focus on the field at fault, where a mismatch focuses Upassword1. Worked case: "abcde  " trims
// to 5 characters and gets "Need at least 6". The unchanged request count shows that no case
// posted.
TEST_F(ChangePasswordAgainstReferenceServer, EachCheckStopsAtItsFieldAndNothingIsPosted) {
    const struct {
        const char* name;
        std::function<void(ChangePasswordModel&)> change;
        QString message;
        QString focus;
    } cases[] = {
        {"EmptyName", [](ChangePasswordModel& m) { m.UserID.text = " "; },
         "The user name cannot be empty", "UserID"},
        {"BlankInsideName", [](ChangePasswordModel& m) { m.UserID.text = " sin gle "; },
         "User name can only be letters and numbers or a combination of the two", "UserID"},
        {"PunctuationInName", [](ChangePasswordModel& m) { m.UserID.text = "single!"; },
         "User name can only be letters and numbers or a combination of the two", "UserID"},
        {"BlankOldPassword", [](ChangePasswordModel& m) { m.Upassword.text = "  "; },
         "Password cannot be empty", "Upassword"},
        {"FiveCharacters",
         [](ChangePasswordModel& m) { m.Upassword1.text = m.Upassword2.text = "abcde"; },
         "Need at least 6", "Upassword1"},
        {"FiveOnceTrimmed",
         [](ChangePasswordModel& m) { m.Upassword1.text = m.Upassword2.text = "abcde  "; },
         "Need at least 6", "Upassword1"},
        {"BlankConfirmation", [](ChangePasswordModel& m) { m.Upassword2.text = " "; },
         "Confirm Password can not be empty", "Upassword2"},
        {"Mismatch", [](ChangePasswordModel& m) { m.Upassword2.text = "second124"; },
         "The two input password do not match", "Upassword1"},
        {"TrailingBlankOnOneSide", [](ChangePasswordModel& m) { m.Upassword1.text = "second123 "; },
         "The two input password do not match", "Upassword1"},
    };
    const qsizetype before = changes().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fillValid();
        c.change(model);
        boxes.shown.clear();
        dialog.calls.clear();
        procedure->btn_submitClick();
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_EQ(boxes.shown[0].caption, "Qorvane Game Client v7.3");
        EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Warning);
        EXPECT_EQ(dialog.calls, QStringList{"focus " + c.focus});
    }
    EXPECT_EQ(changes().size(), before);
}

// Blanks around the fields are trimmed before the post, so "new&pw=1 " arrives as "new&pw=1" with
// its & and = intact. The dialog closes after one round of events.
TEST_F(ChangePasswordAgainstReferenceServer, AChangeWithALinkUpPostsTheFourFieldsTrimmed) {
    state.vpnconnected = true;
    state.loginuser = "single";
    state.loginpass = "single123";
    model.UserID.text = " single ";
    model.Upassword.text = " single123";
    model.Upassword1.text = model.Upassword2.text = "new&pw=1 ";
    procedure->btn_submitClick();

    EXPECT_EQ(texts(), QStringList{"Successfully updated"});
    EXPECT_EQ(dialog.calls, QStringList{"close"});
    EXPECT_EQ(dialog.eventRounds, 1);
    ASSERT_FALSE(changes().isEmpty());
    EXPECT_EQ(formOf(changes().last()),
              (QStringList{"UserID=single", "Upassword=single123", "Upassword1=new&pw=1",
                           "Upassword2=new&pw=1"}));
    // The signed-in account values stay as they were.
    EXPECT_EQ(state.loginuser, "single");
    EXPECT_EQ(state.loginpass, "single123");

    // The server took the new password: the old one is now the wrong one.
    boxes.shown.clear();
    dialog.calls.clear();
    // The same form again fails, because the server now holds second123.
    fillValid();
    procedure->btn_submitClick();
    EXPECT_EQ(texts(), QStringList{"The user name or password is incorrect, please check and "
                                   "try again"});
}

// Each case resets the server, then applies its own control. Only "Changed" closes the dialog. An
// "ok" followed by a line break, "0", an empty reply and a dropped connection all give the failure
// message. Every case posts exactly once.
TEST_F(ChangePasswordAgainstReferenceServer, EveryReplyRowGivesItsMessage) {
    const struct {
        const char* name;
        QByteArray control; // set before the post
        QString oldPassword;
        QString message;
        bool closes;
    } cases[] = {
        {"WrongOldPassword", "{}", "wrong123",
         "The user name or password is incorrect, please check and try again", false},
        {"Changed", "{}", "single123", "Successfully updated", true},
        {"OkAndLineBreak", R"({"set": {"passanswer": "ok\n"}})", "single123",
         "update failed, please try again later", false},
        {"Refused", R"({"set": {"passanswer": "0"}})", "single123",
         "update failed, please try again later", false},
        {"EmptyReply", R"({"faults": [{"path": "*", "action": "reply:"}]})", "single123",
         "update failed, please try again later", false},
        {"Dropped", R"({"faults": [{"path": "*", "action": "drop"}]})", "single123",
         "update failed, please try again later", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(control(server->address(0), R"({"faults": [], "set": {"passanswer": ""},
                            "accounts": [{"user": "single", "password": "single123"}]})"));
        ASSERT_TRUE(control(server->address(0), c.control));
        boxes.shown.clear();
        dialog.calls.clear();
        const qsizetype before = changes().size();
        fillValid();
        model.Upassword.text = c.oldPassword;
        procedure->btn_submitClick();
        EXPECT_EQ(texts(), QStringList{c.message});
        EXPECT_EQ(boxes.shown.value(0).icon, MessageBoxes::Icon::Warning);
        EXPECT_EQ(dialog.calls, c.closes ? QStringList{"close"} : QStringList{});
        EXPECT_EQ(changes().size(), before + 1);
    }
}

TEST_F(ChangePasswordAgainstReferenceServer, BeforeSignInTheAccountHostAfterItChangepassurl) {
    EXPECT_EQ(procedure->url(), "http://" + server->address(0) + ChangePasswordProcedure::path);
    state.changepassurl = "http://" + server->address(0) + ChangePasswordProcedure::path;
    procedure = std::make_unique<ChangePasswordProcedure>(
        state, model, ChangePasswordProcedure::Ports{http, boxes, dialog},
        AccountHost{"127.0.0.1:1"});
    fillValid();
    procedure->btn_submitClick();
    EXPECT_EQ(texts(), QStringList{"Successfully updated"});
}
