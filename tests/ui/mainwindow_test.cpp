/*
 * Tests the main window assembled from the EngineTest fixture's state, model, catalogue, latency
 * test and engine, together with a MainWindowProcedure and a line-list refresh built here. SetUp
 * shows the window, clicks the PPTP mode through the engine and chooses the line "香港1", so a
 * connect request has a mode and a line to dial. A dial is counted from the dialer's recorded
 * calls. The procedure is given a NullMainWindow and a RecordingEngine, not the window under test.
 * The tests cover Enter handling, button states, mode controls, menus and tray, first-show
 * behaviour, caption fit in each language and plain-text labels.
 */
#include "clippedcaptions.h"
#include "connection/enginefixture.h"
#include "core/languageprocedure.h"
#include "core/signinwindowmodel.h"
#include "service/linelistprocedure.h"
#include "session/mainwindowprocedure.h"
#include "support/memorysecretstore.h"
#include "support/nullmainwindow.h"
#include "support/recordingengine.h"
#include "ui/linetreeview.h"
#include "ui/mainwindow.h"
#include "ui/widgetfocus.h"
#include <QLabel>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

using namespace qv;

namespace {

// Delivers a key press as the application does: to the focus widget, and on
// to its parents while nobody accepts it.
void pressEnter(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &press);
    // The release follows the press, so a handler that acts on either half of the keystroke sees a
    // complete Return key.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &release);
}

class MainWindowTest : public test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Parts is built from fixture members, so the window refers to objects that must outlive
        // it.
        window = std::make_unique<MainWindow>(MainWindow::Parts{
            state, model, procedure, refresh, catalogue, latency, widgetFocus, engine});
        window->show();
        engine.rb_pptpClick();
        choose("香港1");
    }
    // Destroys the window first, while the members it refers to still exist.
    void TearDown() override { window.reset(); }

    // QStringList::filter keeps the entries containing "dial ", so each recorded dial call counts
    // once.
    int dials() const { return int(dialer.calls.filter("dial ").size()); }
    template <typename W> W* child(const char* name) {
        return window->findChild<W*>(QString::fromLatin1(name));
    }

    test::NullMainWindow noWindow;
    test::RecordingEngine life;
    // These members come after the ones they take, so they are constructed only after those
    // members exist.
    LineListRefresh refresh{state, http, boxes, scheduler};
    WidgetFocus widgetFocus;
    MainWindowProcedure procedure{MainWindowProcedure::Parts{state, model, catalogue, settings,
                                                             routes, dns, boxes, noWindow, life,
                                                             scheduler, AgreedValues{}}};
    std::unique_ptr<MainWindow> window;
};

} // namespace

// Enter in a line edit or a check box must not connect. The same key on the window itself dials
// exactly once.
TEST_F(MainWindowTest, EnterOnTheWindowConnectsOnceButNotFromAControl) {
    // Typed into a settings field, Enter is the field's own key.
    auto* acltime = child<QLineEdit>("acltime");
    acltime->setFocus();
    pressEnter(acltime);
    EXPECT_EQ(dials(), 0);
    auto* box = child<QCheckBox>("sCheckBox1");
    box->setFocus();
    pressEnter(box);
    EXPECT_EQ(dials(), 0);

    window->setFocus();
    pressEnter(window.get());
    EXPECT_EQ(dials(), 1);
}

// The tree and its window both see the key, but only one dial may result.
TEST_F(MainWindowTest, EnterInTheLineTreeConnectsOnce) {
    auto* tree = window->findChild<LineTreeView*>();
    ASSERT_NE(tree, nullptr);
    tree->setFocus();
    pressEnter(tree);
    EXPECT_EQ(dials(), 1);
}

// A connect dials and locks the mode, option and line controls. A disconnect unlocks them again
// and writes the disconnected status into the model.
TEST_F(MainWindowTest, ButtonsDrawTheConnectionStates) {
    auto* conn = child<QPushButton>("btn_conn");
    auto* disconn = child<QPushButton>("btn_disconn");
    ASSERT_TRUE(conn && disconn);
    EXPECT_EQ(conn->text(), QStringLiteral("启动连接"));
    EXPECT_TRUE(conn->isEnabled());
    EXPECT_FALSE(disconn->isEnabled());
    EXPECT_EQ(conn->geometry(), QRect(500, 93, 130, 45));

    conn->click();
    EXPECT_EQ(dials(), 1);
    EXPECT_FALSE(conn->isEnabled());
    EXPECT_TRUE(disconn->isEnabled());
    EXPECT_FALSE(child<QRadioButton>("rb_pptp")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>("sCheckBox1")->isEnabled());
    EXPECT_FALSE(window->findChild<LineTreeView*>()->isEnabled());

    disconn->click();
    EXPECT_TRUE(conn->isEnabled());
    EXPECT_FALSE(disconn->isEnabled());
    EXPECT_TRUE(child<QRadioButton>("rb_pptp")->isEnabled());
    EXPECT_EQ(model.statuslabel.text, QStringLiteral("连接已经断开"));
}

// The radio click updates both the model's flag and the protocol label. The check box starts
// checked, so a single click clears it.
TEST_F(MainWindowTest, ModeButtonClickFollowsIntoTheLabelAndTheDial) {
    child<QRadioButton>("rb_lp2p")->click();
    EXPECT_TRUE(model.rb_lp2p.checked);
    EXPECT_EQ(model.protocollabel.text, QStringLiteral("模式: 模式二"));
    child<QCheckBox>("sCheckBox1")->click();
    EXPECT_FALSE(model.sCheckBox1.checked);
}

