#pragma once

#include "core/settingsfields.h"
#include "core/settingsfiles.h"
#include "core/strings4.h"

namespace qv {

struct SharedState;
class MessageBoxes;
class HotKeys;

// Reading, validating and saving the main window's settings fields, and the
// line-change hot key they control. Every store access runs in its own
// guard: a failure leaves that field as it is.
class SettingsProcedure {
public:
    SettingsProcedure(SharedState& state, SettingsFields& fields, MessageBoxes& boxes,
                      HotKeys& hotkeys, SettingsFiles files = SettingsFiles::standard());

    // At first show: the stored values into the fields and the shared state.
    void readAtFirstShow();
    // The six rules in order; the first that fails shows its warning.
    bool validate();
    // Validates, then writes the five groups. False when validation failed.
    bool save();

    void registerHotKey();
    void unregisterHotKey();

    // The selected area and line indexes, machine-wide, at exit.
    void saveSelection(int areaIndex, int lineIndex);

private:
    bool failsRule(bool failed, const char* simplified, const char* english);
    void applyAcl();
    void applyHotKey();
    void applyRedial();
    Istrings4 openUserKey() const;

    SharedState& state_;
    SettingsFields& fields_;
    MessageBoxes& boxes_;
    HotKeys& hotkeys_;
    SettingsFiles files_;
};

} // namespace qv
