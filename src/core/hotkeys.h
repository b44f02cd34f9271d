#pragma once

#include <QString>
#include <optional>

namespace qv {

// The keys the one-key line change can be bound to.
enum class HotKey { F6, F7, F8, F9, F10, F11, F12, Home, End };

// "F6" … "F12", "HOME", "END"; any other name binds nothing.
std::optional<HotKey> hotKeyFromName(const QString& name);

// The desktop's global hot keys, registered for the main window with no
// modifier keys. The window layer delivers a pressed key to the one-key
// line change.
class HotKeys {
public:
    virtual ~HotKeys() = default;
    virtual bool registerKey(int id, HotKey key) = 0;
    virtual bool unregisterKey(int id) = 0;
};

} // namespace qv
