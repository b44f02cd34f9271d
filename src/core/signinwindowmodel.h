#pragma once

#include "core/controlstate.h"
#include "core/modelsignal.h"

#include <QHash>

namespace qv {

// The sign-in window as state: captions by control name ("window" is the
// window's own caption), the edits, the language list and the status line.
struct SignInWindowModel {
    SignInWindowModel();

    QHash<QString, QString> captions;
    EditState edt_user;
    EditState edt_pass;
    ComboState lang;
    CheckBoxState chkpass;
    CheckBoxState chkstatus;
    LabelState Label3;

    ModelSignal signal;
};

// What the sign-in procedures need from the window beyond its state.
class SignInWindowPort {
public:
    virtual ~SignInWindowPort() = default;
    virtual void focus(const QString& control) = 0;
    // Lets the window repaint so that a progress text shows before a
    // blocking request.
    virtual void repaint() = 0;
    virtual void closeWindow() = 0;
    // The update notice, modal; it writes updatechoice.
    virtual void showUpdateNotice() = 0;
    virtual void destroyBulletin() = 0;
};

} // namespace qv
