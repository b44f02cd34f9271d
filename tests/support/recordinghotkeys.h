/*
 * Stands in for the hotkey service: each registration succeeds and is kept by id, a repeated id
 * replacing the earlier key, and every register or unregister call is logged in order.
 */
#pragma once

#include "core/hotkeys.h"

#include <QList>
#include <map>

namespace qv::test {

class RecordingHotKeys : public HotKeys {
public:
    bool registerKey(int id, HotKey key) override {
        registered[id] = key;
        calls << QStringLiteral("register %1").arg(id);
        return true;
    }
    bool unregisterKey(int id) override {
        calls << QStringLiteral("unregister %1").arg(id);
        // Answers true only when the id was registered; the call is logged either way.
        return registered.erase(id) > 0;
    }

    std::map<int, HotKey> registered;
    QStringList calls;
};

} // namespace qv::test
