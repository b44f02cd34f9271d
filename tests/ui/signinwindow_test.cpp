/*
 * Tests the sign-in window: language changes by arrow keys, by double-click and by quick clicks in
 * the open list, the bulletin window's timing and placement, Enter in the user and password
 * fields, caption fit and the status line's text format. The SignInProcedure is built before the
 * window, so its window port is a LaterWindow whose target SetUp points at the window and TearDown
 * clears. Settings files go to a temporary directory and HTTP goes to a scripted transport. URL
 * opening always fails, and time moves only when a test advances the ManualScheduler.
 * applyLanguage is pointed at the LanguageProcedure before the window exists.
 */
#include "clippedcaptions.h"
#include "core/languageprocedure.h"
#include "core/mainwindowmodel.h"
#include "core/manualscheduler.h"
#include "core/protectedpassword.h"
#include "core/sharedstate.h"
#include "core/signinwindowmodel.h"
#include "core/updatenotice.h"
#include "core/urlopener.h"
#include "service/signinprocedure.h"
#include "support/memorysecretstore.h"
#include "support/qtprinters.h"
#include "support/recordingmessageboxes.h"
#include "support/scriptedtransport.h"
#include "ui/bulletinwindow.h"
#include "ui/signinwindow.h"
#include "ui/webview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace qv;

namespace {

// Handed to the window as the bulletin page and compared with the bulletin's loaded URL.
const QString bulletinUrl = "http://www.test:8006/qvrnclient73/right.htm";

// The procedure needs its window port before the window exists.
class LaterWindow : public SignInWindowPort {
public:
    // Each call forwards to target, which is set only between SetUp and TearDown.
    void focus(const QString& control) override { target->focus(control); }
    void repaint() override { target->repaint(); }
    void closeWindow() override { target->closeWindow(); }
    void showUpdateNotice() override { target->showUpdateNotice(); }
    void destroyBulletin() override { target->destroyBulletin(); }
    SignInWindowPort* target = nullptr;
};

class NoOpener : public UrlOpener {
public:
    // Reports failure for every URL and opens nothing.
    bool openUrl(const QString&) override { return false; }
};

class SignInWindowTest : public ::testing::Test {
protected:
    // Declared first, so the directory exists before the procedure takes its path and is removed
    // only after everything else is gone.
    QTemporaryDir dir;
    SharedState state;
    SignInWindowModel signin;
    MainWindowModel main;
    LanguageProcedure language{state, signin, main};
    test::ScriptedTransport http;
    test::RecordingMessageBoxes boxes;
    LaterWindow port;
    NoOpener opener;
    test::MemorySecretStore secrets;
    // Built on secrets, which is declared just above and therefore constructed first.
    ProtectedPassword password{&secrets};
    SignInProcedure procedure{
        state,          signin,
        main,           SignInProcedure::Ports{http, boxes, port, opener, password},
        AgreedValues{}, SettingsFiles::inDirectory(dir.path())};
    UpdateNotice notice{state, opener};
    ManualScheduler scheduler;
    std::unique_ptr<SignInWindow> window;

    void SetUp() override {
        procedure.applyLanguage = [this] { language.langChange(); };
        window = std::make_unique<SignInWindow>(
            SignInWindow::Parts{state, signin, procedure, language, notice, scheduler,
                                "http://www.test:8006/qvrnclient73/top.htm", bulletinUrl});
        port.target = window.get();
    }
    void TearDown() override {
        // The window goes first, and only then is the port emptied, so no forwarded call reaches a
        // destroyed window.
        window.reset();
        port.target = nullptr;
    }

