/*
 * Registers global hot keys on X11 by grabbing the key's keycodes on every screen's root window,
 * once for each combination of CapsLock and NumLock so the key fires whatever locks are on. grabs_
 * records, for each id, the root and keycode pairs that were grabbed; unregisterKey and the
 * destructor release them. A native event filter matches key presses against those grabs and posts
 * pressed(id) to the event loop. Outside an xcb session nothing is grabbed.
 */
#include "ui/x11hotkeys.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace qv {

namespace {

// Maps each HotKey to its X keysym; a value not listed gives 0.
xcb_keysym_t keysymOf(HotKey key) {
    switch (key) {
    case HotKey::F6:
        return 0xffc3;
    case HotKey::F7:
        return 0xffc4;
    case HotKey::F8:
        return 0xffc5;
    case HotKey::F9:
        return 0xffc6;
    case HotKey::F10:
        return 0xffc7;
    case HotKey::F11:
        return 0xffc8;
    case HotKey::F12:
        return 0xffc9;
    case HotKey::Home:
        return 0xff50;
    case HotKey::End:
        return 0xff57;
    }
    return 0;
}

constexpr xcb_keysym_t numLockKeysym = 0xff7f;

using KeySymbols = std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)>;

// A keysym can sit on several keycodes; xcb returns them in a list ending at XCB_NO_SYMBOL, which
// is freed here. A null list gives an empty result.
std::vector<xcb_keycode_t> keycodesOf(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
    std::vector<xcb_keycode_t> codes;
    xcb_keycode_t* list = xcb_key_symbols_get_keycode(symbols, keysym);
    if (!list)
        return codes;
    for (const xcb_keycode_t* code = list; *code != XCB_NO_SYMBOL; ++code)
        codes.push_back(*code);
    std::free(list);
    return codes;
}

// The modifier bit NumLock sits on; Mod2 on nearly every layout.
std::uint16_t findNumLockMask(xcb_connection_t* connection) {
    KeySymbols symbols(xcb_key_symbols_alloc(connection), &xcb_key_symbols_free);
    const auto numLock =
        symbols ? keycodesOf(symbols.get(), numLockKeysym) : std::vector<xcb_keycode_t>{};
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr),
        &std::free);
    // Falls back to Mod2 when the keymap or the modifier map cannot be read.
    if (!mapping || numLock.empty())
        return XCB_MOD_MASK_2;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // The map has 8 rows of keycodes_per_modifier entries, and row n is modifier bit n; zeros are
    // unused slots. With 2 per modifier and NumLock at index 9, row 4 matches and the mask is 1 <<
    // 4 = 16, which is Mod2.
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            if (code != 0 && std::find(numLock.begin(), numLock.end(), code) != numLock.end())
                return std::uint16_t(1u << modifier);
        }
    return XCB_MOD_MASK_2;
}

} // namespace

// Needs Qt on the xcb platform with a native connection; otherwise connection_ stays null and
// registerKey and unregisterKey return false.
X11HotKeys::X11HotKeys() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    connection_ = x11->connection();
    // Every screen has its own root window, and each key is grabbed on all of them.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem;
         xcb_screen_next(&it))
        roots_.push_back(it.data->root);
    numLockMask_ = findNumLockMask(connection_);
    qGuiApp->installNativeEventFilter(this);
}

X11HotKeys::~X11HotKeys() {
    // Without the application its display connection is gone too.
    if (!connection_ || !qGuiApp)
        return;
    qGuiApp->removeNativeEventFilter(this);
    // Releases every grab and then flushes, since nothing else will send the queued ungrab
    // requests.
    for (const auto& [id, grabs] : grabs_)
        for (const Grab& g : grabs)
            ungrab(g);
    xcb_flush(connection_);
}

// No lock, CapsLock, NumLock, and both: a grab matches the modifier state exactly, so each needs
// its own grab.
std::vector<std::uint16_t> X11HotKeys::lockCombinations() const {
    return {0, XCB_MOD_MASK_LOCK, numLockMask_, std::uint16_t(XCB_MOD_MASK_LOCK | numLockMask_)};
}

bool X11HotKeys::grab(const Grab& g) {
    std::vector<xcb_void_cookie_t> cookies;
    // Not owner_events: every press is reported on the root window, even
    // while one of our own windows has the focus.
    for (std::uint16_t locks : lockCombinations())
        cookies.push_back(xcb_grab_key_checked(connection_, 0, g.root, locks, g.keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    // All four requests are queued before the first check; if any of them fails, all four are
    // released.
    bool ok = true;
    for (const auto& cookie : cookies)
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            // Another client holds the key.
            ok = false;
            std::free(error);
        }
    if (!ok)
        ungrab(g);
    return ok;
}

void X11HotKeys::ungrab(const Grab& g) {
    for (std::uint16_t locks : lockCombinations())
        xcb_ungrab_key(connection_, g.keycode, g.root, locks);
}

void X11HotKeys::sync() {
    // A round trip to the server: once the reply is back, every earlier request has been
    // processed.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

bool X11HotKeys::registerKey(int id, HotKey key) {
    if (!connection_)
        return false;
    // A fresh key-symbol table on each call, so the current keyboard mapping is used.
    KeySymbols symbols(xcb_key_symbols_alloc(connection_), &xcb_key_symbols_free);
    if (!symbols)
        return false;
    const auto keycodes = keycodesOf(symbols.get(), keysymOf(key));
    if (keycodes.empty())
        return false;
    // Either every root and keycode pair is grabbed or none is: with two screens and one keycode,
    // if the second grab fails the first is released and false is returned.
    std::vector<Grab> added;
    for (std::uint32_t root : roots_)
        for (xcb_keycode_t keycode : keycodes) {
            const Grab g{root, keycode};
            if (!grab(g)) {
                for (const Grab& done : added)
                    ungrab(done);
                xcb_flush(connection_);
                return false;
            }
            added.push_back(g);
        }
    // A repeated id adds its grabs to the ones it already has rather than replacing them.
    auto& held = grabs_[id];
    held.insert(held.end(), added.begin(), added.end());
    return true;
}

bool X11HotKeys::unregisterKey(int id) {
    const auto it = grabs_.find(id);
    if (!connection_ || it == grabs_.end())
        return false;
    for (const Grab& g : it->second)
        ungrab(g);
    grabs_.erase(it);
    // Once this returns the key is free for other clients.
    sync();
    return true;
}

bool X11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // Nothing can match while no keys are held, and only xcb events are looked at.
    if (grabs_.empty() || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks events sent by another client; masking it off lets those
    // count too.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // Only the keyboard modifiers count, and of them only the locks may be on.
    const std::uint16_t locks = XCB_MOD_MASK_LOCK | numLockMask_;
    // Of the state, only the low 8 modifier bits count and only the locks may be set: with NumLock
    // on Mod2, 0x12 (Lock and Mod2) passes, while 0x14 (Control and Mod2) leaves 0x4 and is
    // ignored.
    if ((press->state & 0xff & ~locks) != 0)
        return false;
    for (const auto& [id, grabs] : grabs_)
        for (const Grab& g : grabs)
            if (g.root == press->event && g.keycode == press->detail) {
                // Queued, so pressed runs later from the event loop rather than inside the native
                // filter; the event is consumed.
                QMetaObject::invokeMethod(
                    &context_,
                    [this, id = id] {
                        if (pressed)
                            pressed(id);
                    },
                    Qt::QueuedConnection);
                return true;
            }
    return false;
}

} // namespace qv
