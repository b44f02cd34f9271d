/*
 * Checks the language helpers as pure functions of a language code: which of two texts is shown,
 * how one text is converted to traditional characters one for one, and which server path suffix a
 * code selects. The conversion table path is process-wide state, so the last case changes it and
 * then points it back at the system table.
 */
#include "core/language.h"

#include <gtest/gtest.h>

using namespace qv;

// Code 2 takes the second text and code 3 the first text converted; every other code, including 0
// and negative ones, takes the first text unchanged.
TEST(Language, TextChoiceRule) {
    for (int langtype : {0, 1, 4, -1})
        EXPECT_EQ(Language::choose(langtype, "未连接", "Disconnected"), "未连接");
    EXPECT_EQ(Language::choose(2, "未连接", "Disconnected"), "Disconnected");
    EXPECT_EQ(Language::choose(3, "未连接", "Disconnected"), QStringLiteral("未連接"));
}

TEST(Language, TraditionalKeepsEveryCaptionsLengthAndLeavesLatinTextAlone) {
    const struct {
        const char* simplified;
        const char* traditional;
    } cases[] = {
        {"Qorvane游戏多线器 v7.3", "Qorvane遊戲多線器 v7.3"},
        {"欢迎使用Qorvane游戏多线器 v7.3", "歡迎使用Qorvane遊戲多線器 v7.3"},
        {"自动清理IE缓存和Cookies", "自動清理IE緩存和Cookies"},
        {"断线状态时自动禁止本地网络(掉线断网)", "斷線狀態時自動禁止本地網絡(掉線斷網)"},
        {"请稍候，正在向主节点获取连接信息......", "請稍候，正在向主節點獲取連接信息......"},
        {"用户名或密码错误", "用戶名或密碼錯誤"},
        {"刷新线路", "刷新線路"},
        {"Disconnected 123 !?", "Disconnected 123 !?"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const QString in = QString::fromUtf8(c.simplified);
        const QString out = Language::totraditional(in);
        EXPECT_EQ(out, QString::fromUtf8(c.traditional)) << c.simplified;
        // The size check holds because each character maps to exactly one character, so positions
        // inside captions stay where they were.
        EXPECT_EQ(out.size(), in.size());
    }
    // A character outside the basic plane keeps its place too.
    const QString wide = QStringLiteral("线\U0001F600路");
    // The emoji is a surrogate pair of two QChars; conversion must step over both without altering
    // them.
    EXPECT_EQ(Language::totraditional(wide), QStringLiteral("線\U0001F600路"));
}

TEST(Language, EndpointRule) {
    const QString path = "/sysadmin/useradmin/usercheckqvrn73.php";
    EXPECT_EQ(Language::endpoint(0, path), path);
    EXPECT_EQ(Language::endpoint(1, path), path);
    // The suffix goes before ".php", so a query string after the extension stays at the end, as
    // the last call shows.
    EXPECT_EQ(Language::endpoint(2, path), "/sysadmin/useradmin/usercheckqvrn73_en.php");
    EXPECT_EQ(Language::endpoint(3, path), "/sysadmin/useradmin/usercheckqvrn73_tw.php");
    EXPECT_EQ(Language::endpoint(2, "/sysadmin/useradmin/vpnlistqvrn73.php?viewstr="),
              "/sysadmin/useradmin/vpnlistqvrn73_en.php?viewstr=");
}

TEST(Language, AMissingTableLeavesTextUnconverted) {
    // A table that cannot be opened leaves text unconverted instead of failing; pointing back at
    // the OpenCC table restores conversion for whatever runs afterwards.
    Language::setTablePath("/nonexistent/STCharacters.ocd2");
    EXPECT_EQ(Language::totraditional("游戏"), "游戏");
    Language::setTablePath("/usr/share/opencc/STCharacters.ocd2");
    EXPECT_EQ(Language::totraditional("游戏"), QStringLiteral("遊戲"));
}
