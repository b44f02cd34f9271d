#pragma once

#include "core/tray.h"
#include "session/mainwindowport.h"

#include <QMainWindow>
#include <functional>

class QPushButton;
class QRadioButton;
class QTimer;

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSystemTrayIcon;

namespace qv {

struct SharedState;
struct MainWindowModel;
class MainWindowProcedure;
class SettingsProcedure;
class LineListRefresh;
class Catalogue;
class LatencyTest;
class WidgetFocus;
class AreaBarWidget;
class LineTreeView;
class CatalogueControls;
class WebView;
class ConnectionEngine;

// Tfrmmain: draws the main window model and forwards events to the
// procedures. The catalogue's widgets are placed into it by the caller.
class MainWindow : public QMainWindow, public MainWindowPort, public Tray {
    Q_OBJECT
public:
    struct Parts {
        SharedState& state;
        MainWindowModel& model;
        MainWindowProcedure& procedure;
        LineListRefresh& refresh;
        Catalogue& catalogue;
        LatencyTest& latency;
        WidgetFocus& focus;
        ConnectionEngine& engine;
    };

    explicit MainWindow(Parts parts, QWidget* parent = nullptr);

    // The client area, 791 × 603; catalogue widgets are placed on it.
    QWidget* clientArea() const { return client_; }

    // MainWindowPort
    void minimise() override;
    void restoreFromTray() override;
    void closeWindow() override;
    void setTrayEnabled(bool enabled) override;
    void endProcess(int code) override;

    // Tray
    void showBalloon(const QString& title, const QString& text, Tray::Icon icon,
                     int timeoutMs) override;
    void setHint(const QString& hint) override;
    void minimiseToTray() override;
    void setAnimated(bool animated) override;

    void draw();
    // The process is asked to end (a signal, the end of the desktop
    // session): the exit sequence without the close query.
    void endSession();
    QSystemTrayIcon* tray() const { return tray_; }
    QMenu* trayMenu() const { return trayMenu_; }

signals:
    // Menu commands that open the dialogs.
    void registerRequested();
    void changePasswordRequested();
    void advancedRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildMenus();
    void buildSettings();
    void buildStatusPanel();
    void buildCatalogue();
    void buildConnection();
    void forwardSettings();
    // Places the controls whose captions change with the language.
    void layoutCaptions();

    Parts p_;
    QWidget* client_;
    WebView* web1_;
    AreaBarWidget* sb_ = nullptr;
    LineTreeView* vt1_ = nullptr;
    CatalogueControls* catalogueControls_ = nullptr;
    QLabel* lbl_info_ = nullptr;
    QPushButton* btn_conn_ = nullptr;
    QPushButton* btn_disconn_ = nullptr;
    QRadioButton* rb_pptp_ = nullptr;
    QRadioButton* rb_lp2p_ = nullptr;
    QCheckBox* sCheckBox1_ = nullptr;
    QTimer* trayAnimation_ = nullptr;
    bool trayFrame_ = false;
    WebView* web2_;
    QGroupBox* sGroupBox1_;
    QCheckBox* aclcheck_;
    QLineEdit* acltime_;
    QCheckBox* shortcutkeycheck_;
    QComboBox* shortcutname_;
    QCheckBox* acldelcheck_;
    QCheckBox* redialcheck_;
    QLineEdit* redialtime_;
    QCheckBox* stoplocalcheck_;
    QLabel* sLabel6_;
    QLabel* sLabel7_;
    QLabel* sLabel8_;
    QLabel* sLabel9_;
    QFrame* Panel1_;
    QLabel* statuslabel_;
    QLabel* protocollabel_;
    QLabel* linelabel_;
    QLabel* localiplabel_;
    QLabel* datalabel_;
    QLabel* userlabel_;
    QMenu* O1_;
    QAction* N14_;
    QSystemTrayIcon* tray_;
    QMenu* trayMenu_;
    QAction* N9_;
    QAction* N7_;
    QAction* N8_;
    QAction* onechangeline_ = nullptr;
    QList<QAction*> namedActions_;
    bool drawing_ = false;
    bool closing_ = false;
    bool restoring_ = false;
};

} // namespace qv
