#pragma once

#include "core/controlstate.h"
#include "core/modelsignal.h"
#include "core/settingsfields.h"

#include <QHash>

namespace qv {

// The main window as state, as far as the procedures of the core and the
// service and the connection engine write it: captions by control name ("window" is the window's
// caption; menus and columns by their names), the status panel, the
// connection buttons and the settings fields.
struct MainWindowModel {
    MainWindowModel();

    QHash<QString, QString> captions;

    LabelState statuslabel;
    LabelState protocollabel;
    LabelState localiplabel;
    LabelState datalabel;
    LabelState userlabel;

    ComboState routetype;

    // The connection's controls; the connection engine switches them.
    ButtonState btn_conn;
    ButtonState btn_disconn;
    CheckBoxState rb_pptp;
    CheckBoxState rb_lp2p;
    CheckBoxState sCheckBox1;
    // The hidden status bar: panel 0 the connection text, panel 1 traffic.
    QStringList StatusBar1{QString(), QString()};
    QString web1Url;
    QString web2Url;

    SettingsFields settings;

    ModelSignal signal;
};

} // namespace qv
