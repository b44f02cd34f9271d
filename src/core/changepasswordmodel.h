#pragma once

#include "core/controlstate.h"
#include "core/modelsignal.h"

#include <QHash>

namespace qv {

// The change-of-password dialog (TForm4) as state: captions by control name
// ("window" is the dialog's own caption, an edit's name captions its label,
// "btn_submit", "btn_cancel") and the four edits in screen order.
struct ChangePasswordModel {
    ChangePasswordModel();

    // The edits' names in screen order, which is also their order in the
    // request.
    static const QStringList& editNames();
    EditState* edit(const QString& name);

    QHash<QString, QString> captions;
    EditState UserID;
    EditState Upassword;  // the old password
    EditState Upassword1; // the new one
    EditState Upassword2; // its confirmation

    ModelSignal signal;
};

// What the change-of-password procedure needs from its dialog beyond the
// state.
class ChangePasswordDialogPort {
public:
    virtual ~ChangePasswordDialogPort() = default;
    virtual void focus(const QString& control) = 0;
    // Lets the window messages that queued during the request run once.
    virtual void processEvents() = 0;
    // Closes the dialog after a successful change.
    virtual void closeDialog() = 0;
    // Closes it without a request.
    virtual void cancelDialog() = 0;
};

} // namespace qv
