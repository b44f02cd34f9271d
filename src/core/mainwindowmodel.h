#pragma once

#include "core/controlstate.h"
#include "core/modelsignal.h"
#include "core/settingsfields.h"

#include <QHash>

namespace qv {

// The main window as state, as far as the procedures of the core and the
// service write it: captions by control name ("window" is the window's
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
    QString web1Url;
    QString web2Url;

    SettingsFields settings;

    ModelSignal signal;
};

} // namespace qv
