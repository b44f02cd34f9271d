// The registration dialog's procedure against the reference management
// server on loopback, over the real HTTP transport.
#include "core/language.h"
#include "core/registermodel.h"
#include "core/sharedstate.h"
#include "service/curltransport.h"
#include "service/registerprocedure.h"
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

// Records focus, close and cancel calls as strings in call order, and only counts processEvents
// rounds.
class RecordingDialog : public RegisterDialogPort {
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
    // The address is split at its first colon; a port that does not parse becomes 0, and the
    // connect then fails.
    QTcpSocket socket;
    socket.connectToHost(address.section(':', 0, 0), quint16(address.section(':', 1).toUInt()));
    if (!socket.waitForConnected(5000))
        return false;
    // A hand-written HTTP/1.0 request with a JSON body and an explicit Content-Length.
    socket.write("POST /refserver/control HTTP/1.0\r\nContent-Type: application/json\r\n"
                 "Content-Length: " +
                 QByteArray::number(json.size()) + "\r\n\r\n" + json);
    QByteArray reply;
    // Reads until the server closes or goes five seconds without sending data; the readAll after
    // the loop collects bytes that arrived as the socket closed.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    reply += socket.readAll();
    // Success requires a 200 status and a body of exactly ok after the blank line that ends the
    // headers.
    return reply.startsWith("HTTP/1.1 200") && reply.endsWith("\r\n\r\nok");
}

// Field order is usersid, usermac, userpcname, userosname, the same order these values take in the
// posted form checked below.
const RegisterProcedure::Identity identity{"S-1-22-1-1000", "02-00-5E-10-00-01", "labpc",
                                           "Debian GNU/Linux 12 (bookworm) (64)"};

class RegisterAgainstReferenceServer : public ::testing::Test {
protected:
    // One server process serves every test in the suite, so its request log is shared across tests
    // and tests compare counts taken before and after.
    static void SetUpTestSuite() {
        server = std::make_unique<test::RefServerProcess>(QStringList{"management"});
    }
    static void TearDownTestSuite() { server.reset(); }
    static std::unique_ptr<test::RefServerProcess> server;

    SharedState state;
    RegisterModel model;
    CurlTransport http;
    test::RecordingMessageBoxes boxes;
    RecordingDialog dialog;
    std::unique_ptr<RegisterProcedure> procedure;

    // Each test re-clears faults and reopens registration with an empty registeranswer, because
    // earlier tests may have changed the shared server. English is selected so that messages
    // compare against English text.
    void SetUp() override {
        ASSERT_TRUE(server->started()) << server->failure().toStdString();
        ASSERT_TRUE(control(server->address(0), R"({"faults": [], "set": {"registration": true,
                                                    "registeranswer": ""}})"));
        state.langtype = Language::English;
        procedure = std::make_unique<RegisterProcedure>(
            state, model, RegisterProcedure::Ports{http, boxes, dialog}, identity,
            AccountHost{server->address(0)});
    }

    // A form that passes every check, with a user name of its own.
    void fillValid(const QString& user) {
        // A seven-character password typed twice and one contact field are enough to pass every
        // check, so only the user name varies between callers.
        model.UserID.text = user;
        model.Upassword.text = "secret1";
        model.Upassword2.text = "secret1";
        model.User_QQ.text = "12345";
    }

    // Keeps only the server's recorded requests on the registration path; it is static because it
    // reads the static server.
    static QList<QJsonObject> registrations() {
        QList<QJsonObject> list;
        for (const QJsonObject& r : server->requests())
            if (r["path"].toString() == RegisterProcedure::path)
                list << r;
        return list;
    }
    // The server records the form as [name, value] pairs. Joining them with an unescaped = lets
    // tests see a & or = that stayed inside one value.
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

std::unique_ptr<test::RefServerProcess> RegisterAgainstReferenceServer::server;

} // namespace

