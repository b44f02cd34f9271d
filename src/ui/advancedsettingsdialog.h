#pragma once

#include <QDialog>
#include <array>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qv {

class AdvancedSettings;
class QtMessageBoxes;

// TForm7: draws the advanced settings and forwards every click and key to
// them. Created for each opening and destroyed after it.
class AdvancedSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Creating the dialog runs the loading step.
    explicit AdvancedSettingsDialog(AdvancedSettings& settings, QWidget* parent = nullptr);

    // One opening: a new dialog, shown modally, destroyed on close. The
    // boxes the settings ask through, when given, sit on the dialog while
    // it is open (it stays on top, so a box on the main window would be
    // hidden behind it) and go back to parent after.
    static int run(QWidget* parent, AdvancedSettings& settings, QtMessageBoxes* boxes = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void draw();
    void ok();

    AdvancedSettings& settings_;
    QGroupBox* sGroupBox5_;
    // In screen order: the radio of selectdnsindex i + 1 at i.
    std::array<QRadioButton*, 6> radios_;
    QButtonGroup* dnsGroup_;
    QLineEdit* dnsiptxt_;
    QGroupBox* sGroupBox4_;
    QCheckBox* taskmincheck_;
    QPushButton* sButton1_;
    QPushButton* sButton2_;
    bool drawing_ = false;
};

} // namespace qv
