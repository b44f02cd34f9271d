#pragma once

namespace qv {

// What the main window's procedures ask of the window itself.
class MainWindowPort {
public:
    virtual ~MainWindowPort() = default;
    virtual void minimise() = 0;
    virtual void restoreFromTray() = 0;
    virtual void closeWindow() = 0;
    virtual void setTrayEnabled(bool enabled) = 0;
    // Ends the process at once with the code; nothing after it runs.
    virtual void endProcess(int code) = 0;
};

} // namespace qv
