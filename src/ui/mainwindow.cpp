/*
 * Builds the fixed-size main window in code: menus, tray icon, settings group, status panel,
 * catalogue area and connect buttons. Each control gets an object name that captions and focus
 * lookups use. Controls forward user input to the procedure, engine or model. Whenever the model
 * or its settings signal a change, draw() copies the model back into the controls, and drawing_
 * keeps the widget signals this raises from writing back. layoutCaptions then reflows the controls
 * whose captions change with the language. Close, show and Enter events go to the procedure and
 * engine. The closing_ and restoring_ flags make the exit sequence run once and keep restores from
 * the tray from counting as new shows.
 */
#include "ui/mainwindow.h"

#include "connection/connectionengine.h"
#include "core/mainwindowmodel.h"
#include "core/sharedstate.h"
#include "service/linelistprocedure.h"
#include "session/mainwindowprocedure.h"
#include "ui/areabarwidget.h"
#include "ui/cataloguecontrols.h"
#include "ui/linetreeview.h"
#include "ui/webview.h"
#include "ui/widgetfocus.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolTip>

namespace qv {

namespace {

// The tray and window icon: the product's initial on its blue badge.
QIcon productIcon(QColor badge = QColor(0x1e, 0x6f, 0xd9)) {
    // The tray animation calls this with a lighter badge colour for its second frame. The circle
    // is inset 2 pixels so its antialiased edge stays inside the 64-pixel square.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(badge);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(2, 2, 60, 60);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(40);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("Q"));
    return QIcon(pixmap);
}

// A control of the window, named as the procedures name it, at its place.
template <typename Widget, typename... Args>
Widget* placed(QWidget* parent, const char* name, QRect place, Args&&... args) {
    // The parent is appended after the forwarded arguments, so Widget needs a constructor of the
    // form (args..., parent). For example, AreaBarWidget is built as (catalogue, parent). The
    // parent owns and deletes the widget.
    auto* widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(place);
    return widget;
}

QString colourSheet(std::uint32_t argb) {
    // Alpha is dropped and the colour is padded to six lowercase hex digits. For example,
    // 0xff00ff00 gives "color: #00ff00" and 0x000012ab gives "color: #0012ab".
    return QStringLiteral("color: #%1").arg(argb & 0xffffff, 6, 16, QLatin1Char('0'));
}

} // namespace

// client_ is declared before web1_ and web2_, so it already exists when they are created on it.
MainWindow::MainWindow(Parts parts, QWidget* parent)
    : QMainWindow(parent), p_(parts), client_(new QWidget(this)), web1_(WebView::create(client_)),
      web2_(WebView::create(client_)) {
    setObjectName(QStringLiteral("Tfrmmain"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(productIcon());
    setCentralWidget(client_);
    client_->setFixedSize(791, 603);
    web1_->setObjectName(QStringLiteral("web1"));
    web1_->setGeometry(0, 1, 790, 75);
    web2_->setObjectName(QStringLiteral("web2"));
    web2_->setGeometry(488, 272, 300, 293);

    // This order matters: buildMenus creates tray_, which buildConnection's timer and draw() use,
    // and buildStatusPanel creates linelabel_, which buildCatalogue hands to CatalogueControls.
    buildMenus();
    buildSettings();
    buildStatusPanel();
    buildCatalogue();
    buildConnection();

    connect(&p_.model.signal, &ModelSignal::changed, this, &MainWindow::draw);
    connect(&p_.model.settings.signal, &ModelSignal::changed, this, &MainWindow::draw);
    // Captions are drawn before adjustSize so the size hint includes them; the window is then
    // fixed at that size.
    draw();
    adjustSize();
    setFixedSize(sizeHint());
    // Without a primary screen the window keeps its default position.
    if (auto* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void MainWindow::buildMenus() {
    // Every item carries its control name; draw() gives it its caption.
    auto menu = [this](QMenuBar* bar, const char* name) {
        // The menu title starts empty and draw() fills it in. The name is set on the menu action
        // too, because draw() finds captions by the names of the entries in namedActions_.
        QMenu* m = bar->addMenu(QString());
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        namedActions_ << m->menuAction();
        return m;
    };
    // The owner may be a menu, the menu bar or the tray menu; the action is added to it and
    // registered for captions.
    auto item = [this](QWidget* owner, const char* name) {
        auto* action = new QAction(owner);
        action->setObjectName(QString::fromLatin1(name));
        owner->addAction(action);
        namedActions_ << action;
        return action;
    };

    QMenu* N2 = menu(menuBar(), "N2");
    QAction* N11 = item(N2, "N11");
    QAction* N4 = item(N2, "N4");
    connect(N11, &QAction::triggered, this, &MainWindow::registerRequested);
    connect(N4, &QAction::triggered, this, &MainWindow::changePasswordRequested);

    O1_ = menu(menuBar(), "O1");
    N14_ = item(O1_, "N14");
    connect(N14_, &QAction::triggered, this, [this] { p_.refresh.N14Click(); });

    QAction* N15 = item(menuBar(), "N15");
    connect(N15, &QAction::triggered, this, &MainWindow::advancedRequested);

    // Never shown: the hot key clicks it.
    onechangeline_ = item(menuBar(), "onechangeline");
    // This fixed text stays only while the captions hold nothing for "onechangeline"; draw()
    // replaces it otherwise, since the action is in namedActions_.
    onechangeline_->setText(QStringLiteral("一键换IP"));
    onechangeline_->setVisible(false);
    connect(onechangeline_, &QAction::triggered, this, [this] { p_.engine.onechangelineClick(); });

    // The help menu exists but is never shown; its About is not reachable.
    QMenu* H1 = menu(menuBar(), "H1");
    // These help items are created for their captions only; none is connected.
    for (const char* name : {"V1", "A1", "N12", "N13", "N1"})
        item(H1, name);
    H1->menuAction()->setVisible(false);

    trayMenu_ = new QMenu(this);
    N9_ = item(trayMenu_, "N9");
    N7_ = item(trayMenu_, "N7");
    QAction* N16 = item(trayMenu_, "N16");
    N8_ = item(trayMenu_, "N8");
    connect(N9_, &QAction::triggered, this, [this] { p_.procedure.N9Click(); });
    connect(N7_, &QAction::triggered, this, [this] { p_.procedure.N7Click(); });
    connect(N16, &QAction::triggered, this, &MainWindow::advancedRequested);
    connect(N8_, &QAction::triggered, this, [this] { p_.procedure.N8Click(); });

    tray_ = new QSystemTrayIcon(productIcon(), this);
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // Only a plain click on the tray icon calls N9Click; the context-menu reason opens
        // trayMenu_ instead.
        if (r == QSystemTrayIcon::Trigger)
            p_.procedure.N9Click();
    });
}

void MainWindow::buildSettings() {
    sGroupBox1_ = placed<QGroupBox>(client_, "sGroupBox1", {488, 148, 300, 118});
    aclcheck_ = placed<QCheckBox>(sGroupBox1_, "aclcheck", {8, 16, 120, 20});
    sLabel6_ = placed<QLabel>(sGroupBox1_, "sLabel6", {132, 16, 80, 20});
    acltime_ = placed<QLineEdit>(sGroupBox1_, "acltime", {214, 16, 44, 20});
    sLabel7_ = placed<QLabel>(sGroupBox1_, "sLabel7", {262, 16, 34, 20});
    shortcutkeycheck_ = placed<QCheckBox>(sGroupBox1_, "shortcutkeycheck", {8, 36, 150, 20});
    shortcutname_ = placed<QComboBox>(sGroupBox1_, "shortcutname", {164, 36, 94, 20});
    acldelcheck_ = placed<QCheckBox>(sGroupBox1_, "acldelcheck", {8, 56, 250, 20});
    redialcheck_ = placed<QCheckBox>(sGroupBox1_, "redialcheck", {8, 76, 120, 20});
    sLabel8_ = placed<QLabel>(sGroupBox1_, "sLabel8", {132, 76, 80, 20});
    redialtime_ = placed<QLineEdit>(sGroupBox1_, "redialtime", {214, 76, 44, 20});
    sLabel9_ = placed<QLabel>(sGroupBox1_, "sLabel9", {262, 76, 34, 20});
    stoplocalcheck_ = placed<QCheckBox>(sGroupBox1_, "stoplocalcheck", {8, 96, 288, 20});
    // The combo box is editable, so a name outside the list can be typed. The list is filled once
    // here from the settings model; draw() later sets only the current text.
    shortcutname_->setEditable(true);
    shortcutname_->addItems(p_.model.settings.shortcutname.items);
    // Hints are Chinese in every language.
    acltime_->setToolTip(QStringLiteral("间隔时间不能小于30秒"));
    redialtime_->setToolTip(QStringLiteral("重拨间隔时间不能小于15秒"));
    stoplocalcheck_->setToolTip(
        QStringLiteral("说明：\n1、当断开或无连接状态时，本机不能访问外网，仅能连接列表中的线路，"
                       "当连接线路成功后才能访问外网\n2、当你在远程电脑或VPS上使用时，"
                       "启用此功能可能会导致你无法远程连接你的电脑或VPS\n3、"
                       "软件关闭后会自动恢复本地网络"));

    // toggled also fires when draw() calls setChecked; forwardSettings ignores those calls while
    // drawing_ is set.
    for (QCheckBox* box :
         {aclcheck_, shortcutkeycheck_, acldelcheck_, redialcheck_, stoplocalcheck_})
        connect(box, &QCheckBox::toggled, this, [this] { forwardSettings(); });
    // textEdited fires only for user edits, never for setText, so draw() cannot trigger it.
    for (QLineEdit* edit : {acltime_, redialtime_})
        connect(edit, &QLineEdit::textEdited, this, [this] { forwardSettings(); });
    connect(shortcutname_, &QComboBox::currentTextChanged, this, [this] { forwardSettings(); });
}

void MainWindow::forwardSettings() {
    // Every call copies the state of every settings control, not just the one that changed,
    // straight into the model fields.
    if (drawing_)
        return;
    auto& s = p_.model.settings;
    s.aclcheck.checked = aclcheck_->isChecked();
    s.acltime.text = acltime_->text();
    s.shortcutkeycheck.checked = shortcutkeycheck_->isChecked();
    s.shortcutname.text = shortcutname_->currentText();
    s.shortcutname.index = shortcutname_->currentIndex();
    s.acldelcheck.checked = acldelcheck_->isChecked();
    s.redialcheck.checked = redialcheck_->isChecked();
    s.redialtime.text = redialtime_->text();
    s.stoplocalcheck.checked = stoplocalcheck_->isChecked();
}

void MainWindow::buildStatusPanel() {
    Panel1_ = placed<QFrame>(client_, "Panel1", {1, 566, 788, 38});
    Panel1_->setFrameShape(QFrame::StyledPanel);
    auto label = [this](const char* name, QRect r, Qt::Alignment a) {
        auto* l = placed<QLabel>(Panel1_, name, r);
        l->setAlignment(a | Qt::AlignVCenter);
        // Account texts and replies come from the server: never markup.
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    // linelabel_ is not drawn by draw(); it is handed to CatalogueControls in buildCatalogue.
    statuslabel_ = label("statuslabel", {6, 2, 240, 17}, Qt::AlignLeft);
    protocollabel_ = label("protocollabel", {6, 19, 240, 17}, Qt::AlignLeft);
    linelabel_ = label("linelabel", {250, 2, 260, 17}, Qt::AlignLeft);
    localiplabel_ = label("localiplabel", {250, 19, 260, 17}, Qt::AlignLeft);
    datalabel_ = label("datalabel", {514, 2, 268, 17}, Qt::AlignRight);
    userlabel_ = label("userlabel", {514, 19, 268, 17}, Qt::AlignRight);
}

void MainWindow::buildCatalogue() {
    sb_ = placed<AreaBarWidget>(client_, "sb", {1, 83, 102, 482}, p_.catalogue);
    sb_->setToolTip(QStringLiteral("选择你需要连接的国家或地区"));

    auto* group = placed<QGroupBox>(client_, "GroupBox2", {104, 77, 380, 76});
    placed<QLabel>(group, "sLabel3", {8, 14, 44, 22});
    auto* IPAddrTxt = placed<QComboBox>(group, "IPAddrTxt", {54, 14, 170, 22});
    auto* cesu = placed<QPushButton>(group, "cesu", {230, 13, 70, 24});
    auto* btn_speed = placed<QPushButton>(group, "btn_speed", {304, 13, 70, 24});
    placed<QLabel>(group, "sLabel4", {8, 44, 44, 22});
    // Each radio is kept both as a local and as a member: the locals wire signals here, and draw()
    // uses the members.
    auto* rb_pptp = rb_pptp_ = placed<QRadioButton>(group, "rb_pptp", {54, 44, 70, 22});
    auto* rb_lp2p = rb_lp2p_ = placed<QRadioButton>(group, "rb_lp2p", {128, 44, 70, 22});
    // These are only starting states; the first draw() replaces them with the model's values.
    rb_lp2p->setChecked(true);
    connect(rb_pptp, &QRadioButton::clicked, this, [this] { p_.engine.rb_pptpClick(); });
    connect(rb_lp2p, &QRadioButton::clicked, this, [this] { p_.engine.rb_lp2pClick(); });
    const QString modeHint =
        QStringLiteral("模式一连接：最常用的连接方式，连接速度快而稳定，适合大部分网络\n"
                       "模式二连接：适合少数网吧网/教育网/铁通网/公司局域网等多样化网络");
    rb_pptp->setToolTip(modeHint);
    rb_lp2p->setToolTip(modeHint);
    auto* sCheckBox1 = sCheckBox1_ = placed<QCheckBox>(group, "sCheckBox1", {230, 44, 140, 22});
    sCheckBox1->setChecked(true);
    connect(sCheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        if (!drawing_)
            p_.model.sCheckBox1.checked = on;
    });
    sCheckBox1->setToolTip(QStringLiteral("采用128位强加密，用于增强访问的稳定性和安全性"));

    auto* linenametxt = placed<QLineEdit>(client_, "linenametxt", {105, 160, 324, 24});
    auto* linenamesearch = placed<QPushButton>(client_, "linenamesearch", {434, 160, 50, 24});

    // Enter in the tree and the tree menu's connect item run the same engine call as btn_conn.
    vt1_ = new LineTreeView(
        p_.catalogue, p_.latency, [this] { p_.engine.btn_connClick(); }, client_);
    vt1_->setGeometry(103, 187, 380, 378);

    lbl_info_ = placed<QLabel>(client_, "lbl_info", {});
    lbl_info_->hide();

    catalogueControls_ =
        new CatalogueControls(p_.catalogue, p_.latency,
                              CatalogueControls::Widgets{IPAddrTxt, linenametxt, linenamesearch,
                                                         cesu, btn_speed, linelabel_, lbl_info_},
                              this);
    // Registered under their object names so WidgetFocus can move focus to them by name.
    p_.focus.add(QStringLiteral("IPAddrTxt"), IPAddrTxt);
    p_.focus.add(QStringLiteral("linenametxt"), linenametxt);
    p_.focus.add(QStringLiteral("vt1"), vt1_);
}

void MainWindow::buildConnection() {
    btn_conn_ = placed<QPushButton>(client_, "btn_conn", {500, 93, 130, 45});
    btn_disconn_ = placed<QPushButton>(client_, "btn_disconn", {653, 93, 130, 45});
    // Both buttons use a font 3 points larger and bold. Auto-default is off so neither becomes the
    // default button for Enter.
    for (QPushButton* button : {btn_conn_, btn_disconn_}) {
        QFont font = button->font();
        font.setPointSize(font.pointSize() + 3);
        font.setBold(true);
        button->setFont(font);
        button->setAutoDefault(false);
    }
    connect(btn_conn_, &QPushButton::clicked, this, [this] { p_.engine.btn_connClick(); });
    connect(btn_disconn_, &QPushButton::clicked, this, [this] { p_.engine.btn_disconnClick(); });

    // While the animation runs, the icon swaps between the normal and lighter badge every 400 ms;
    // setAnimated(false) stops it and puts back the normal icon.
    trayAnimation_ = new QTimer(this);
    trayAnimation_->setInterval(400);
    connect(trayAnimation_, &QTimer::timeout, this, [this] {
        trayFrame_ = !trayFrame_;
        tray_->setIcon(trayFrame_ ? productIcon(QColor(0x7f, 0xb2, 0xf0)) : productIcon());
    });
}

void MainWindow::draw() {
    // drawing_ stays set for the whole method, which has no early return, so every signal raised
    // by the setters below is ignored by the forwarding handlers.
    drawing_ = true;
    const auto& m = p_.model;
    auto caption = [&m](const char* name) { return m.captions.value(QString::fromLatin1(name)); };
    setWindowTitle(caption("window"));
    tray_->setToolTip(caption("window"));
    for (QAction* action : namedActions_) {
        const QString text = caption(action->objectName().toLatin1().constData());
        // Actions with an empty caption keep the text they already have.
        if (!text.isEmpty())
            action->setText(text);
    }

    // These controls have no member pointers (or, for the labels, none at all), so they are found
    // by name: as a label first, then as a button. An empty caption is applied as it is.
    for (const char* name : {"sLabel3", "sLabel4", "rb_pptp", "rb_lp2p", "sCheckBox1"}) {
        const QString text = caption(name);
        if (auto* label = client_->findChild<QLabel*>(QString::fromLatin1(name)))
            label->setText(text);
        else if (auto* button = client_->findChild<QAbstractButton*>(QString::fromLatin1(name)))
            button->setText(text);
    }

    auto drawButton = [&caption](QPushButton* button, const char* name, const ButtonState& state) {
        button->setText(caption(name)); // captions follow the language
        button->setEnabled(state.enabled);
        button->setVisible(state.visible);
    };
    drawButton(btn_conn_, "btn_conn", m.btn_conn);
    drawButton(btn_disconn_, "btn_disconn", m.btn_disconn);
    rb_pptp_->setChecked(m.rb_pptp.checked);
    rb_lp2p_->setChecked(m.rb_lp2p.checked);
    rb_pptp_->setEnabled(m.rb_pptp.enabled);
    rb_lp2p_->setEnabled(m.rb_lp2p.enabled);
    sCheckBox1_->setChecked(m.sCheckBox1.checked);
    sCheckBox1_->setEnabled(m.sCheckBox1.enabled);

    const auto& s = m.settings;
    aclcheck_->setText(s.aclcheck.caption);
    aclcheck_->setChecked(s.aclcheck.checked);
    sLabel6_->setText(caption("sLabel6"));
    sLabel7_->setText(caption("sLabel7"));
    sLabel8_->setText(caption("sLabel8"));
    sLabel9_->setText(caption("sLabel9"));
    // The text is replaced only when it differs, so a matching text leaves the cursor and
    // selection where the user left them.
    if (acltime_->text() != s.acltime.text)
        acltime_->setText(s.acltime.text);
    shortcutkeycheck_->setText(s.shortcutkeycheck.caption);
    shortcutkeycheck_->setChecked(s.shortcutkeycheck.checked);
    // setCurrentText emits currentTextChanged, which drawing_ keeps from reaching the model.
    if (shortcutname_->currentText() != s.shortcutname.text)
        shortcutname_->setCurrentText(s.shortcutname.text);
    acldelcheck_->setText(s.acldelcheck.caption);
    acldelcheck_->setChecked(s.acldelcheck.checked);
    redialcheck_->setText(s.redialcheck.caption);
    redialcheck_->setChecked(s.redialcheck.checked);
    if (redialtime_->text() != s.redialtime.text)
        redialtime_->setText(s.redialtime.text);
    stoplocalcheck_->setText(s.stoplocalcheck.caption);
    stoplocalcheck_->setChecked(s.stoplocalcheck.checked);

    const std::pair<QLabel*, const LabelState*> labels[] = {
        {statuslabel_, &m.statuslabel},   {protocollabel_, &m.protocollabel},
        {localiplabel_, &m.localiplabel}, {datalabel_, &m.datalabel},
        {userlabel_, &m.userlabel},
    };
    for (const auto& [widget, state] : labels) {
        widget->setText(state->text);
        widget->setVisible(state->visible);
        // Each label's colour comes from its state as a style sheet.
        widget->setStyleSheet(colourSheet(state->colour));
    }
    // Layout must follow the text updates, because widths come from size hints of the new
    // captions. It may also rewrite stoplocalcheck's and userlabel's texts set above.
    layoutCaptions();
    // An empty URL leaves the page alone, and an unchanged URL is not reloaded on every draw.
    if (!m.web1Url.isEmpty() && web1_->url() != m.web1Url)
        web1_->navigate(m.web1Url);
    if (!m.web2Url.isEmpty() && web2_->url() != m.web2Url)
        web2_->navigate(m.web2Url);
    drawing_ = false;
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Coming back from the tray is no new show of the window.
    if (!event->spontaneous() && !restoring_)
        p_.procedure.FormShow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Once closing has begun, any later close event is accepted without asking the procedure
    // again.
    if (closing_) {
        event->accept();
        return;
    }
    // A false answer from the close query keeps the window open.
    if (!p_.procedure.FormCloseQuery()) {
        event->ignore();
        return;
    }
    closing_ = true;
    event->accept();
    // FormClose runs after the event is accepted and closing_ is set, so a close it causes is
    // accepted at once.
    p_.procedure.FormClose();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
}

namespace {

// The caption as a check box shows it: broken at a blank onto a second line
// when one line is wider than the room it has. The text itself is unchanged.
QString brokenCaption(const QString& text, const QFontMetrics& fm, int room) {
    // Blanks are tried from the last to the first, and the text breaks at the rightmost blank
    // whose first part fits; the second line is not measured. For example, "Stop local access",
    // too wide as one line, becomes "Stop local\naccess" if "Stop local" fits. A blank at index 0
    // is never used, and if no break fits, the text is returned unchanged.
    if (fm.horizontalAdvance(text) <= room)
        return text;
    for (qsizetype at = text.lastIndexOf(u' '); at > 0; at = text.lastIndexOf(u' ', at - 1)) {
        if (fm.horizontalAdvance(text.left(at)) <= room)
            return text.left(at) + u'\n' + text.mid(at + 1);
    }
    return text;
}

} // namespace

void MainWindow::layoutCaptions() {
    // The settings group: each row's controls one after another, as wide as
    // their captions in the current language; what does not fit moves to a
    // row of its own, indented, and the news page below gives way.
    const int left = 8;
    // With the group 300 pixels wide, right is 294.
    const int right = sGroupBox1_->width() - 6;
    const int rowHeight = 20;
    int y = 16;
    // The edits and the combo box keep the widths buildSettings gave them; other controls are as
    // wide as their current caption.
    auto fixedWidth = [this](QWidget* w) {
        if (w == acltime_ || w == redialtime_)
            return 44;
        if (w == shortcutname_)
            return 94;
        return w->sizeHint().width();
    };
    // A control that is not first and would pass right moves to a new line indented to x 28. For
    // example, with widths 120, 80, 44 and 34, placing starts at x 8, 132, 216 and then 264; 264 +
    // 34 exceeds 294, so the last control wraps. A row's height is that of its last control, and
    // never less than 20.
    auto row = [&](std::initializer_list<QWidget*> items) {
        int x = left;
        int height = rowHeight;
        for (QWidget* w : items) {
            const int width = fixedWidth(w);
            if (x > left && x + width > right) {
                y += height;
                x = left + 20;
            }
            height = std::max(rowHeight, w->sizeHint().height());
            w->setGeometry(x, y, std::min(width, right - x), height);
            x += width + 4;
        }
        y += height;
    };
    const QString stoplocal = p_.model.settings.stoplocalcheck.caption;
    // indicator is the check box's width beyond its text, that is, its box and spacing. It is
    // measured while the text is still the full caption that draw() set, and the text gets
    // whatever width is left.
    const int indicator = stoplocalcheck_->sizeHint().width() -
                          stoplocalcheck_->fontMetrics().horizontalAdvance(stoplocalcheck_->text());
    // The broken text is set before the rows are placed, so the check box's size hint already
    // counts two lines.
    stoplocalcheck_->setText(
        brokenCaption(stoplocal, stoplocalcheck_->fontMetrics(), right - left - indicator));
    row({aclcheck_, sLabel6_, acltime_, sLabel7_});
    row({shortcutkeycheck_, shortcutname_});
    row({acldelcheck_});
    row({redialcheck_, sLabel8_, redialtime_, sLabel9_});
    row({stoplocalcheck_});
    // The group is never shorter than its built height of 118, and the news page fills the rest
    // down to 565, just above Panel1. For example, if y ends at 116, the group is 120 high,
    // newsTop is 274, and the page is 291 high.
    const int groupHeight = std::max(118, y + 4);
    sGroupBox1_->setGeometry(488, 148, 300, groupHeight);
    const int newsTop = 148 + groupHeight + 6;
    web2_->setGeometry(488, newsTop, 300, 565 - newsTop);

    // The mode row of the line group: label, radios and box as wide as their
    // captions.
    if (auto* sLabel4 = client_->findChild<QLabel*>(QStringLiteral("sLabel4"))) {
        int x = 8;
        for (QWidget* w : {static_cast<QWidget*>(sLabel4), static_cast<QWidget*>(rb_pptp_),
                           static_cast<QWidget*>(rb_lp2p_), static_cast<QWidget*>(sCheckBox1_)}) {
            // sLabel4 is the only label in the list; it is as wide as its text plus 4, and the
            // other controls take their size hint.
            const int width = qobject_cast<QLabel*>(w)
                                  ? w->fontMetrics().horizontalAdvance(sLabel4->text()) + 4
                                  : w->sizeHint().width();
            w->setGeometry(x, 44, width, 22);
            x += width + 4;
        }
    }

    // A long account text takes room from the middle column rather than
    // losing its start; beyond that it ends in "…" and the hint shows it all.
    const QString account = p_.model.userlabel.text;
    // The account text comes from the model, not the label, so eliding never builds on an earlier
    // elided text. Widths are measured in userlabel's font.
    const QFontMetrics fm(userlabel_->font());
    const int middleEnd = localiplabel_->x() + fm.horizontalAdvance(localiplabel_->text()) + 12;
    const int widest = 782 - middleEnd;
    // The label's right edge stays at 782. For example, with localiplabel at x 250 and its text
    // 150 pixels wide, middleEnd is 412 and widest is 370. An account of 300 pixels then gets 304,
    // while one of 400 pixels gets 370 and is elided to 368 with a tooltip.
    const int wanted = std::clamp(fm.horizontalAdvance(account) + 4, 268, std::max(268, widest));
    userlabel_->setGeometry(782 - wanted, 19, wanted, 17);
    if (fm.horizontalAdvance(account) > wanted - 2) {
        userlabel_->setText(fm.elidedText(account, Qt::ElideRight, wanted - 2));
        userlabel_->setToolTip(account);
    } else {
        userlabel_->setToolTip(QString());
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Enter on the window itself connects; a key meant for a control that
    // let it pass does not.
    const bool onWindow = !focusWidget() || focusWidget() == this || focusWidget() == client_;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onWindow) {
        event->accept();
        p_.engine.btn_connClick();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::showBalloon(const QString& title, const QString& text, Tray::Icon icon,
                             int timeoutMs) {
    QSystemTrayIcon::MessageIcon shown = QSystemTrayIcon::NoIcon;
    // The error icon is shown as the platform's critical icon.
    switch (icon) {
    case Tray::Icon::Information:
        shown = QSystemTrayIcon::Information;
        break;
    case Tray::Icon::Warning:
        shown = QSystemTrayIcon::Warning;
        break;
    case Tray::Icon::Error:
        shown = QSystemTrayIcon::Critical;
        break;
    case Tray::Icon::None:
        break;
    }
    tray_->showMessage(title, text, shown, timeoutMs);
}

void MainWindow::setHint(const QString& hint) {
    // This lasts only until the next draw(), which sets the tooltip back to the window caption.
    tray_->setToolTip(hint);
}

void MainWindow::minimiseToTray() {
    // Not a close: the window only goes away until the tray brings it back.
    hide();
}

void MainWindow::setAnimated(bool animated) {
    if (animated) {
        trayAnimation_->start();
        return;
    }
    trayAnimation_->stop();
    // Clearing trayFrame_ makes the next animation start with the lighter frame.
    trayFrame_ = false;
    tray_->setIcon(productIcon());
}

void MainWindow::minimise() {
    showMinimized();
}

void MainWindow::restoreFromTray() {
    // Not a new show event for the procedures: the window only comes back.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    restoring_ = true;
    QMainWindow::setVisible(true);
    restoring_ = false;
    raise();
    activateWindow();
}

void MainWindow::closeWindow() {
    // This goes through closeEvent, so the close query is asked unless closing_ is already set.
    close();
}

void MainWindow::endSession() {
    // Nobody to ask: straight to the exit sequence, once.
    if (closing_)
        return;
    closing_ = true;
    // FormClose runs here without FormCloseQuery, and the closing_ check keeps it from running
    // twice.
    p_.procedure.FormClose();
}

void MainWindow::setTrayEnabled(bool enabled) {
    tray_->setVisible(enabled);
}

void MainWindow::endProcess(int code) {
    // The code becomes the return value of the application's event loop.
    QCoreApplication::exit(code);
}

} // namespace qv
