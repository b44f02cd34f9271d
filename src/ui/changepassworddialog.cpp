/*
 * Builds the TForm4 dialog, with one labelled edit per name in ChangePasswordModel::editNames, all
 * but the first masked. Edits write their text into the model. The buttons call the procedure,
 * which in turn drives the dialog through the ChangePasswordDialogPort methods at the end. The
 * model's changed signal redraws the captions, texts and edit states. The constructor runs the
 * procedure's FormShow and then draws. run creates, shows and destroys one dialog, which accept or
 * reject then closes.
 */
#include "ui/changepassworddialog.h"

#include "core/guarded.h"
#include "ui/qtmessageboxes.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qv {

namespace {

constexpr int rowHeight = 32;
constexpr int top = 16;

} // namespace

// model_ is declared before procedure_, so it is constructed before the procedure takes a
// reference to it.
ChangePasswordDialog::ChangePasswordDialog(Parts parts, QWidget* parent)
    : QDialog(parent), procedure_(parts.state, model_,
                                  ChangePasswordProcedure::Ports{parts.http, parts.boxes, *this},
                                  std::move(parts.accountHost)),
      btn_submit_(new QPushButton(this)), btn_cancel_(new QPushButton(this)) {
    setObjectName(QStringLiteral("TForm4"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    int row = 0;
    // Rows are 32 pixels apart from y 16. For example, the third name sits at 16 + 2 * 32 = 80.
    for (const QString& name : ChangePasswordModel::editNames()) {
        auto* label = new QLabel(this);
        label->setObjectName(name + QStringLiteral("Label"));
        label->setGeometry(16, top + row * rowHeight, 130, 24);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setGeometry(152, top + row * rowHeight, 192, 24);
        label->setBuddy(edit);
        labels_ << label;
        edits_ << edit;
        // textChanged also fires for draw's setText, which writes the model's own text back. A
        // name the model does not know is ignored.
        connect(edit, &QLineEdit::textChanged, this, [this, name](const QString& text) {
            if (EditState* state = model_.edit(name))
                state->text = text;
        });
        // Only the first field shows its text. Every later one is masked.
        if (row > 0) {
            edit->setEchoMode(QLineEdit::Password);
            edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
        }
        ++row;
    }
    // The buttons sit 8 pixels below the last row. With three names that is 16 + 96 + 8 = 120, and
    // the dialog is then 166 high.
    const int buttons = top + row * rowHeight + 8;
    btn_submit_->setObjectName(QStringLiteral("btn_submit"));
    btn_submit_->setGeometry(74, buttons, 100, 30);
    btn_cancel_->setObjectName(QStringLiteral("btn_cancel"));
    btn_cancel_->setGeometry(186, buttons, 100, 30);
    setFixedSize(360, buttons + 46);

    // Enter in any field reaches the dialog (a line edit passes it on) and
    // clicks the default button: one key press, one submission. The fields'
    // returnPressed stays unconnected for that reason.
    btn_submit_->setDefault(true);
    connect(btn_submit_, &QPushButton::clicked, this,
            [this] { guarded([this] { procedure_.btn_submitClick(); }); });
    connect(btn_cancel_, &QPushButton::clicked, this,
            [this] { guarded([this] { procedure_.btn_cancelClick(); }); });
    connect(&model_.signal, &ModelSignal::changed, this, &ChangePasswordDialog::draw);

    procedure_.FormShow();
    draw();
}

int ChangePasswordDialog::run(const SharedState& state, HttpTransport& http,
                              AccountHost accountHost, QWidget* parent) {
    QtMessageBoxes boxes(parent);
    ChangePasswordDialog dialog(Parts{state, http, boxes, std::move(accountHost)}, parent);
    // The boxes sit on the dialog while it is open.
    boxes.setParent(&dialog);
    return dialog.exec();
}

void ChangePasswordDialog::draw() {
    setWindowTitle(model_.captions.value(QStringLiteral("window")));
    const QStringList& names = ChangePasswordModel::editNames();
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Labels and edits share an index with editNames, and captions are looked up by the same
        // names.
        labels_[i]->setText(model_.captions.value(names[i]));
        const EditState* state = model_.edit(names[i]);
        // The text is set only when it differs, so the cursor stays put on a redraw.
        if (edits_[i]->text() != state->text)
            edits_[i]->setText(state->text);
        edits_[i]->setEnabled(state->enabled);
        edits_[i]->setVisible(state->visible);
    }
    btn_submit_->setText(model_.captions.value(QStringLiteral("btn_submit")));
    btn_cancel_->setText(model_.captions.value(QStringLiteral("btn_cancel")));
}

void ChangePasswordDialog::focus(const QString& control) {
    // A name that is not in editNames moves no focus.
    const qsizetype i = ChangePasswordModel::editNames().indexOf(control);
    if (i >= 0)
        edits_[i]->setFocus(Qt::OtherFocusReason);
}

void ChangePasswordDialog::processEvents() {
    // This lets pending events run in the middle of a procedure step.
    QCoreApplication::processEvents();
}

void ChangePasswordDialog::closeDialog() {
    // Accept is what makes run return the accepted code after a change.
    accept();
}

void ChangePasswordDialog::cancelDialog() {
    reject();
}

} // namespace qv