// The connect entry sits second in the line menu, and triggering it dials once.
TEST_F(MainWindowTest, LineMenuConnectItemConnects) {
    auto* menu = window->findChild<QMenu*>(QStringLiteral("linemenu"));
    ASSERT_NE(menu, nullptr);
    QAction* connectItem = menu->actions().at(1);
    EXPECT_EQ(connectItem->text(), QStringLiteral("启用连接"));
    connectItem->trigger();
    EXPECT_EQ(dials(), 1);
}

// Advancing the scheduler by 1000 lets the first show's initialisation run, setting firstshow to
// "1". Hiding to the tray and restoring must leave that count as it is and the mainshow timer
// disabled. A real hide and show raises the count to "2".
TEST_F(MainWindowTest, RestoringFromTheTrayIsNoNewShow) {
    scheduler.advance(1000); // the first show's initialisation ran
    ASSERT_EQ(state.firstshow, "1");
    window->minimiseToTray();
    EXPECT_FALSE(window->isVisible());
    window->restoreFromTray();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(state.firstshow, "1");
    EXPECT_FALSE(procedure.mainshow.enabled());
    // A genuine second show runs it again.
    window->hide();
    window->show();
    EXPECT_EQ(state.firstshow, "2");
}

// A long user name and expiry text make the user label as wide as possible. For each language the
// captions are switched, the mode is set and the window is redrawn, and then no visible named
// control may cut off its text.
TEST_F(MainWindowTest, EveryCaptionFitsInEveryLanguage) {
    test::MemorySecretStore unused;
    SignInWindowModel signin;
    LanguageProcedure language{state, signin, model};
    state.loginuser = "a-rather-long-user-name";
    model.userlabel.text =
        QStringLiteral("用户：a-rather-long-user-name 到期时间：2027-12-31 23:59");
    const struct {
        const char* name;
        int index;
    } languages[] = {{"simplified", 0}, {"English", 1}, {"traditional", 2}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.name);
        signin.lang.index = l.index;
        language.langChange();
        engine.rb_lp2pClick();
        window->draw();
        const QStringList clipped = test::clippedCaptions(window.get());
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join("\n").toStdString();
    }
}

// Only visible menu-bar actions are compared. The third tray item emits advancedRequested. The
// hidden one-key action, when triggered, enables the engine's onechangetime timer.
TEST_F(MainWindowTest, MenusAndTrayMenuHoldTheirItems) {
    QStringList shown;
    for (QAction* a : window->menuBar()->actions()) {
        if (a->isVisible())
            shown << a->text();
    }
    EXPECT_EQ(shown, (QStringList{"帐户管理", "刷新线路", "高级设置"}));
    auto* account = window->findChild<QMenu*>("N2");
    ASSERT_NE(account, nullptr);
    QStringList accountItems;
    for (QAction* a : account->actions())
        accountItems << a->text();
    EXPECT_EQ(accountItems, (QStringList{"帐户注册", "修改密码"}));
    QStringList tray;
    for (QAction* a : window->trayMenu()->actions())
        tray << a->text();
    EXPECT_EQ(tray, (QStringList{"显示主界面", "退出", "高级设置", "关于"}));

    int advanced = 0;
    QObject::connect(window.get(), &MainWindow::advancedRequested, [&] { ++advanced; });
    window->trayMenu()->actions().at(2)->trigger();
    EXPECT_EQ(advanced, 1);

    // The hidden one-key item is what the hot key clicks.
    auto* onechange = window->findChild<QAction*>("onechangeline");
    ASSERT_NE(onechange, nullptr);
    EXPECT_FALSE(onechange->isVisible());
    onechange->trigger();
    EXPECT_TRUE(engine.onechangetime.enabled());
}

// The check that row 2 is not already the chosen line keeps the later equality from passing
// trivially. The context request must select that row. The menu is hidden before its connect item
// runs, and the connect must target that row's IP.
TEST_F(MainWindowTest, LineMenuActsOnTheRightClickedRow) {
    auto* tree = window->findChild<LineTreeView*>();
    ASSERT_NE(tree, nullptr);
    const int row = 2;
    const QString name = catalogue.vt1.record(row).name;
    ASSERT_NE(catalogue.IPAddrTxt.text, name);
    const QPoint at = tree->visualRect(catalogue.vt1.index(row, 0)).center();
    emit tree->customContextMenuRequested(at);
    EXPECT_EQ(catalogue.IPAddrTxt.text, name);
    auto* menu = window->findChild<QMenu*>(QStringLiteral("linemenu"));
    ASSERT_NE(menu, nullptr);
    menu->hide();
    menu->actions().at(1)->trigger();
    EXPECT_EQ(state.connserverip, catalogue.vt1.record(row).ip);
}

// Markup in the user label must stay literal text, and every label in Panel1 must use
// Qt::PlainText, so no tags or images are rendered.
TEST_F(MainWindowTest, ServerTextsAreShownAsPlainText) {
    model.userlabel.text = "UserName：demo  <img src=\"http://evil/\"><b>VIP</b>";
    window->draw();
    auto* panel = window->findChild<QFrame*>("Panel1");
    ASSERT_NE(panel, nullptr);
    for (QLabel* label : panel->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_TRUE(window->findChild<QLabel*>("userlabel")->text().contains("<b>VIP</b>"));
}
