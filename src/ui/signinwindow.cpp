/*
 * Builds the fixed-layout sign-in dialog and mirrors a SignInWindowModel owned by the caller. User
 * input is written straight into the model, and the model's change signal redraws every widget
 * through draw, which sets drawing_ so that the checkbox toggles it causes are not written back.
 * The buttons and the language box forward to the sign-in and language procedures, which call back
 * through the SignInWindowPort methods to focus fields, repaint, close or show the update notice.
 * A Timer opens a bulletin window once the dialog is visible, and the bulletin follows the dialog
 * while the shared state marks it shown.
 */
#include "ui/signinwindow.h"

#include "core/languageprocedure.h"
#include "core/scheduler.h"
#include "core/sharedstate.h"
#include "service/signinprocedure.h"
#include "ui/bulletinwindow.h"
#include "ui/updatenoticedialog.h"
#include "ui/webview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>

namespace qv {

namespace {

// Keeps only the low 24 bits, padded to six hex digits, so 0xff0000ff becomes "color: #0000ff" and
// the alpha byte is dropped.
QString colourSheet(std::uint32_t argb) {
    return QStringLiteral("color: #%1").arg(argb & 0xffffff, 6, 16, QLatin1Char('0'));
}

} // namespace

// parts_ is initialised before timer1_, whose constructor reads parts_.scheduler; the member order
// in the header makes that hold.
SignInWindow::SignInWindow(Parts parts, QWidget* parent)
    : QDialog(parent), parts_(std::move(parts)), wb1_(WebView::create(this)),
      sGroupBox1_(new QGroupBox(this)), sLabel1_(new QLabel(sGroupBox1_)),
      sLabel2_(new QLabel(sGroupBox1_)), sLabel3_(new QLabel(sGroupBox1_)),
      edt_user_(new QLineEdit(sGroupBox1_)), edt_pass_(new QLineEdit(sGroupBox1_)),
      lang_(new QComboBox(sGroupBox1_)), chkpass_(new QCheckBox(sGroupBox1_)),
      chkstatus_(new QCheckBox(sGroupBox1_)), sButton1_(new QPushButton(sGroupBox1_)),
      btn_login_(new QPushButton(sGroupBox1_)), btn_exit_(new QPushButton(sGroupBox1_)),
      Label3_(new QLabel(this)), timer1_(parts_.scheduler, QStringLiteral("Timer1")) {
    setObjectName(QStringLiteral("Tfrmlogin"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(350, 330);

    wb1_->setObjectName(QStringLiteral("wb1"));
    wb1_->setGeometry(0, 0, 350, 90);
    sGroupBox1_->setObjectName(QStringLiteral("sGroupBox1"));
    sGroupBox1_->setGeometry(8, 96, 334, 200);
    // Every entry is a child of the group box, so each rectangle is in the group box's
    // coordinates.
    const struct {
        QWidget* widget;
        const char* name;
        QRect place;
    } layout[] = {
        {sLabel1_, "sLabel1", {20, 28, 70, 24}},     {edt_user_, "edt_user", {96, 28, 210, 24}},
        {sLabel2_, "sLabel2", {20, 60, 70, 24}},     {edt_pass_, "edt_pass", {96, 60, 210, 24}},
        {sLabel3_, "sLabel3", {20, 92, 70, 24}},     {lang_, "lang", {96, 92, 210, 24}},
        {chkpass_, "chkpass", {96, 124, 120, 22}},   {chkstatus_, "chkstatus", {220, 124, 90, 22}},
        {sButton1_, "sButton1", {14, 156, 96, 30}},  {btn_login_, "btn_login", {118, 156, 96, 30}},
        {btn_exit_, "btn_exit", {222, 156, 96, 30}},
    };
    for (const auto& l : layout) {
        l.widget->setObjectName(QString::fromLatin1(l.name));
        l.widget->setGeometry(l.place);
    }
    Label3_->setObjectName(QStringLiteral("Label3"));
    // The sign-in's status shows server replies: never markup.
    Label3_->setTextFormat(Qt::PlainText);
    Label3_->setGeometry(8, 302, 334, 22);
    edt_pass_->setEchoMode(QLineEdit::Password);
    // Enter in either field reaches the default button, and only it: one key
    // press, one sign-in.
    btn_login_->setDefault(true);
    lang_->installEventFilter(this);
    // The first click of a double-click opens the list's popup, which then
    // takes the second click: watch it there too.
    lang_->view()->viewport()->installEventFilter(this);

    // textEdited fires only for user edits and not for setText in draw, so the text fields need no
    // drawing_ guard; toggled does fire on setChecked, so the checkboxes do.
    connect(edt_user_, &QLineEdit::textEdited, this,
            [this](const QString& text) { parts_.model.edt_user.text = text; });
    connect(edt_pass_, &QLineEdit::textEdited, this,
            [this](const QString& text) { parts_.model.edt_pass.text = text; });
    connect(chkpass_, &QCheckBox::toggled, this, [this](bool on) {
        if (!drawing_)
            parts_.model.chkpass.checked = on;
    });
    connect(chkstatus_, &QCheckBox::toggled, this, [this](bool on) {
        if (!drawing_)
            parts_.model.chkstatus.checked = on;
    });
    // activated fires only on a user pick, so the setCurrentIndex in draw never starts a language
    // change.
    connect(lang_, &QComboBox::activated, this, [this](int index) {
        parts_.model.lang.index = index;
        parts_.language.langChange();
    });
    connect(btn_login_, &QPushButton::clicked, this, [this] { parts_.procedure.btn_loginClick(); });
    // Exit rejects the dialog directly, without going through the sign-in procedure.
    connect(btn_exit_, &QPushButton::clicked, this, &QDialog::reject);
    connect(sButton1_, &QPushButton::clicked, this, [this] {
        if (onRegister)
            onRegister();
    });
    connect(&parts_.model.signal, &ModelSignal::changed, this, &SignInWindow::draw);

    // Opens the bulletin once, about a second after the window is on screen.
    timer1_.setHandler([this] {
        // Ticks before the window is on screen do nothing; the first tick after it appears opens
        // the bulletin and stops the timer.
        if (!isVisible())
            return;
        openBulletin();
        timer1_.setEnabled(false);
    });
    timer1_.setEnabled(true);

    // FormCreate fills the model before the first draw; the dialog is then centred on the primary
    // screen's available area.
    parts_.procedure.FormCreate();
    draw();
    if (auto* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The timer is stopped before the bulletin goes; bulletin_ is a QPointer, so it is already null if
// the bulletin was deleted elsewhere.
SignInWindow::~SignInWindow() {
    timer1_.setEnabled(false);
    if (bulletin_)
        delete bulletin_;
}

void SignInWindow::draw() {
    drawing_ = true;
    const auto& m = parts_.model;
    auto caption = [&m](const char* name) { return m.captions.value(QString::fromLatin1(name)); };
    setWindowTitle(caption("window"));
    sGroupBox1_->setTitle(caption("sGroupBox1"));
    sLabel1_->setText(caption("sLabel1"));
    sLabel2_->setText(caption("sLabel2"));
    sLabel3_->setText(caption("sLabel3"));
    sButton1_->setText(caption("sButton1"));
    btn_login_->setText(caption("btn_login"));
    btn_exit_->setText(caption("btn_exit"));
    chkpass_->setText(m.chkpass.caption);
    chkpass_->setChecked(m.chkpass.checked);
    chkstatus_->setChecked(m.chkstatus.checked);
    chkstatus_->setVisible(m.chkstatus.visible);
    // Text is reassigned only when it differs, which keeps the cursor where it is while the user
    // types.
    if (edt_user_->text() != m.edt_user.text)
        edt_user_->setText(m.edt_user.text);
    if (edt_pass_->text() != m.edt_pass.text)
        edt_pass_->setText(m.edt_pass.text);
    // The list is rebuilt only when its length differs from the model's.
    if (lang_->count() != m.lang.items.size()) {
        lang_->clear();
        lang_->addItems(m.lang.items);
    }
    lang_->setCurrentIndex(m.lang.index);
    Label3_->setText(m.Label3.text);
    Label3_->setVisible(m.Label3.visible);
    Label3_->setStyleSheet(colourSheet(m.Label3.colour));
    drawing_ = false;
}

// On the box itself a double-click goes to langDblClick and is consumed, while a press only
// records its time and global position for the popup check below.
bool SignInWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lang_) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            parts_.language.langDblClick();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            langPressed_.start();
            langPressedAt_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        }
    } else if (watched == lang_->view()->viewport() &&
               (event->type() == QEvent::MouseButtonPress ||
                event->type() == QEvent::MouseButtonDblClick) &&
               langPressed_.isValid() &&
               langPressed_.elapsed() <= QApplication::doubleClickInterval() &&
               // A quick pick of another entry lands elsewhere in the list;
               // the second click of a double-click lands where the first did.
               (static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - langPressedAt_)
                       .manhattanLength() <=
                   QGuiApplication::styleHints()->mouseDoubleClickDistance()) {
        // With a 400 ms double-click interval and a distance of 5, a press at (100, 200) followed
        // 300 ms later by a press in the popup at (102, 201) is 3 apart and counts as a
        // double-click; invalidating the timer keeps a third click from counting again.
        langPressed_.invalidate();
        lang_->hidePopup();
        parts_.language.langDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SignInWindow::showEvent(QShowEvent* event) {
    // The banner is loaded again each time the dialog is shown, before the base class handles the
    // event.
    wb1_->navigate(parts_.bannerUrl);
    QDialog::showEvent(event);
}

void SignInWindow::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // "2" in bulletinshown is set by openBulletin; while it holds, every move of the dialog takes
    // the bulletin along.
    if (parts_.state.bulletinshown == QLatin1String("2"))
        placeBulletin();
}

void SignInWindow::openBulletin() {
    // Any exception while creating or showing the bulletin is swallowed, and the sign-in goes on
    // without it.
    try {
        if (!bulletin_)
            bulletin_ = new BulletinWindow(parts_.bulletinUrl);
        placeBulletin();
        bulletin_->show();
        parts_.state.bulletinshown = QStringLiteral("2");
        // The dialog is raised and activated after the bulletin appears, so it stays in front and
        // keeps the focus.
        raise();
        activateWindow();
    } catch (...) {
    }
}

void SignInWindow::placeBulletin() {
    if (!bulletin_)
        return;
    const QRect frame = frameGeometry();
    // Puts the bulletin 355 pixels right of the frame's left edge, just past the 350-wide dialog:
    // a frame at (100, 50) puts it at (455, 50).
    bulletin_->move(frame.left() + 355, frame.top());
}

void SignInWindow::focus(const QString& control) {
    if (control == QLatin1String("edt_user"))
        edt_user_->setFocus();
    else if (control == QLatin1String("edt_pass"))
        edt_pass_->setFocus();
}

void SignInWindow::repaint() {
    draw();
    // Draws at once and then lets the scheduler process events, so a change shows while a
    // procedure is still running.
    parts_.scheduler.processEvents();
}

void SignInWindow::closeWindow() {
    // The result follows the shared signedin flag: Accepted only after a sign-in, Rejected
    // otherwise.
    done(parts_.state.signedin ? Accepted : Rejected);
}

void SignInWindow::showUpdateNotice() {
    // Modal on top of this dialog; the call returns once the notice closes.
    UpdateNoticeDialog dialog(parts_.notice, this);
    dialog.exec();
}

void SignInWindow::destroyBulletin() {
    if (bulletin_) {
        bulletin_->close();
        // Deletion waits for the event loop; the pointer is cleared at once so placeBulletin and
        // the destructor skip it.
        bulletin_->deleteLater();
        bulletin_ = nullptr;
    }
}

} // namespace qv

namespace qv {

BulletinWindow* SignInWindow::bulletin() const {
    // Null when no bulletin has been opened or it has already been deleted.
    return bulletin_.data();
}

} // namespace qv
