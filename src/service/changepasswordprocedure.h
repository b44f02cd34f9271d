#pragma once

#include "service/accounthost.h"

namespace qv {

struct SharedState;
struct ChangePasswordModel;
class ChangePasswordDialogPort;
class HttpTransport;
class MessageBoxes;

// The change-of-password dialog's procedures: its captions when shown, and
// the submit button (validation, the post, the reply). The signed-in
// account values and the remembered credentials stay as they are.
class ChangePasswordProcedure {
public:
    struct Ports {
        HttpTransport& http;
        MessageBoxes& boxes;
        ChangePasswordDialogPort& dialog;
    };

    static constexpr int readTimeoutMs = 2000;
    static const QString path;

    ChangePasswordProcedure(const SharedState& state, ChangePasswordModel& model, Ports ports,
                            AccountHost accountHost);

    void FormShow();
    void btn_submitClick();
    void btn_cancelClick();

    // changepassurl once signed in, else the same path on the account host.
    QString url() const;

private:
    QString tr(const char* simplified, const char* english) const;
    void warn(const QString& text);
    bool validate();

    const SharedState& state_;
    ChangePasswordModel& model_;
    Ports ports_;
    AccountHost accountHost_;
};

} // namespace qv
