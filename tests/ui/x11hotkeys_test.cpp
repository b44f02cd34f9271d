#include "ui/x11hotkeys.h"

#include <gtest/gtest.h>

using namespace qv;

// Offscreen there is no X11 display: no key is grabbed and none reported.
TEST(X11HotKeysOffscreen, RegistersNothingWithoutAnX11Display) {
    X11HotKeys keys;
    EXPECT_FALSE(keys.registerKey(1, HotKey::F9));
    EXPECT_FALSE(keys.unregisterKey(1));
}
