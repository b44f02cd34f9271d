#pragma once

#include "core/controlstate.h"
#include "core/modelsignal.h"
#include "core/settingsfiles.h"
#include "core/strings4.h"

#include <QString>
#include <utility>

namespace qv {

struct SharedState;
class DnsSwitch;
class MessageBoxes;

// TForm7: the DNS list a link switches to and the tray choice after a
// connect. Holds the dialog's controls as plain state; a dialog draws them
// and forwards its events here. Each opening starts again from the store.
class AdvancedSettings {
public:
    AdvancedSettings(SharedState& state, DnsSwitch& dns, MessageBoxes& boxes,
                     SettingsFiles files = SettingsFiles::standard());

    // The custom edit's text whenever a dialog is created.
    static const QString initialDnsList;

    // At program start, after sign-in: the loading a hidden dialog runs
    // once, so the shared DNS choice and taskminstate hold before the main
    // window appears.
    void loadAtStart() { FormCreate(); }

    // Loading: the controls as a new dialog has them, then the stored
    // choice and tray box into them and into the shared values.
    void FormCreate();
    // Captions in the interface language; the "Other" group is locked while
    // a link is up.
    void FormShow();
    // OK. False (and the dialog stays open) only for an empty custom list.
    [[nodiscard]] bool sButton1Click();
    // Cancel: nothing is stored or applied.
    void sButton2Click();

    // Checks the radio standing for a selectdnsindex ("1".."6"), clearing
    // the others; 0 clears them all.
    void checkRadio(int index);
    // The selectdnsindex of the checked radio, 0 when none is.
    [[nodiscard]] int checkedRadio() const;
    // The radio of a selectdnsindex, in screen order 1..6; null otherwise.
    [[nodiscard]] const CheckBoxState* radio(int index) const;
    [[nodiscard]] CheckBoxState* radio(int index) {
        return const_cast<CheckBoxState*>(std::as_const(*this).radio(index));
    }

    QString caption;
    // Group boxes: a caption and whether they take input.
    ButtonState sGroupBox5;
    ButtonState sGroupBox4;
    CheckBoxState sRadioButton2; // "1" the machine's own servers
    CheckBoxState sRadioButton3; // "2" Google
    CheckBoxState sRadioButton7; // "3" Ali
    CheckBoxState sRadioButton4; // "4" OpenDNS
    CheckBoxState sRadioButton5; // "5" security
    CheckBoxState sRadioButton6; // "6" custom
    EditState dnsiptxt;
    QString sRadioButton5Hint;
    QString dnsiptxtHint;
    CheckBoxState taskmincheck;
    ButtonState sButton1;
    ButtonState sButton2;
    bool closeRequested = false;

    ModelSignal signal;

private:
    void restoreLocalDns();
    Istrings4 openUserKey() const;

    SharedState& state_;
    DnsSwitch& dns_;
    MessageBoxes& boxes_;
    SettingsFiles files_;
};

} // namespace qv
