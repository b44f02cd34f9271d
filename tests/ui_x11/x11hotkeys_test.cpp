/*
 * Tests X11HotKeys against a live X display and skips when no X server could be started. The press
 * test registers each key in the table and turns on the listed lock keys. It then sends the key
 * with xdotool and runs a Qt event loop until the pressed callback reports an id. The grab test
 * uses a second xcb connection to hold F10, checking that registration is refused while it does.
 * It then checks that a registered key cannot be grabbed by that client and is free again after
 * unregistering.
 */
#include "ui/x11hotkeys.h"
#include "xserver.h"

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

using namespace qv;

namespace {

class X11HotKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::xserverSkipReason().isEmpty())
            GTEST_SKIP() << test::xserverSkipReason().toStdString();
    }

    // Key events through the XTEST extension, as a real keyboard makes them.
    static void type(const QStringList& keys) {
        // An empty list would start xdotool with only "key", so cases without locks spawn no
        // process.
        if (keys.isEmpty())
            return;
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
        ASSERT_TRUE(xdotool.waitForFinished(10000)) << "xdotool did not finish";
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    }

    // Runs the event loop until the first press arrives (or a generous bound).
    static std::optional<int> nextPress(X11HotKeys& keys) {
        std::optional<int> got;
        QEventLoop loop;
        // Only the first id is kept, so a repeated press before the loop quits cannot overwrite
        // it.
        keys.pressed = [&](int id) {
            if (!got)
                got = id;
            loop.quit();
        };
        // If no press comes within ten seconds the loop ends with got empty, so the comparison
        // fails instead of hanging.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        // Cleared because the handler captures locals of this frame, which are gone after return.
        keys.pressed = nullptr;
        return got;
    }
};

// Another client on the same display, to hold or probe a key grab.
class OtherClient {
public:
    OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 0xffc7); // F10
        // Zero when no keycode on this display maps to that keysym.
        keycode_ = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
    }
    ~OtherClient() { xcb_disconnect(connection_); }

    bool grabF10() {
        auto cookie = xcb_grab_key_checked(connection_, 0, root_, 0, keycode_, XCB_GRAB_MODE_ASYNC,
                                           XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        std::free(error);
        return error == nullptr;
    }
    void ungrabF10() {
        std::free(xcb_request_check(connection_,
                                    xcb_ungrab_key_checked(connection_, keycode_, root_, 0)));
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_keycode_t keycode_ = 0;
};

struct PressCase {
    const char* name;
    HotKey key;
    const char* keyName;
    QStringList locks;
};

const PressCase pressCases[] = {
    {"F9", HotKey::F9, "F9", {}},
    {"HomeUnderNumLock", HotKey::Home, "Home", {"Num_Lock"}},
    {"EndUnderCapsLock", HotKey::End, "End", {"Caps_Lock"}},
    {"F12UnderBothLocks", HotKey::F12, "F12", {"Num_Lock", "Caps_Lock"}},
};

} // namespace

TEST_F(X11HotKeysTest, PressOfARegisteredKeyReachesTheHandlerWithItsId) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    X11HotKeys keys;
    // Each case gets the next id up, so a call carrying an earlier case's id fails the comparison.
    int id = 0xC000;
    for (const auto& c : pressCases) {
        SCOPED_TRACE(c.name);
        ++id;
        ASSERT_TRUE(keys.registerKey(id, c.key));
        type(c.locks);
        type({QString::fromLatin1(c.keyName)});
        EXPECT_EQ(nextPress(keys), std::optional<int>(id));
        // Lock keys toggle, so typing them a second time turns them off.
        type(c.locks); // locks off again for the next case
        EXPECT_TRUE(keys.unregisterKey(id));
    }
}

TEST_F(X11HotKeysTest, AKeyHeldElsewhereIsRefusedAndUnregisterReleasesIt) {
    X11HotKeys keys;
    {
        // Scoped so the connection closes, ending any grab it holds, before the key is registered
        // again.
        OtherClient other;
        ASSERT_TRUE(other.grabF10());
        EXPECT_FALSE(keys.registerKey(7, HotKey::F10));
        other.ungrabF10();
    }
    ASSERT_TRUE(keys.registerKey(7, HotKey::F10));
    {
        OtherClient other;
        EXPECT_FALSE(other.grabF10()) << "the key should be ours while registered";
    }
    EXPECT_TRUE(keys.unregisterKey(7));
    // A second unregister of the same id reports false.
    EXPECT_FALSE(keys.unregisterKey(7));
    OtherClient other;
    EXPECT_TRUE(other.grabF10()) << "unregistering should release the grab";
}
