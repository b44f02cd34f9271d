#pragma once

#include "core/settingsfiles.h"
#include "service/agreedvalues.h"

#include <functional>

namespace qv {

struct SharedState;
struct SignInWindowModel;
struct MainWindowModel;
class HttpTransport;
class MessageBoxes;
class SignInWindowPort;
class UrlOpener;
class ProtectedPassword;
struct DiscoveryReply;

// The sign-in window's procedures: its creation (restoring the remembered
// choices) and the sign-in itself: discovery, version check, the
// credentials post with failover, and on success the shared state, the
// remembered choices and the line list.
class SignInProcedure {
public:
    struct Ports {
        HttpTransport& http;
        MessageBoxes& boxes;
        SignInWindowPort& window;
        UrlOpener& opener;
        const ProtectedPassword& password;
    };

    SignInProcedure(SharedState& state, SignInWindowModel& signin, MainWindowModel& main,
                    Ports ports, AgreedValues agreed,
                    SettingsFiles files = SettingsFiles::standard());

    // Called when the newer version is announced; starts the main window's
    // update balloon timer.
    std::function<void()> startVercheck;
    // Applies the language list's selection (the language procedure).
    std::function<void()> applyLanguage;

    void FormCreate();
    void btn_loginClick();

    // The banner page the window shows.
    QString bannerUrl() const;

private:
    bool discover();
    void takeDiscovery(const DiscoveryReply& reply);
    bool versionCheckContinues();
    void succeed(const QString& user, const QString& password, const QString& reply);
    void saveChoices();
    QString tr(const char* simplified, const char* english) const;
    void info(const QString& text);

    SharedState& state_;
    SignInWindowModel& signin_;
    MainWindowModel& main_;
    Ports ports_;
    AgreedValues agreed_;
    SettingsFiles files_;
};

} // namespace qv