    // A missing child fails the test with its name but still returns null.
    template <typename T> T* child(const char* name) {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QComboBox* lang() { return child<QComboBox>("lang"); }
    // Label3 is the window's status line.
    QString status() { return child<QLabel>("Label3")->text(); }

    // The user's pick: arrow keys on the closed list, one entry at a time.
    void pick(int index) {
        QComboBox* list = lang();
        while (list->currentIndex() != index) {
            const auto key = list->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(list, &press);
        }
    }
    // Sends only the double-click event at the list's centre, with no press or release before it.
    void doubleClick() {
        QComboBox* list = lang();
        const QPointF at = list->rect().center();
        QMouseEvent click(QEvent::MouseButtonDblClick, at, list->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &click);
    }
    // processEvents delivers the move, which gives the bulletin a chance to follow before the test
    // checks it.
    void moveTo(int x, int y) {
        window->move(x, y);
        QApplication::processEvents();
    }
    // The bulletin's frame corner is expected 355 pixels to the right of the window's frame
    // corner, at the same height.
    QPoint expectedBulletinCorner() const {
        return window->frameGeometry().topLeft() + QPoint(355, 0);
    }
};

} // namespace

// The cases run in the order 0→1, 1→2 and 2→0, each pick starting from the last. Each language
// index maps to a langtype one higher, from 0 before any pick. The title and the connect caption
// must change in both the sign-in window and the main-window model.
TEST_F(SignInWindowTest, ChoosingALanguageRetitlesBothWindows) {
    const struct {
        const char* name;
        int index;
        int langtype;
        QString title;
        QString login;
        QString connect;
        QString status;
    } cases[] = {
        {"English", 1, 2, "Qorvane Game Client v7.3", "Login", "Connect",
         "Welcome to use Qorvane Game Client v7.3"},
        {"Traditional", 2, 3, "Qorvane遊戲多線器 v7.3", "登  錄", "啟動連接",
         "Qorvane遊戲多線器 v7.3"},
        {"Simplified", 0, 1, "Qorvane游戏多线器 v7.3", "登  录", "启动连接",
         "欢迎使用Qorvane游戏多线器 v7.3"},
    };
    window->show();
    EXPECT_EQ(window->windowTitle(), "Qorvane游戏多线器 v7.3");
    EXPECT_EQ(state.langtype, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pick(c.index);
        EXPECT_EQ(state.langtype, c.langtype);
        EXPECT_EQ(window->windowTitle(), c.title);
        EXPECT_EQ(main.captions.value("window"), c.title);
        EXPECT_EQ(child<QPushButton>("btn_login")->text(), c.login);
        EXPECT_EQ(main.captions.value("btn_conn"), c.connect);
        EXPECT_EQ(status(), c.status);
    }
}

// A double-click from simplified Chinese gives English, and from either English or traditional
// Chinese it gives simplified Chinese. The combo box, the model index and both titles must agree.
TEST_F(SignInWindowTest, DoubleClickTogglesBetweenSimplifiedAndEnglish) {
    const struct {
        const char* name;
        int from;
        int to;
        QString title;
    } cases[] = {
        {"SimplifiedToEnglish", 0, 1, "Qorvane Game Client v7.3"},
        {"EnglishToSimplified", 1, 0, "Qorvane游戏多线器 v7.3"},
        {"TraditionalToSimplified", 2, 0, "Qorvane游戏多线器 v7.3"},
    };
    window->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pick(c.from);
        doubleClick();
        EXPECT_EQ(lang()->currentIndex(), c.to);
        EXPECT_EQ(signin.lang.index, c.to);
        EXPECT_EQ(window->windowTitle(), c.title);
        EXPECT_EQ(main.captions.value("window"), c.title);
    }
}

// The bulletin must appear exactly 1000 ms after show, not at 999, and sit beside the window. Five
// more seconds must keep the same window and create no second top-level bulletin.
TEST_F(SignInWindowTest, BulletinOpensOnceASecondAfterShowBesideTheWindow) {
    window->show();
    scheduler.advance(999);
    EXPECT_EQ(window->bulletin(), nullptr);
    scheduler.advance(1);
    BulletinWindow* bulletin = window->bulletin();
    ASSERT_NE(bulletin, nullptr);
    EXPECT_TRUE(bulletin->isVisible());
    EXPECT_EQ(state.bulletinshown, "2");
    EXPECT_EQ(bulletin->page()->url(), bulletinUrl);
    EXPECT_EQ(bulletin->frameGeometry().topLeft(), expectedBulletinCorner());

    scheduler.advance(5000);
    EXPECT_EQ(window->bulletin(), bulletin);
    int bulletins = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        bulletins += qobject_cast<BulletinWindow*>(w) != nullptr;
    EXPECT_EQ(bulletins, 1);
}

