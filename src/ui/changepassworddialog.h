#pragma once

#include "core/changepasswordmodel.h"
#include "service/changepasswordprocedure.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class HttpTransport;
class MessageBoxes;

// TForm4: draws the change-of-password model and forwards the buttons (and
// Enter, through the default button) to the change-of-password procedure.
class ChangePasswordDialog : public QDialog, public ChangePasswordDialogPort {
    Q_OBJECT
public:
    struct Parts {
        const SharedState& state;
        HttpTransport& http;
        MessageBoxes& boxes;
        AccountHost accountHost;
    };

    explicit ChangePasswordDialog(Parts parts, QWidget* parent = nullptr);

    // A new dialog, shown modally with empty fields and destroyed when it
    // closes; its message boxes sit on it. Accepted after a change.
    static int run(const SharedState& state, HttpTransport& http, AccountHost accountHost,
                   QWidget* parent = nullptr);

    ChangePasswordModel& model() { return model_; }
    const ChangePasswordProcedure& procedure() const { return procedure_; }
    void draw();

    // ChangePasswordDialogPort
    void focus(const QString& control) override;
    void processEvents() override;
    void closeDialog() override;
    void cancelDialog() override;

private:
    ChangePasswordModel model_;
    ChangePasswordProcedure procedure_;
    QList<QLabel*> labels_;
    QList<QLineEdit*> edits_;
    QPushButton* btn_submit_;
    QPushButton* btn_cancel_;
};

} // namespace qv
