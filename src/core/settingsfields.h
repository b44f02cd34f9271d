#pragma once

#include "core/controlstate.h"
#include "core/modelsignal.h"

namespace qv {

// The settings fields of the main window, as the window creates them.
struct SettingsFields {
    SettingsFields();

    CheckBoxState aclcheck;
    EditState acltime;
    CheckBoxState shortcutkeycheck;
    ComboState shortcutname;
    CheckBoxState acldelcheck;
    CheckBoxState redialcheck;
    EditState redialtime;
    CheckBoxState stoplocalcheck;

    ModelSignal signal;
};

} // namespace qv
