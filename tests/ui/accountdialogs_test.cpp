// The two account dialogs driven as a person would: keys typed into the
// fields, Enter in each of them, and what is drawn.
#include "core/language.h"
#include "core/sharedstate.h"
#include "support/qtprinters.h"
#include "support/recordingmessageboxes.h"
#include "support/scriptedtransport.h"
#include "ui/changepassworddialog.h"
#include "ui/registerdialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

using namespace qv;

namespace {

// The scripted transport answers only URLs given to reply(), so a dialog posting anywhere else
// gets a failed request instead of these replies.
const QString registerUrl = "http://acct.test:8000/sysadmin/useradmin/user_self_new_saveqvrn73.php";
const QString changeUrl = "http://acct.test:8000/sysadmin/useradmin/mypass_saveqvrn73.php";

// Press and release are delivered synchronously and directly to the target, so their effects have
// happened when this returns.
void sendKey(QWidget* target, int key, const QString& text = {},
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Focuses the field and types into it, one key event per character.
void type(QLineEdit* field, const QString& text) {
    field->setFocus(Qt::TabFocusReason);
    for (const QChar c : text) {
        // ASCII characters use their upper-case code as the key, as Qt key codes do ('a' becomes
        // Qt::Key_A, 0x41); other characters go as Key_unknown carrying only their text.
        const int key = c.unicode() < 128 ? c.toUpper().unicode() : int(Qt::Key_unknown);
        sendKey(field, key, QString(c));
    }
}

// Enter as the keyboard delivers it: to the widget that has the focus.
void pressEnter(int key = Qt::Key_Return) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    // Keypad Enter carries KeypadModifier, as a real keypad press does, so both Enter keys reach
    // the dialog the way a keyboard sends them.
    sendKey(target, key, QStringLiteral("\r"),
            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
}

QString focusName() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

void showActive(QDialog* dialog) {
    dialog->show();
    // Focus only takes effect in the active window, so the dialog is made active before any field
    // is focused; processEvents lets the show finish first.
    QApplication::setActiveWindow(dialog);
    QApplication::processEvents();
}

// Every label and button caption of a dialog is narrower than its control.
void expectCaptionsFit(QDialog* dialog) {
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        // A zero width would mean an empty caption, which fails as well.
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        EXPECT_GT(needed, 0) << label->objectName().toStdString();
        EXPECT_LE(needed, label->contentsRect().width())
            << label->objectName().toStdString() << ": " << label->text().toStdString();
    }
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        const int needed = button->fontMetrics().horizontalAdvance(button->text());
        EXPECT_GT(needed, 0) << button->objectName().toStdString();
        EXPECT_LE(needed, button->contentsRect().width())
            << button->objectName().toStdString() << ": " << button->text().toStdString();
    }
}

// Each test starts with a fresh dialog shown and active; open() replaces it, for example after
// state.langtype has been changed.
class RegisterDialogTest : public ::testing::Test {
protected:
    SharedState state;
    test::ScriptedTransport http;
    test::RecordingMessageBoxes boxes;
    std::unique_ptr<RegisterDialog> dialog;

    void SetUp() override { open(); }
    void open() {
        // The dialog works only through the shared state, transport and boxes given here, plus
        // four fixed machine strings and the account host, so the tests see every request and box.
        dialog = std::make_unique<RegisterDialog>(
            RegisterDialog::Parts{state,
                                  http,
                                  boxes,
                                  {"S-1-22-1-0", "02-00-00-00-00-01", "pc", "os"},
                                  AccountHost{"acct.test"}});
        showActive(dialog.get());
    }
    QLineEdit* field(const char* name) {
        auto* found = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
        // returns a value; a missing field still returns null.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Values that pass every check the dialog makes before sending.
    void fillValid() {
        type(field("UserID"), "newuser");
        type(field("Upassword"), "secret1");
        type(field("Upassword2"), "secret1");
        type(field("User_QQ"), "12345");
    }
};

class ChangePasswordDialogTest : public ::testing::Test {
protected:
    SharedState state;
    test::ScriptedTransport http;
    test::RecordingMessageBoxes boxes;
    std::unique_ptr<ChangePasswordDialog> dialog;

