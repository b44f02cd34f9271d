/*
 * Builds the TForm7 dialog over an AdvancedSettings object. It has six DNS radios in one button
 * group with a custom-address edit on the sixth row, a checkbox, and OK and Cancel buttons. User
 * input flows one way, into the settings' fields or procedures. Every settings change flows back
 * through draw, which copies each model field onto the widgets. The drawing_ flag stops the
 * toggles that draw itself causes from being written back. The constructor runs FormCreate and
 * then draw, showEvent runs FormShow, and run wraps one modal opening.
 */
#include "ui/advancedsettingsdialog.h"

#include "session/advancedsettings.h"
#include "ui/qtmessageboxes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace qv {

namespace {

// The radios' object names in screen order (selectdnsindex "1".."6").
constexpr const char* radioNames[] = {"sRadioButton2", "sRadioButton3", "sRadioButton7",
                                      "sRadioButton4", "sRadioButton5", "sRadioButton6"};

} // namespace

AdvancedSettingsDialog::AdvancedSettingsDialog(AdvancedSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings), sGroupBox5_(new QGroupBox(this)),
      dnsGroup_(new QButtonGroup(this)), dnsiptxt_(new QLineEdit(sGroupBox5_)),
      sGroupBox4_(new QGroupBox(this)), taskmincheck_(new QCheckBox(sGroupBox4_)),
      sButton1_(new QPushButton(this)), sButton2_(new QPushButton(this)) {
    setObjectName(QStringLiteral("TForm7"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(440, 330);

    sGroupBox5_->setObjectName(QStringLiteral("sGroupBox5"));
    sGroupBox5_->setGeometry(8, 6, 424, 214);
    // One exclusive group: checking a radio unchecks the one before.
    dnsGroup_->setExclusive(true);
    // Button ids are i + 1, so a group id equals the selectdnsindex value. For example, i = 5
    // gives id 6 at y 174, the custom radio.
    for (int i = 0; i < int(radios_.size()); ++i) {
        auto* radio = new QRadioButton(sGroupBox5_);
        radio->setObjectName(QString::fromLatin1(radioNames[i]));
        // The custom radio leaves room for its edit on the same row.
        radio->setGeometry(12, 24 + i * 30, i == 5 ? 140 : 404, 24);
        dnsGroup_->addButton(radio, i + 1);
        radios_[std::size_t(i)] = radio;
    }
    dnsiptxt_->setObjectName(QStringLiteral("dnsiptxt"));
    // This is the sixth radio's row: 24 + 5 * 30 = 174.
    dnsiptxt_->setGeometry(156, 24 + 5 * 30, 256, 24);

    sGroupBox4_->setObjectName(QStringLiteral("sGroupBox4"));
    sGroupBox4_->setGeometry(8, 226, 424, 56);
    taskmincheck_->setObjectName(QStringLiteral("taskmincheck"));
    taskmincheck_->setGeometry(12, 24, 404, 24);

    sButton1_->setObjectName(QStringLiteral("sButton1"));
    sButton1_->setGeometry(110, 292, 100, 30);
    sButton1_->setDefault(true);
    sButton2_->setObjectName(QStringLiteral("sButton2"));
    sButton2_->setGeometry(230, 292, 100, 30);

    // idToggled fires both for the radio turned off and for the one turned on. Only the newly
    // checked id, and only outside draw, reaches checkRadio.
    connect(dnsGroup_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (!drawing_ && on)
            settings_.checkRadio(id);
    });
    // textEdited fires only for the user's typing, never for setText, so draw cannot echo back
    // through it.
    connect(dnsiptxt_, &QLineEdit::textEdited, this,
            [this](const QString& text) { settings_.dnsiptxt.text = text; });
    // toggled does fire for draw's setChecked, which is why drawing_ is checked here.
    connect(taskmincheck_, &QCheckBox::toggled, this, [this](bool on) {
        if (!drawing_)
            settings_.taskmincheck.checked = on;
    });
    connect(sButton1_, &QPushButton::clicked, this, &AdvancedSettingsDialog::ok);
    // Cancel and the close box store and apply nothing.
    connect(sButton2_, &QPushButton::clicked, this, [this] {
        settings_.sButton2Click();
        reject();
    });
    // Every change signalled by the settings redraws the whole dialog.
    connect(&settings_.signal, &ModelSignal::changed, this, &AdvancedSettingsDialog::draw);

    // The loading step runs before the first draw, so the first draw already shows the loaded
    // values.
    settings_.FormCreate();
    draw();
}

// The dialog lives on the stack and is destroyed when run returns. The result is exec's accept or
// reject code. With no boxes given, no reparenting happens.
int AdvancedSettingsDialog::run(QWidget* parent, AdvancedSettings& settings,
                                QtMessageBoxes* boxes) {
    AdvancedSettingsDialog dialog(settings, parent);
    if (boxes)
        boxes->setParent(&dialog);
    const int result = dialog.exec();
    if (boxes)
        boxes->setParent(parent);
    return result;
}

void AdvancedSettingsDialog::showEvent(QShowEvent* event) {
    // FormShow runs before the base class handles the show.
    settings_.FormShow();
    QDialog::showEvent(event);
}

void AdvancedSettingsDialog::ok() {
    try {
        // The dialog closes only when the click succeeds and the settings also ask to close.
        // Otherwise it stays open.
        if (settings_.sButton1Click() && settings_.closeRequested)
            accept();
    } catch (...) {
        // Nothing leaves a click: the dialog simply stays open.
    }
}

void AdvancedSettingsDialog::draw() {
    // The flag stays set for the whole draw, so the toggled and idToggled signals raised by
    // setChecked write nothing back.
    drawing_ = true;
    const AdvancedSettings& m = settings_;
    setWindowTitle(m.caption);
    sGroupBox5_->setTitle(m.sGroupBox5.caption);
    sGroupBox5_->setEnabled(m.sGroupBox5.enabled);
    // An exclusive group cannot show "none checked"; lift it while drawing.
    dnsGroup_->setExclusive(false);
    for (int i = 0; i < int(radios_.size()); ++i) {
        // Radio i on screen shows the state of selectdnsindex i + 1.
        const CheckBoxState* state = settings_.radio(i + 1);
        radios_[std::size_t(i)]->setText(state->caption);
        radios_[std::size_t(i)]->setChecked(state->checked);
        radios_[std::size_t(i)]->setEnabled(state->enabled);
    }
    dnsGroup_->setExclusive(true);
    // Index 4 is the fifth radio, selectdnsindex 5.
    radios_[4]->setToolTip(m.sRadioButton5Hint);
    dnsiptxt_->setToolTip(m.dnsiptxtHint);
    // The text is set only when it differs, so a redraw does not reset the cursor of an edit that
    // already matches.
    if (dnsiptxt_->text() != m.dnsiptxt.text)
        dnsiptxt_->setText(m.dnsiptxt.text);
    dnsiptxt_->setEnabled(m.dnsiptxt.enabled);
    sGroupBox4_->setTitle(m.sGroupBox4.caption);
    sGroupBox4_->setEnabled(m.sGroupBox4.enabled);
    taskmincheck_->setText(m.taskmincheck.caption);
    taskmincheck_->setChecked(m.taskmincheck.checked);
    taskmincheck_->setEnabled(m.taskmincheck.enabled);
    sButton1_->setText(m.sButton1.caption);
    sButton2_->setText(m.sButton2.caption);
    drawing_ = false;
}

} // namespace qv
