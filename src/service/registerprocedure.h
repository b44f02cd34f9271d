#pragma once

#include "service/accounthost.h"

#include <QStringList>

namespace qv {

struct SharedState;
struct RegisterModel;
class RegisterDialogPort;
class HttpTransport;
class MessageBoxes;

// The registration dialog's procedures: its captions when shown, and the
// submit button (validation, the post, the reply).
class RegisterProcedure {
public:
    // The machine as the server is told about it, in request order.
    struct Identity {
        QString usersid;
        QString usermac;
        QString userpcname;
        QString userosname;

        // This machine's: the hardware address is that of the adapter that
        // holds the default gateway, read from the routing table and
        // adapter lines.
        static Identity ofHost(const QStringList& routeLines, const QStringList& adapterLines);
    };

    struct Ports {
        HttpTransport& http;
        MessageBoxes& boxes;
        RegisterDialogPort& dialog;
    };

    static constexpr int readTimeoutMs = 2000;
    static const QString path;

    RegisterProcedure(const SharedState& state, RegisterModel& model, Ports ports,
                      Identity identity, AccountHost accountHost);

    void FormShow();
    void btn_submitClick();
    void btn_cancelClick();

    // registerurl once signed in, else the same path on the account host.
    QString url() const;

    // Only A-Z, a-z and 0-9, at least one of them.
    static bool isAccountName(const QString& name);

private:
    QString tr(const char* simplified, const char* english) const;
    void warn(const QString& text);
    bool validate();

    const SharedState& state_;
    RegisterModel& model_;
    Ports ports_;
    Identity identity_;
    AccountHost accountHost_;
};

} // namespace qv