    void SetUp() override { open(); }
    void open() {
        dialog = std::make_unique<ChangePasswordDialog>(
            ChangePasswordDialog::Parts{state, http, boxes, AccountHost{"acct.test"}});
        showActive(dialog.get());
    }
    QLineEdit* field(const char* name) {
        auto* found = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void fillValid() {
        type(field("UserID"), "demo");
        type(field("Upassword"), "demo123");
        type(field("Upassword1"), "second123");
        type(field("Upassword2"), "second123");
    }
};

} // namespace

// Every edit field, first with Return and then with keypad Enter, must produce one request and one
// box, never a double submit and never none.
TEST_F(RegisterDialogTest, EnterInEachFieldSendsExactlyOneRequest) {
    http.reply(registerUrl, "2"); // the dialog stays open
    fillValid();
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        for (const QString& name : RegisterModel::editNames()) {
            SCOPED_TRACE(name.toStdString() + (key == Qt::Key_Enter ? " keypad" : ""));
            // Logs are cleared for each field, so each count covers exactly one key press.
            http.requests.clear();
            boxes.shown.clear();
            dialog->findChild<QLineEdit*>(name)->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(focusName(), name);
            pressEnter(key);
            ASSERT_EQ(http.requests.size(), 1);
            EXPECT_EQ(http.requests[0].url, registerUrl);
            EXPECT_EQ(http.requests[0].form.size(), 12);
            ASSERT_EQ(boxes.shown.size(), 1);
            EXPECT_EQ(boxes.shown[0].text, "用户名已经存在，请重新输入用户名");
            EXPECT_TRUE(dialog->isVisible());
        }
    }
}

TEST_F(RegisterDialogTest, SuccessClosesTheDialogAccepted) {
    http.reply(registerUrl, "ok");
    fillValid();
    pressEnter();
    EXPECT_EQ(http.requests.size(), 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(RegisterDialogTest, AFailedCheckMovesTheFocusToItsField) {
    // Each case breaks one rule and names the field that must get the focus back; for example
    // Mismatch and NoContact send it to the first password field, not to the confirmation or
    // contact field.
    const struct {
        const char* name;
        QString user;
        QString password;
        QString confirmation;
        QString qq;
        QString focus;
    } cases[] = {
        {"EmptyName", "", "secret1", "secret1", "1", "UserID"},
        {"BadName", "new user", "secret1", "secret1", "1", "UserID"},
        {"ShortPassword", "newuser", "abcde", "abcde", "1", "Upassword"},
        {"NoConfirmation", "newuser", "secret1", "", "1", "Upassword2"},
        {"Mismatch", "newuser", "secret1", "secret2", "1", "Upassword"},
        {"NoContact", "newuser", "secret1", "secret1", "", "Upassword"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dialog per case, because type() appends, so text from an earlier case would
        // otherwise remain.
        open();
        type(field("UserID"), c.user);
        type(field("Upassword"), c.password);
        type(field("Upassword2"), c.confirmation);
        type(field("User_QQ"), c.qq);
        // Enter is pressed from User_Address, which no case fills, so a focus change can only come
        // from the check.
        field("User_Address")->setFocus(Qt::TabFocusReason);
        boxes.shown.clear();
        pressEnter();
        EXPECT_EQ(focusName(), c.focus);
        EXPECT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown.value(0).icon, MessageBoxes::Icon::Warning);
    }
    // No case may reach the network.
    EXPECT_TRUE(http.requests.isEmpty());
}

TEST_F(RegisterDialogTest, PasswordsShowStarsAndCancelSendsNothing) {
    type(field("UserID"), "newuser");
    type(field("Upassword"), "secret1");
    type(field("Upassword2"), "secret1");
    EXPECT_EQ(field("UserID")->displayText(), "newuser");
    // Seven stars for the seven characters of "secret1", while the model still holds the plain
    // text.
    EXPECT_EQ(field("Upassword")->displayText(), "*******");
    EXPECT_EQ(field("Upassword2")->displayText(), "*******");
    EXPECT_EQ(dialog->model().Upassword.text, "secret1");

    dialog->findChild<QPushButton*>("btn_cancel")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(http.requests.isEmpty());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(RegisterDialogTest, EveryCaptionFitsInEachLanguage) {
    // Each language setting, including 0, gets a newly built dialog whose captions are compared
    // and then measured against their controls.
    for (const int langtype : {0, Language::English, Language::Traditional}) {
        SCOPED_TRACE(langtype);
        state.langtype = langtype;
        open();
        EXPECT_EQ(dialog->windowTitle(), Language::choose(langtype, QStringLiteral("帐户注册"),
                                                          QStringLiteral("Register")));
        EXPECT_EQ(dialog->findChild<QLabel*>("Upassword2Label")->text(),
                  Language::choose(langtype, QStringLiteral("确认密码:"),
                                   QStringLiteral("Confirm Password:")));
        expectCaptionsFit(dialog.get());
    }
}

// This dialog gets no keypad pass: only Return is pressed in each field.
TEST_F(ChangePasswordDialogTest, EnterInEachFieldSendsExactlyOneRequest) {
    http.reply(changeUrl, "1"); // the dialog stays open
    fillValid();
    for (const QString& name : ChangePasswordModel::editNames()) {
        SCOPED_TRACE(name.toStdString());
        http.requests.clear();
        boxes.shown.clear();
        dialog->findChild<QLineEdit*>(name)->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focusName(), name);
        pressEnter();
        ASSERT_EQ(http.requests.size(), 1);
        EXPECT_EQ(http.requests[0].url, changeUrl);
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].text, "用户名或密码不对，请核对后再试");
        EXPECT_TRUE(dialog->isVisible());
    }
}

