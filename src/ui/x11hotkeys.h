#pragma once

#include "core/hotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

struct xcb_connection_t;

namespace qv {

// Global hot keys on X11: a passive grab of the key on every root window,
// with no modifiers and again under NumLock and CapsLock, so the key works
// whatever lock is on. Where the application does not run on an X11
// display there are no global keys: registering does nothing.
class X11HotKeys : public HotKeys, public QAbstractNativeEventFilter {
public:
    X11HotKeys();
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    // Registering an id again adds the key beside the ones it holds, as the
    // desktop's hot keys do; unregistering the id releases all of them.
    bool registerKey(int id, HotKey key) override;
    bool unregisterKey(int id) override;

    // Runs from the event loop (not inside the event filter) for each press
    // of a registered key, so it may wait and process events itself.
    std::function<void(int id)> pressed;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        std::uint32_t root;
        std::uint8_t keycode;
    };
    bool grab(const Grab& g);
    void ungrab(const Grab& g);
    // A round trip: the server has handled every request sent before.
    void sync();
    std::vector<std::uint16_t> lockCombinations() const;

    xcb_connection_t* connection_ = nullptr;
    std::vector<std::uint32_t> roots_;
    std::uint16_t numLockMask_ = 0;
    std::map<int, std::vector<Grab>> grabs_;
    // Context of the queued deliveries: they are dropped with this object.
    QObject context_;
};

} // namespace qv