TEST_F(RegisterAgainstReferenceServer, EachCheckStopsAtItsFieldAndNothingIsPosted) {
    // TrailingBlankOnOneSide shows that the two passwords are compared as typed, while
    // FiveOnceTrimmed shows that length is measured after trimming. NoContact focuses Upassword,
    // and LinkUp focuses nothing.
    const struct {
        const char* name;
        std::function<void(SharedState&, RegisterModel&)> change;
        QString message;
        QStringList calls;
    } cases[] = {
        {"LinkUp",
         [](SharedState& s, RegisterModel&) { s.vpnconnected = true; },
         "Please disconnect before you operate",
         {}},
        {"EmptyName",
         [](SharedState&, RegisterModel& m) { m.UserID.text = "  "; },
         "The user name cannot be empty",
         {"focus UserID"}},
        {"BlankInsideName",
         [](SharedState&, RegisterModel& m) { m.UserID.text = " new user "; },
         "User name can only be letters and numbers or a combination of the two",
         {"focus UserID"}},
        {"UnderscoreInName",
         [](SharedState&, RegisterModel& m) { m.UserID.text = "new_user"; },
         "User name can only be letters and numbers or a combination of the two",
         {"focus UserID"}},
        {"ChineseName",
         [](SharedState&, RegisterModel& m) { m.UserID.text = "用户1"; },
         "User name can only be letters and numbers or a combination of the two",
         {"focus UserID"}},
        {"FiveCharacters",
         [](SharedState&, RegisterModel& m) { m.Upassword.text = m.Upassword2.text = "abcde"; },
         "Need at least 6",
         {"focus Upassword"}},
        {"FiveOnceTrimmed",
         [](SharedState&, RegisterModel& m) { m.Upassword.text = m.Upassword2.text = " abcde "; },
         "Need at least 6",
         {"focus Upassword"}},
        {"BlankConfirmation",
         [](SharedState&, RegisterModel& m) { m.Upassword2.text = "   "; },
         "Confirm Password can not be empty",
         {"focus Upassword2"}},
        {"Mismatch",
         [](SharedState&, RegisterModel& m) { m.Upassword2.text = "secret2"; },
         "The two input password do not match",
         {"focus Upassword"}},
        {"TrailingBlankOnOneSide",
         [](SharedState&, RegisterModel& m) { m.Upassword.text = "secret1 "; },
         "The two input password do not match",
         {"focus Upassword"}},
        {"NoContact",
         [](SharedState&, RegisterModel& m) { m.User_QQ.text = " "; },
         "The above 4 at least need to fill in 1",
         {"focus Upassword"}},
    };
    // Taken before the loop so the final check proves no case reached the server.
    const qsizetype before = registrations().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so state left behind by the previous case (link flag and
        // optional contact fields) is cleared first.
        state.vpnconnected = false;
        model.User_True.text = model.User_Mobile.text = model.Email_Address.text =
            model.User_Address.text = QString();
        fillValid("checked1");
        c.change(state, model);
        boxes.shown.clear();
        dialog.calls.clear();
        procedure->btn_submitClick();
        // Exactly one warning per rejected case: a check stops at the first field that fails.
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_EQ(boxes.shown[0].caption, "Qorvane Game Client v7.3");
        EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Warning);
        EXPECT_EQ(dialog.calls, c.calls);
    }
    // Validation failures never post; the count on the registration path is unchanged.
    EXPECT_EQ(registrations().size(), before);
}

TEST_F(RegisterAgainstReferenceServer, PostsTheTwelveFieldsTrimmedInOrderAndCloses) {
    // Six characters exactly, only QQ among the contact fields, blanks
    // around every value, and text that must stay inside its own field.
    model.UserID.text = "  NewUser7 ";
    // Trimmed, this is exactly six characters and contains both & and =.
    model.Upassword.text = model.Upassword2.text = " ab&c=1 ";
    model.User_QQ.text = " 12345 ";
    model.User_Address.text = "  ";
    // The embedded &usersid= must stay inside Email_Address; the expected form has a single
    // usersid pair, the one from the identity.
    model.Email_Address.text = "a@b.test&usersid=forged";
    procedure->btn_submitClick();

    EXPECT_EQ(texts(), QStringList{"Successfully registered"});
    EXPECT_EQ(dialog.calls, QStringList{"close"});
    // One processEvents round happens per submit; NoServerIsTheFailureRow shows the same round
    // when the post fails.
    EXPECT_EQ(dialog.eventRounds, 1);
    const QList<QJsonObject> posted = registrations();
    ASSERT_FALSE(posted.isEmpty());
    const QJsonObject& request = posted.last();
    EXPECT_EQ(request["method"].toString(), "POST");
    EXPECT_EQ(request["listener"].toString(), server->address(0));
    // All twelve fields are sent in fixed order, empty ones as empty values; values are trimmed,
    // so the blank-only User_Address is sent empty.
    EXPECT_EQ(formOf(request),
              (QStringList{"UserID=NewUser7", "Upassword=ab&c=1", "Upassword2=ab&c=1", "User_True=",
                           "User_Mobile=", "Email_Address=a@b.test&usersid=forged", "User_QQ=12345",
                           "User_Address=", "usersid=S-1-22-1-1000", "usermac=02-00-5E-10-00-01",
                           "userpcname=labpc", "userosname=Debian GNU/Linux 12 (bookworm) (64)"}));
    // The reply the server recorded, which the client accepted as success.
    EXPECT_EQ(request["reply"].toString(), "ok");
}