// Mismatch sends the focus to the new password field Upassword1, not to the confirmation.
TEST_F(ChangePasswordDialogTest, AFailedCheckMovesTheFocusToItsField) {
    const struct {
        const char* name;
        QString user;
        QString old;
        QString fresh;
        QString confirmation;
        QString focus;
    } cases[] = {
        {"EmptyName", "", "demo123", "second123", "second123", "UserID"},
        {"BadName", "de-mo", "demo123", "second123", "second123", "UserID"},
        {"NoOldPassword", "demo", "", "second123", "second123", "Upassword"},
        {"ShortNewPassword", "demo", "demo123", "abcde", "abcde", "Upassword1"},
        {"NoConfirmation", "demo", "demo123", "second123", "", "Upassword2"},
        {"Mismatch", "demo", "demo123", "second123", "second124", "Upassword1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        type(field("UserID"), c.user);
        type(field("Upassword"), c.old);
        type(field("Upassword1"), c.fresh);
        type(field("Upassword2"), c.confirmation);
        boxes.shown.clear();
        pressEnter();
        EXPECT_EQ(focusName(), c.focus);
        EXPECT_EQ(boxes.shown.size(), 1);
    }
    // No case may reach the network.
    EXPECT_TRUE(http.requests.isEmpty());
}

TEST_F(ChangePasswordDialogTest, SuccessClosesAndPasswordsShowStars) {
    http.reply(changeUrl, "ok");
    fillValid();
    EXPECT_EQ(field("UserID")->displayText(), "demo");
    for (const char* name : {"Upassword", "Upassword1", "Upassword2"})
        EXPECT_EQ(field(name)->displayText(), QString(field(name)->text().size(), '*')) << name;
    pressEnter();
    EXPECT_EQ(http.requests.size(), 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ChangePasswordDialogTest, EveryCaptionFitsInEachLanguage) {
    // Each language setting, including 0, gets a newly built dialog whose title is compared and
    // whose captions are measured.
    for (const int langtype : {0, Language::English, Language::Traditional}) {
        SCOPED_TRACE(langtype);
        state.langtype = langtype;
        open();
        EXPECT_EQ(dialog->windowTitle(), Language::choose(langtype, QStringLiteral("修改密码"),
                                                          QStringLiteral("Update Password")));
        expectCaptionsFit(dialog.get());
    }
}
