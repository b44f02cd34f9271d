/*
 * Maps a configured key name to the hot key it binds, by comparing it against a fixed table of
 * nine names.
 */
#include "core/hotkeys.h"

#include <array>
#include <utility>

namespace qv {

std::optional<HotKey> hotKeyFromName(const QString& name) {
    static const std::array<std::pair<const char*, HotKey>, 9> names{{
        {"F6", HotKey::F6},
        {"F7", HotKey::F7},
        {"F8", HotKey::F8},
        {"F9", HotKey::F9},
        {"F10", HotKey::F10},
        {"F11", HotKey::F11},
        {"F12", HotKey::F12},
        {"HOME", HotKey::Home},
        {"END", HotKey::End},
    }};
    // The comparison is exact and case-sensitive, so "f6", "Home" or " F6" return nullopt.
    for (const auto& [text, key] : names)
        if (name == QLatin1String(text))
            return key;
    return std::nullopt;
}

} // namespace qv