// Only a reply of exactly ok registers: a trailing line break, a carriage return or upper case
// gives the failure message, as do an empty body, a 500 status and a dropped connection. fresh3 is
// reused only by rows that all expect failure.
TEST_F(RegisterAgainstReferenceServer, EveryReplyRowGivesItsMessage) {
    const struct {
        const char* name;
        QByteArray control; // set before the post
        QString user;
        QString message;
        bool closes;
    } cases[] = {
        {"Closed", R"({"set": {"registration": false}})", "fresh1",
         "Has stopped registration function, please contact customer service", false},
        {"NameTaken", "{}", "demo", "User name already exists, please re-enter a new name", false},
        {"NameTakenInOtherCase", "{}", "DEMO",
         "User name already exists, please re-enter a new name", false},
        {"Registered", "{}", "fresh2", "Successfully registered", true},
        {"OkAndLineBreak", R"({"set": {"registeranswer": "ok\n"}})", "fresh3",
         "Registration failed, please try again", false},
        {"OkAndCarriageReturn", R"({"set": {"registeranswer": "ok\r\n"}})", "fresh3",
         "Registration failed, please try again", false},
        {"UpperCaseOk", R"({"set": {"registeranswer": "OK"}})", "fresh3",
         "Registration failed, please try again", false},
        {"Refused", R"({"set": {"registeranswer": "0"}})", "fresh3",
         "Registration failed, please try again", false},
        {"EmptyReply", R"({"faults": [{"path": "*", "action": "reply:"}]})", "fresh3",
         "Registration failed, please try again", false},
        {"ServerError", R"({"faults": [{"path": "*", "action": "status:500"}]})", "fresh3",
         "Registration failed, please try again", false},
        {"Dropped", R"({"faults": [{"path": "*", "action": "drop"}]})", "fresh3",
         "Registration failed, please try again", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset first, then apply the row's own control, so no fault or answer from an earlier row
        // carries over.
        ASSERT_TRUE(control(server->address(0), R"({"faults": [], "set": {"registration": true,
                                                    "registeranswer": ""}})"));
        ASSERT_TRUE(control(server->address(0), c.control));
        boxes.shown.clear();
        dialog.calls.clear();
        const qsizetype before = registrations().size();
        fillValid(c.user);
        procedure->btn_submitClick();
        EXPECT_EQ(texts(), QStringList{c.message});
        // value(0) yields a default entry when no box was shown, so a missing box fails the check
        // instead of indexing out of range.
        EXPECT_EQ(boxes.shown.value(0).icon, MessageBoxes::Icon::Warning);
        EXPECT_EQ(dialog.calls, c.closes ? QStringList{"close"} : QStringList{});
        // Every row posts exactly once, including the closed registration and the fault rows,
        // because validation already passed.
        EXPECT_EQ(registrations().size(), before + 1);
    }
}

TEST_F(RegisterAgainstReferenceServer, NoServerIsTheFailureRow) {
    // Nothing listens on port 1 on loopback, so the post fails at connect time.
    procedure = std::make_unique<RegisterProcedure>(state, model,
                                                    RegisterProcedure::Ports{http, boxes, dialog},
                                                    identity, AccountHost{"127.0.0.1:1"});
    fillValid("fresh4");
    procedure->btn_submitClick();
    EXPECT_EQ(texts(), QStringList{"Registration failed, please try again"});
    // A failed post leaves the dialog open and unfocused.
    EXPECT_TRUE(dialog.calls.isEmpty());
    EXPECT_EQ(dialog.eventRounds, 1);
}

TEST_F(RegisterAgainstReferenceServer, SignedInItPostsToRegisterurlNotTheAccountHost) {
    // The account host below is unreachable, so success proves the post went to registerurl.
    state.registerurl = "http://" + server->address(0) + RegisterProcedure::path;
    procedure = std::make_unique<RegisterProcedure>(state, model,
                                                    RegisterProcedure::Ports{http, boxes, dialog},
                                                    identity, AccountHost{"127.0.0.1:1"});
    fillValid("fresh5");
    procedure->btn_submitClick();
    EXPECT_EQ(texts(), QStringList{"Successfully registered"});
}

TEST_F(RegisterAgainstReferenceServer, MessagesFollowTheLanguage) {
    const struct {
        const char* name;
        // langtype 0 gives Simplified text, 2 English and 3 Traditional, with Traditional expected
        // as the conversion of the Simplified strings.
        int langtype;
        QString message;
        QString caption;
    } cases[] = {
        {"Simplified", 0, "用户名已经存在，请重新输入用户名", "Qorvane游戏多线器 v7.3"},
        {"English", 2, "User name already exists, please re-enter a new name",
         "Qorvane Game Client v7.3"},
        {"Traditional", 3, Language::totraditional("用户名已经存在，请重新输入用户名"),
         Language::totraditional("Qorvane游戏多线器 v7.3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.langtype = c.langtype;
        boxes.shown.clear();
        // demo is always taken, so each language shows its name-taken message, and its caption
        // changes with it.
        fillValid("demo");
        procedure->btn_submitClick();
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_EQ(boxes.shown[0].caption, c.caption);
    }
}
