/*
 * Builds the registration dialog's widgets from the model's edit names and keeps them in step with
 * the RegisterModel in both directions: typing writes each field's text into the model, and every
 * model change signal redraws the captions, texts and enabled and visible states. Button clicks
 * go, wrapped in guarded, to the RegisterProcedure, which calls back through the
 * RegisterDialogPort methods to move focus, pump events and close the dialog. run builds a dialog
 * around a stack-held QtMessageBoxes and moves the boxes onto that dialog before exec.
 */
#include "ui/registerdialog.h"

#include "core/guarded.h"
#include "ui/qtmessageboxes.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qv {

namespace {

// Vertical step between field rows; with top at 16, row 2 sits at y = 16 + 2 * 32 = 80.
constexpr int rowHeight = 32;
constexpr int top = 16;

} // namespace

// model_ is declared before procedure_, so it is already constructed when the procedure takes it
// by reference; the procedure gets this dialog as its dialog port.
RegisterDialog::RegisterDialog(Parts parts, QWidget* parent)
    : QDialog(parent),
      procedure_(parts.state, model_, RegisterProcedure::Ports{parts.http, parts.boxes, *this},
                 std::move(parts.identity), std::move(parts.accountHost)),
      note_(new QLabel(this)), btn_submit_(new QPushButton(this)),
      btn_cancel_(new QPushButton(this)) {
    setObjectName(QStringLiteral("TForm2"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    int row = 0;
    // One label and one line edit per edit name, in the same order, so labels_[i], edits_[i] and
    // editNames()[i] are the same field; draw and focus depend on that index match.
    for (const QString& name : RegisterModel::editNames()) {
        auto* label = new QLabel(this);
        label->setObjectName(name + QStringLiteral("Label"));
        label->setGeometry(16, top + row * rowHeight, 130, 24);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setGeometry(152, top + row * rowHeight, 212, 24);
        label->setBuddy(edit);
        labels_ << label;
        edits_ << edit;
        // The field is looked up by name on each change; a name the model does not know leaves the
        // model untouched.
        connect(edit, &QLineEdit::textChanged, this, [this, name](const QString& text) {
            if (EditState* state = model_.edit(name))
                state->text = text;
        });
        ++row;
    }
    // Needs at least three edit names; the second and third fields get password echo.
    for (QLineEdit* edit : {edits_[1], edits_[2]}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    }
    note_->setObjectName(QStringLiteral("note"));
    note_->setGeometry(16, top + row * rowHeight, 348, 20);
    // Buttons sit 30 pixels below the note row: with four edit names the note is at 16 + 4 * 32 =
    // 144, the buttons at 174, and the dialog is 174 + 46 = 220 high.
    const int buttons = top + row * rowHeight + 30;
    btn_submit_->setObjectName(QStringLiteral("btn_submit"));
    btn_submit_->setGeometry(84, buttons, 100, 30);
    btn_cancel_->setObjectName(QStringLiteral("btn_cancel"));
    btn_cancel_->setGeometry(196, buttons, 100, 30);
    setFixedSize(380, buttons + 46);

    // Enter in any field reaches the dialog (a line edit passes it on) and
    // clicks the default button: one key press, one submission. The fields'
    // returnPressed stays unconnected for that reason.
    btn_submit_->setDefault(true);
    connect(btn_submit_, &QPushButton::clicked, this,
            [this] { guarded([this] { procedure_.btn_submitClick(); }); });
    connect(btn_cancel_, &QPushButton::clicked, this,
            [this] { guarded([this] { procedure_.btn_cancelClick(); }); });
    connect(&model_.signal, &ModelSignal::changed, this, &RegisterDialog::draw);

    // FormShow runs before the first draw, so the first paint already shows what the procedure set
    // up.
    procedure_.FormShow();
    draw();
}

int RegisterDialog::run(const SharedState& state, HttpTransport& http,
                        RegisterProcedure::Identity identity, AccountHost accountHost,
                        QWidget* parent) {
    QtMessageBoxes boxes(parent);
    RegisterDialog dialog(Parts{state, http, boxes, std::move(identity), std::move(accountHost)},
                          parent);
    // The boxes start on the caller's window because the dialog does not exist when its procedure
    // is built; once it does, they are moved onto it.
    boxes.setParent(&dialog);
    return dialog.exec();
}

void RegisterDialog::draw() {
    setWindowTitle(model_.captions.value(QStringLiteral("window")));
    const QStringList& names = RegisterModel::editNames();
    for (qsizetype i = 0; i < names.size(); ++i) {
        labels_[i]->setText(model_.captions.value(names[i]));
        const EditState* state = model_.edit(names[i]);
        // Comparing first keeps setText from moving the cursor and from sending textChanged back
        // into the model while the user types.
        if (edits_[i]->text() != state->text)
            edits_[i]->setText(state->text);
        edits_[i]->setEnabled(state->enabled);
        edits_[i]->setVisible(state->visible);
    }
    note_->setText(model_.captions.value(QStringLiteral("note")));
    btn_submit_->setText(model_.captions.value(QStringLiteral("btn_submit")));
    btn_cancel_->setText(model_.captions.value(QStringLiteral("btn_cancel")));
}

void RegisterDialog::focus(const QString& control) {
    // A name that is not one of the edits is ignored.
    const qsizetype i = RegisterModel::editNames().indexOf(control);
    if (i >= 0)
        edits_[i]->setFocus(Qt::OtherFocusReason);
}

// Pumps pending events so repaints and input are handled while the procedure is still running.
void RegisterDialog::processEvents() {
    QCoreApplication::processEvents();
}

void RegisterDialog::closeDialog() {
    accept();
}

void RegisterDialog::cancelDialog() {
    reject();
}

} // namespace qv
