#include "core/settingsfields.h"

namespace qv {

// Fills the settings fields with the captions, hot key choices and intervals a new window starts
// with, before any stored value is read.
SettingsFields::SettingsFields() {
    aclcheck.caption = QStringLiteral("启用自动换IP");
    // The default intervals, 180 and 30, pass validate()'s minimums of 30 and 15.
    acltime.text = QStringLiteral("180");
    shortcutkeycheck.caption = QStringLiteral("启用手工换IP热键");
    shortcutname.items = {QStringLiteral("F6"),  QStringLiteral("F7"),   QStringLiteral("F8"),
                          QStringLiteral("F9"),  QStringLiteral("F10"),  QStringLiteral("F11"),
                          QStringLiteral("F12"), QStringLiteral("HOME"), QStringLiteral("END")};
    shortcutname.text = QStringLiteral("F6");
    shortcutname.index = 0;
    acldelcheck.caption = QStringLiteral("自动清理IE缓存和Cookies");
    redialcheck.caption = QStringLiteral("启用断线自动重拨");
    redialtime.text = QStringLiteral("30");
    stoplocalcheck.caption = QStringLiteral("断线状态时自动禁止本地网络(掉线断网)");
}

} // namespace qv
