/*
 * Drives the advanced settings dialog with synthetic mouse and key events on top of the route-plan
 * fixture, with a settings store in a temporary directory. The tests check what OK, Cancel and
 * Escape leave in the store, in the shared state and in the DNS writes. Each test builds the
 * dialog through open(), which replaces any earlier one, and reads saved values back through a new
 * strings4 handle, so it sees only what was written to the files. The modal tests instead go
 * through AdvancedSettingsDialog::run and act on the dialog from zero-delay timers that fire once
 * its event loop is running.
 */
#include "core/language.h"
#include "core/strings4.h"
#include "routing/planfixture.h"
#include "session/advancedsettings.h"
#include "support/recordingmessageboxes.h"
#include "ui/advancedsettingsdialog.h"
#include "ui/qtmessageboxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

using namespace qv;

namespace {

// Object names of the six radios in display order; radio(i) maps a 1-based i onto them, so
// radio(3) is sRadioButton7.
const char* const radioNames[] = {"sRadioButton2", "sRadioButton3", "sRadioButton7",
                                  "sRadioButton4", "sRadioButton5", "sRadioButton6"};

// A left click as the mouse gives it: press and release at a point.
void click(QWidget* widget, QPoint at) {
    // The point is given in widget coordinates and also mapped to global ones; the release has no
    // button held, as after a real click.
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}
void click(QWidget* widget) {
    click(widget, widget->rect().center());
}
// Radios and check boxes take clicks on their mark and caption only.
void clickMark(QWidget* widget) {
    click(widget, QPoint(6, widget->height() / 2));
}

void key(QWidget* target, Qt::Key code, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}
// Each character goes as text with Key_unknown, so a line edit inserts it as typed, spaces
// included.
void type(QWidget* target, const QString& text) {
    for (const QChar c : text)
        key(target, Qt::Key_unknown, QString(c));
}

// The machine of the route plans' tests, first show done, with the
// settings store in a temp dir.
class AdvancedSettingsDialogTest : public test::PlanFixture {
protected:
    // Members are built in declaration order: dir before files, and boxes and files before
    // settings, which takes them all.
    QTemporaryDir dir;
    SettingsFiles files = SettingsFiles::inDirectory(dir.path());
    test::RecordingMessageBoxes boxes;
    AdvancedSettings settings{state, dnsSwitch, boxes, files};
    std::unique_ptr<AdvancedSettingsDialog> dialog;

    void SetUp() override {
        PlanFixture::SetUp();
        firstShow();
    }
    // The dialog is destroyed here, before the fixture's members that it uses are torn down.
    void TearDown() override { dialog.reset(); }

