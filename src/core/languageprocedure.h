#pragma once

#include <functional>

namespace qv {

struct SharedState;
struct SignInWindowModel;
struct MainWindowModel;

// Applying the language chosen in the sign-in window: langtype, the
// application title and the captions of the sign-in window and the main
// window. Other windows choose their texts whenever they are shown.
class LanguageProcedure {
public:
    LanguageProcedure(SharedState& state, SignInWindowModel& signin, MainWindowModel& main)
        : state_(state), signin_(signin), main_(main) {}

    // Run after every change, for the windows' other captions.
    std::function<void()> applied;

    // The language list's change event.
    void langChange();
    // Double-click: index 1 when index 0 was selected, otherwise index 0.
    void langDblClick();

private:
    void applySignIn(int column);
    void applyMain(int column);

    SharedState& state_;
    SignInWindowModel& signin_;
    MainWindowModel& main_;
};

} // namespace qv
