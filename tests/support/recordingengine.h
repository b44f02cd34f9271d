#pragma once

#include "connection/engine.h"

#include <QStringList>
#include <functional>

namespace qv::test {

// The connection engine as the window's life sees it: records the calls.
class RecordingEngine : public Engine {
public:
    void btn_disconnClick() override {
        calls << "disconnect";
        if (onDisconnect)
            onDisconnect();
    }
    void hangUpRemaining() override { calls << "hang up"; }

    QStringList calls;
    std::function<void()> onDisconnect;
};

} // namespace qv::test
