#pragma once

#include "core/registermodel.h"
#include "service/registerprocedure.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class HttpTransport;
class MessageBoxes;

// TForm2: draws the registration model and forwards the buttons (and Enter,
// through the default button) to the registration procedure.
class RegisterDialog : public QDialog, public RegisterDialogPort {
    Q_OBJECT
public:
    struct Parts {
        const SharedState& state;
        HttpTransport& http;
        MessageBoxes& boxes;
        RegisterProcedure::Identity identity;
        AccountHost accountHost;
    };

    explicit RegisterDialog(Parts parts, QWidget* parent = nullptr);

    // A new dialog, shown modally with empty fields and destroyed when it
    // closes; its message boxes sit on it. Accepted after a registration.
    static int run(const SharedState& state, HttpTransport& http,
                   RegisterProcedure::Identity identity, AccountHost accountHost,
                   QWidget* parent = nullptr);

    RegisterModel& model() { return model_; }
    const RegisterProcedure& procedure() const { return procedure_; }
    void draw();

    // RegisterDialogPort
    void focus(const QString& control) override;
    void processEvents() override;
    void closeDialog() override;
    void cancelDialog() override;

private:
    RegisterModel model_;
    RegisterProcedure procedure_;
    QList<QLabel*> labels_;
    QList<QLineEdit*> edits_;
    QLabel* note_;
    QPushButton* btn_submit_;
    QPushButton* btn_cancel_;
};

} // namespace qv
