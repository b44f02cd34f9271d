#pragma once

#include "session/mainwindowport.h"

namespace qv::test {

// A main window that is not there: the procedures' calls on it do nothing.
class NullMainWindow : public MainWindowPort {
public:
    void minimise() override {}
    void restoreFromTray() override {}
    void closeWindow() override {}
    void setTrayEnabled(bool) override {}
    void endProcess(int) override {}
};

} // namespace qv::test