// Scheduler time that passes before show does not count toward the bulletin's delay, and the
// bulletin stays unshown until the window is on screen.
TEST_F(SignInWindowTest, BulletinWaitsUntilTheWindowIsOnScreen) {
    scheduler.advance(3000);
    EXPECT_EQ(window->bulletin(), nullptr);
    EXPECT_TRUE(state.bulletinshown.isEmpty());
    window->show();
    scheduler.advance(1000);
    EXPECT_NE(window->bulletin(), nullptr);
}

// The bulletin must keep its offset after every move, including a move to the screen origin.
TEST_F(SignInWindowTest, BulletinFollowsTheWindow) {
    window->show();
    scheduler.advance(1000);
    BulletinWindow* bulletin = window->bulletin();
    ASSERT_NE(bulletin, nullptr);
    for (const QPoint to : {QPoint(100, 50), QPoint(20, 240), QPoint(0, 0)}) {
        moveTo(to.x(), to.y());
        EXPECT_EQ(bulletin->frameGeometry().topLeft(), expectedBulletinCorner())
            << to.x() << "," << to.y();
    }
}

// The button click sets the baseline number of requests and message boxes for one sign-in. Enter
// in either field must then cost exactly the same, not twice as much.
TEST_F(SignInWindowTest, EnterInEitherFieldSignsInOnce) {
    window->show();
    auto* user = child<QLineEdit>("edt_user");
    auto* pass = child<QLineEdit>("edt_pass");
    signin.edt_user.text = "demo";
    signin.edt_pass.text = "demo123";
    // One sign-in by the button, to learn what one sign-in asks of the server.
    child<QPushButton>("btn_login")->click();
    const qsizetype perSignIn = http.requests.size();
    const qsizetype boxesPerSignIn = boxes.shown.size();
    ASSERT_GT(perSignIn, 0);
    for (QLineEdit* field : {user, pass}) {
        SCOPED_TRACE(field->objectName().toStdString());
        http.requests.clear();
        boxes.shown.clear();
        field->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(field, &release);
        EXPECT_EQ(http.requests.size(), perSignIn);
        EXPECT_EQ(boxes.shown.size(), boxesPerSignIn);
    }
}

// Starting from English, the first press opens the popup and the second lands on row 2 of the
// list, which must leave langtype 2 and the English title, not toggle to simplified. A third press
// at the first press's screen position must bring langtype 1.
TEST_F(SignInWindowTest, QuickPickOfAnotherLanguageIsNoDoubleClick) {
    window->show();
    pick(1); // English
    QComboBox* list = lang();
    auto press = [](QWidget* target, QPoint at) {
        const QPointF local(at);
        QMouseEvent down(QEvent::MouseButtonPress, local, target->mapToGlobal(local),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, local, target->mapToGlobal(local),
                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &up);
    };
    // The first click opens the list; the second, at once, lands on 繁体中文:
    // a pick, not the double-click that would go back to simplified Chinese.
    press(list, list->rect().center());
    ASSERT_TRUE(list->view()->isVisible());
    QWidget* viewport = list->view()->viewport();
    const QRect item = list->view()->visualRect(list->model()->index(2, 0));
    press(viewport, item.center());
    EXPECT_EQ(state.langtype, 2);
    EXPECT_EQ(window->windowTitle(), "Qorvane Game Client v7.3");
    // The second click of a real double-click lands where the first did.
    press(viewport, viewport->mapFromGlobal(list->mapToGlobal(list->rect().center())));
    EXPECT_EQ(state.langtype, 1);
}

// pick steps through each index in turn, so each language's captions are checked after a real
// change to it.
TEST_F(SignInWindowTest, EveryCaptionFitsInEveryLanguage) {
    window->show();
    for (int index : {0, 1, 2}) {
        SCOPED_TRACE(index);
        pick(index);
        const QStringList clipped = test::clippedCaptions(window.get());
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join("\n").toStdString();
    }
}

// The status line shows server replies, so it must not interpret markup.
TEST_F(SignInWindowTest, TheStatusLineShowsServerRepliesAsPlainText) {
    EXPECT_EQ(child<QLabel>("Label3")->textFormat(), Qt::PlainText);
}