    void open() {
        dialog = std::make_unique<AdvancedSettingsDialog>(settings);
        dialog->show();
        QApplication::processEvents();
    }
    template <typename W> W* child(const char* name) {
        W* found = dialog->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QRadioButton* radio(int index) { return child<QRadioButton>(radioNames[index - 1]); }
    QString stored(const char* name) {
        // A new reader each time, so the value comes from the files; the Cancel and warning tests
        // expect an empty string where nothing was saved.
        auto s = std::make_shared<strings4>(files);
        s->setroot(RegistryRoot::CurrentUser);
        EXPECT_TRUE(s->openkey(QStringLiteral("Software\\zovorizi"), true));
        s->selectvalue(QString::fromLatin1(name));
        return s->readstring(false);
    }
};

} // namespace

TEST_F(AdvancedSettingsDialogTest, ClickedRadioIsTheOnlyOneCheckedAndOkStoresIt) {
    open();
    EXPECT_TRUE(radio(1)->isChecked());
    // Each click must clear the radio checked before it, and the settings object must follow at
    // once, before OK is pressed.
    for (const int index : {3, 5, 2}) {
        clickMark(radio(index));
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(radio(i)->isChecked(), i == index) << index << " " << i;
        EXPECT_EQ(settings.checkedRadio(), index);
    }
    click(child<QPushButton>("sButton1"));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    // Radio 2 was the last one clicked, so its index is stored with its fixed pair of addresses.
    EXPECT_EQ(stored("selectdnsindex"), "2");
    EXPECT_EQ(stored("selectdnsvalue"), "8.8.8.8,8.8.4.4");
}

TEST_F(AdvancedSettingsDialogTest, TypedCustomListIsStoredAsTyped) {
    open();
    auto* edit = child<QLineEdit>("dnsiptxt");
    EXPECT_EQ(edit->text(), "202.96.128.86,202.96.134.33");
    clickMark(radio(6));
    edit->setFocus();
    edit->selectAll();
    key(edit, Qt::Key_Delete);
    // The leading spaces are kept: the custom list is saved exactly as typed, without trimming.
    type(edit, QStringLiteral(" 9.9.9.9, 1.1.1.1"));
    // Toggling the tray box and then pressing OK turns taskminstate from "1" into "2".
    child<QCheckBox>("taskmincheck")->click();
    click(child<QPushButton>("sButton1"));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(stored("selectdnsindex"), "6");
    EXPECT_EQ(stored("selectdnsvalue"), " 9.9.9.9, 1.1.1.1");
    EXPECT_EQ(state.taskminstate, "2");
}

// One OK, by a click, by Enter in the edit or by Space on the button, is one
// save: with the default choice while switched, exactly one restore.
TEST_F(AdvancedSettingsDialogTest, OneOkIsOneSave) {
    const struct {
        const char* name;
        void (*press)(QDialog*);
    } cases[] = {
        {"Click", [](QDialog* d) { click(d->findChild<QPushButton*>("sButton1")); }},
        {"EnterInEdit",
         [](QDialog* d) {
             auto* edit = d->findChild<QLineEdit*>("dnsiptxt");
             edit->setFocus();
             key(edit, Qt::Key_Return, QStringLiteral("\r"));
         }},
        {"SpaceOnButton",
         [](QDialog* d) {
             auto* ok = d->findChild<QPushButton*>("sButton1");
             ok->setFocus();
             key(ok, Qt::Key_Space, QStringLiteral(" "));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from dnsstate "2" with the write log empty; with radio 1 chosen, the OK
        // must write one list for eth0 and nothing more.
        state.dnsstate = QStringLiteral("2");
        dns.writes.clear();
        open();
        clickMark(radio(1));
        c.press(dialog.get());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(dns.writes,
                  (QList<QPair<QString, QString>>{{"eth0", "192.168.5.53,192.168.5.54"}}));
    }
}

TEST_F(AdvancedSettingsDialogTest, EmptyCustomListWarnsOnceAndStaysOpen) {
    open();
    clickMark(radio(6));
    auto* edit = child<QLineEdit>("dnsiptxt");
    edit->setFocus();
    edit->selectAll();
    key(edit, Qt::Key_Backspace);
    ASSERT_TRUE(edit->text().isEmpty());
    // Enter in the edit tries to accept; the empty list stops it with a single box and no save.
    key(edit, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, "DNS IP不能为空");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(stored("selectdnsindex"), "");
}

TEST_F(AdvancedSettingsDialogTest, CancelAndEscapeStoreNothing) {
    // Both ways out are tried on fresh dialogs; the radio and tray changes made before them must
    // be discarded.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        open();
        clickMark(radio(4));
        child<QCheckBox>("taskmincheck")->click();
        if (escape)
            key(dialog.get(), Qt::Key_Escape);
        else
            click(child<QPushButton>("sButton2"));
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(stored("selectdnsindex"), "");
        EXPECT_EQ(state.taskminstate, "1");
    }
}

TEST_F(AdvancedSettingsDialogTest, TrayBoxCannotChangeWhileConnected) {
    // While connected, the tray option's group is disabled, so a click on it is ignored, but the
    // DNS group stays usable and its choice is still saved.
    state.vpnconnected = true;
    open();
    auto* box = child<QCheckBox>("taskmincheck");
    EXPECT_FALSE(child<QGroupBox>("sGroupBox4")->isEnabled());
    EXPECT_FALSE(box->isEnabled());
    clickMark(box);
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(child<QGroupBox>("sGroupBox5")->isEnabled());
    clickMark(radio(3));
    click(child<QPushButton>("sButton1"));
    EXPECT_EQ(stored("selectdnsindex"), "3");
    EXPECT_EQ(state.taskminstate, "1");
}

TEST_F(AdvancedSettingsDialogTest, CaptionsFitTheirControlsInEveryLanguage) {
    const struct {
        const char* name;
        int langtype;
        QString title;
        QString security;
        QString ok;
    } cases[] = {
        {"Simplified", 1, "高级设置", "设置为安全DNS(114.114.114.119,114.114.115.119)", "确认"},
        {"English", 2, "Advanced settings", "Set to security DNS(114.114.114.119,114.114.115.119)",
         "OK"},
        {"Traditional", 3, Language::totraditional("高级设置"),
         Language::totraditional("设置为安全DNS(114.114.114.119,114.114.115.119)"),
         Language::totraditional("确认")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.langtype = c.langtype;
        open();
        EXPECT_EQ(dialog->windowTitle(), c.title);
        EXPECT_EQ(radio(5)->text(), c.security);
        EXPECT_EQ(child<QPushButton>("sButton1")->text(), c.ok);
        QList<QAbstractButton*> captioned;
        for (int i = 1; i <= 6; ++i)
            captioned << radio(i);
        captioned << child<QCheckBox>("taskmincheck") << child<QPushButton>("sButton1")
                  << child<QPushButton>("sButton2");
        for (QAbstractButton* b : captioned) {
            EXPECT_FALSE(b->text().isEmpty()) << b->objectName().toStdString();
            // Each captioned control must be at least as wide as its text needs and must end
            // inside its parent's contents.
            EXPECT_LE(b->sizeHint().width(), b->width())
                << b->objectName().toStdString() << ": " << b->text().toStdString();
            EXPECT_LE(b->geometry().right(), b->parentWidget()->contentsRect().right())
                << b->objectName().toStdString();
        }
        for (const char* group : {"sGroupBox5", "sGroupBox4"}) {
            auto* box = child<QGroupBox>(group);
            EXPECT_FALSE(box->title().isEmpty()) << group;
            EXPECT_LE(box->minimumSizeHint().width(), box->width()) << group;
        }
        auto* edit = child<QLineEdit>("dnsiptxt");
        // The edit's default list must fit its width, so it is shown whole.
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width()) << "edit";
    }
}

TEST_F(AdvancedSettingsDialogTest, HintsAndStaysOnTop) {
    open();
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(radio(5)->toolTip(),
              "此DNS拦截钓鱼、病毒、木马等网站  增强网银、证券、购物、游戏、隐私信息安全");
    EXPECT_EQ(child<QLineEdit>("dnsiptxt")->toolTip(),
              "输入你想设置的DNS服务器IP地址，2个地址之间用逗号分开");
    // Hints are not translated.
    dialog.reset();
    state.langtype = 2;
    open();
    EXPECT_EQ(child<QLineEdit>("dnsiptxt")->toolTip(),
              "输入你想设置的DNS服务器IP地址，2个地址之间用逗号分开");
}

// An opening shows the dialog modally and destroys it on close; the store
// it loads from is read again each time.
TEST_F(AdvancedSettingsDialogTest, RunOpensModallyAndLeavesNoDialogBehind) {
    // run() blocks in the dialog's own loop, so the clicks are queued on a zero timer that fires
    // once the dialog is the active modal widget.
    auto pressWhenShown = [](const char* button) {
        QTimer::singleShot(0, [button] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            auto* radio = modal->findChild<QRadioButton*>("sRadioButton7");
            clickMark(radio);
            click(modal->findChild<QPushButton*>(button));
        });
    };
    pressWhenShown("sButton1");
    EXPECT_EQ(AdvancedSettingsDialog::run(nullptr, settings), QDialog::Accepted);
    // sRadioButton7 is radio 3, hence "3".
    EXPECT_EQ(stored("selectdnsindex"), "3");
    // After run returns, no dialog of this type remains among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<AdvancedSettingsDialog*>(w), nullptr);

    // Both runs pick sRadioButton7, so after Cancel the settings still have it checked.
    pressWhenShown("sButton2");
    EXPECT_EQ(AdvancedSettingsDialog::run(nullptr, settings), QDialog::Rejected);
    EXPECT_TRUE(settings.sRadioButton7.checked);
}

// The dialog stays on top, so its warning must sit on the dialog, not on the
// window behind it; after the opening the boxes go back to that window.
TEST_F(AdvancedSettingsDialogTest, WarningSitsOnTheDialogWhileItIsOpen) {
    QWidget mainWindow;
    QtMessageBoxes realBoxes(&mainWindow);
    // A second settings object whose boxes are real and parented to the main window, so the parent
    // of a warning can be inspected.
    AdvancedSettings asking{state, dnsSwitch, realBoxes, files};
    // The dialog is gone after the opening: keep the name of the box's
    // parent, not the pointer.
    QString warningParent;
    // The outer timer fires inside the dialog's loop: it empties the custom list and presses OK,
    // which opens the warning and blocks in its loop.
    QTimer::singleShot(0, [&warningParent] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        clickMark(dialog->findChild<QRadioButton*>("sRadioButton6"));
        auto* edit = dialog->findChild<QLineEdit*>("dnsiptxt");
        edit->selectAll();
        key(edit, Qt::Key_Backspace);
        // Runs inside the warning's own loop.
        QTimer::singleShot(0, [&warningParent, dialog] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // "none" tells a box with no parent apart from one whose parent has an empty name.
            warningParent = box->parentWidget() ? box->parentWidget()->objectName() : "none";
            box->accept();
            // Once the warning is closed, Cancel ends run() with Rejected.
            click(dialog->findChild<QPushButton*>("sButton2"));
        });
        click(dialog->findChild<QPushButton*>("sButton1"));
    });
    // The boxes are passed to run as well; the warning's parent is expected to carry the object
    // name TForm7.
    EXPECT_EQ(AdvancedSettingsDialog::run(&mainWindow, asking, &realBoxes), QDialog::Rejected);
    EXPECT_EQ(warningParent, "TForm7");

    // Now the boxes ask on the main window again.
    QWidget* laterParent = nullptr;
    QTimer::singleShot(0, [&laterParent] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        laterParent = box->parentWidget();
        box->accept();
    });
    (void)realBoxes.show("x", "y", MessageBoxes::Icon::Warning, MessageBoxes::Buttons::Ok);
    EXPECT_EQ(laterParent, &mainWindow);
}
