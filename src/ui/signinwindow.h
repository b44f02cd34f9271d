/*
 * Declares the sign-in dialog and Parts, the set it is built from. The model, the procedures, the
 * notice, the scheduler and the shared state are held by reference, so they stay owned by the
 * caller and must outlive the window; the two addresses are copied in. The dialog implements
 * SignInWindowPort so that the procedures can drive it, and it exposes onRegister, the banner view
 * and the bulletin.
 */
#pragma once

#include "core/signinwindowmodel.h"
#include "core/timer.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

struct SharedState;
class Scheduler;
class SignInProcedure;
class LanguageProcedure;
class UpdateNotice;
class BulletinWindow;
class WebView;

// Tfrmlogin: draws the sign-in model and forwards every event to the
// sign-in and language procedures.
class SignInWindow : public QDialog, public SignInWindowPort {
    Q_OBJECT
public:
    struct Parts {
        SharedState& state;
        SignInWindowModel& model;
        SignInProcedure& procedure;
        LanguageProcedure& language;
        UpdateNotice& notice;
        Scheduler& scheduler;
        QString bannerUrl;
        QString bulletinUrl;
    };

    explicit SignInWindow(Parts parts, QWidget* parent = nullptr);
    ~SignInWindow() override;

    // The registration dialog, opened by "帐户注册".
    std::function<void()> onRegister;

    // SignInWindowPort
    void focus(const QString& control) override;
    void repaint() override;
    void closeWindow() override;
    void showUpdateNotice() override;
    void destroyBulletin() override;

    // May be null; see bulletin_.
    BulletinWindow* bulletin() const;
    WebView* banner() const { return wb1_; }
    void draw();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openBulletin();
    void placeBulletin();

    Parts parts_;
    WebView* wb1_;
    QGroupBox* sGroupBox1_;
    QLabel* sLabel1_;
    QLabel* sLabel2_;
    QLabel* sLabel3_;
    QLineEdit* edt_user_;
    QLineEdit* edt_pass_;
    QComboBox* lang_;
    QCheckBox* chkpass_;
    QCheckBox* chkstatus_;
    QPushButton* sButton1_;
    QPushButton* btn_login_;
    QPushButton* btn_exit_;
    QLabel* Label3_;
    // Declared after parts_ because its constructor uses parts_.scheduler.
    Timer timer1_;
    // A QPointer, so it reads as null once the bulletin is deleted, whoever deletes it.
    QPointer<BulletinWindow> bulletin_;
    // True while draw pushes model values into the widgets, so the toggle handlers ignore the
    // changes it makes.
    bool drawing_ = false;
    // Time and global position of the last press on the language box, compared with a press in its
    // popup to recognise a double-click.
    QElapsedTimer langPressed_;
    QPoint langPressedAt_;
};

} // namespace qv
