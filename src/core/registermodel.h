#pragma once

#include "core/controlstate.h"
#include "core/modelsignal.h"

#include <QHash>

namespace qv {

// The registration dialog (TForm2) as state: captions by control name
// ("window" is the dialog's own caption, an edit's name captions its label,
// "note", "btn_submit", "btn_cancel") and the eight edits in screen order.
struct RegisterModel {
    RegisterModel();

    // The edits' names in screen order, which is also their order in the
    // request.
    static const QStringList& editNames();
    EditState* edit(const QString& name);

    QHash<QString, QString> captions;
    EditState UserID;
    EditState Upassword;
    EditState Upassword2;
    EditState User_True;
    EditState User_Mobile;
    EditState Email_Address;
    EditState User_QQ;
    EditState User_Address;

    ModelSignal signal;
};

// What the registration procedure needs from its dialog beyond the state.
class RegisterDialogPort {
public:
    virtual ~RegisterDialogPort() = default;
    virtual void focus(const QString& control) = 0;
    // Lets the window messages that queued during the request run once.
    virtual void processEvents() = 0;
    // Closes the dialog after a successful registration.
    virtual void closeDialog() = 0;
    // Closes it without a request.
    virtual void cancelDialog() = 0;
};

} // namespace qv
