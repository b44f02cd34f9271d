/*
 * Applies the language picked in the sign-in window's list. langChange maps the list index to
 * SharedState's langtype and to a caption column, then rewrites both window models' caption tables
 * from the two fixed tables. It copies the affected captions into controls that hold their own
 * text, runs applied, and touches both models' signals. The local column enumeration counts from
 * 0, unlike the Language constants. Traditional captions are converted again from the simplified
 * column on every change.
 */
#include "core/languageprocedure.h"

#include "core/language.h"
#include "core/mainwindowmodel.h"
#include "core/sharedstate.h"
#include "core/signinwindowmodel.h"

namespace qv {

namespace {

struct CaptionRow {
    const char* control;
    const char* simplified;
    const char* english;
};

// The window row carries the same title text that apptitle chooses from.
const CaptionRow signInCaptions[] = {
    {"window", "Qorvane游戏多线器 v7.3", "Qorvane Game Client v7.3"},
    {"sLabel1", "用户名:", "UserName:"},
    {"sLabel2", "密  码:", "Password:"},
    {"sLabel3", "语  言:", "Language:"},
    {"chkpass", "记住密码", "save pass"},
    {"sButton1", "帐户注册", "Register"},
    {"btn_login", "登  录", "Login"},
    {"btn_exit", "关  闭", "Cancel"},
    {"Label3", "欢迎使用Qorvane游戏多线器 v7.3", "Welcome to use Qorvane Game Client v7.3"},
    {"sGroupBox1", "登录", "Login"},
};

const CaptionRow mainCaptions[] = {
    {"window", "Qorvane游戏多线器 v7.3", "Qorvane Game Client v7.3"},
    {"sLabel2", "地区:", "Area:"},
    {"sLabel3", "线路:", "Line:"},
    {"sLabel4", "模式:", "Protocol:"},
    {"sLabel5", "路由:", "Route:"},
    {"routetype", "全局加速", "global"},
    {"sCheckBox1", "增强加密", "128bit Encryption"},
    {"btn_speed", "批量测速", "Bat Speed"},
    {"cesu", "单个测速", "Speed test"},
    {"statuslabel", "未连接", "Disconnected"},
    {"protocollabel", "模式: 模式一", "Protocol: Mode one"},
    {"column1", "线路名称", "Line name"},
    {"column2", "延时(ms)", "Delay(ms)"},
    {"column3", "在线率", "Online rate"},
    {"N2", "用户管理", "User Management"},
    {"N11", "用户注册", "Register"},
    {"N4", "修改密码", "Update Password"},
    {"H1", "使用帮助", "Help"},
    {"V1", "使用教程", "Tutorial"},
    {"A1", "常见问题", "FAQ"},
    {"N12", "用户须知", "Readme"},
    {"N13", "新闻公告", "News"},
    {"N1", "关于", "About"},
    {"O1", "刷新线路", "Refresh line"},
    {"N14", "刷新线路", "Refresh line"},
    {"N15", "高级设置", "Advanced settings"},
    {"N16", "高级设置", "Advanced settings"},
    {"N17", "单个测速", "Speed test"},
    {"N18", "启动连接", "Connect"},
    {"N19", "复制线路名称", "copy line name"},
    {"N9", "显示主界面", "Show Main Window"},
    {"N7", "退出", "Exit"},
    {"N8", "关于", "About"},
    {"btn_conn", "启动连接", "Connect"},
    {"btn_disconn", "断开连接", "Disconnect"},
    {"linenamesearch", "搜索", "Search"},
    {"aclcheck", "启用自动换IP", "Enable Auto Change IP"},
    {"sLabel6", "时间间隔为：", "Interval:"},
    {"sLabel7", "秒", "seconds"},
    {"acldelcheck", "自动清理IE缓存和Cookies", "Auto clean  IE cache and Cookies"},
    {"shortcutkeycheck", "启用手工换IP热键", "Enable Hotkey"},
    {"redialcheck", "启用断线自动重拨", "Enable auto redial"},
    {"sLabel8", "重拨间隔时间：", "interval:"},
    {"sLabel9", "秒", "seconds"},
    {"stoplocalcheck", "断线状态时自动禁止本地网络(掉线断网)",
     "Automatically disable local networks when disconnected"},
};

enum Column { SimplifiedColumn, EnglishColumn, TraditionalColumn };

// The simplified text is decoded for every column, since the traditional caption is converted from
// it; any column other than English or traditional yields simplified.
QString pick(const CaptionRow& row, int column) {
    const QString simplified = QString::fromUtf8(row.simplified);
    switch (column) {
    case EnglishColumn:
        return QString::fromUtf8(row.english);
    case TraditionalColumn:
        return Language::totraditional(simplified);
    default:
        return simplified;
    }
}

} // namespace

void LanguageProcedure::langChange() {
    const int index = signin_.lang.index;
    // A negative index means nothing is selected, so nothing changes.
    if (index < 0)
        return;
    int column = SimplifiedColumn;
    // Index 1 is English and index 2 traditional. Index 0 and any higher index fall to simplified:
    // index 5, for example, gives langtype 1 and the simplified column.
    if (index == 1) {
        state_.langtype = Language::English;
        column = EnglishColumn;
    } else if (index == 2) {
        state_.langtype = Language::Traditional;
        column = TraditionalColumn;
    } else {
        state_.langtype = Language::Simplified;
    }
    // QList::value gives an empty string for an index past the end of the list.
    signin_.lang.text = signin_.lang.items.value(index);
    // Both caption tables are rewritten before applied runs, so the callback reads the new
    // captions; the signals are touched last.
    applySignIn(column);
    applyMain(column);
    if (applied)
        applied();
    signin_.signal.touch();
    main_.signal.touch();
}

void LanguageProcedure::langDblClick() {
    // Any selection other than 0, including 2 (traditional) or -1 (none), becomes 0, so a double
    // click toggles only between index 0 and index 1.
    signin_.lang.index = signin_.lang.index == 0 ? 1 : 0;
    langChange();
}

void LanguageProcedure::applySignIn(int column) {
    // insert overwrites each row's key, and keys missing from the table keep the caption the model
    // already holds.
    for (const auto& row : signInCaptions)
        signin_.captions.insert(QString::fromUtf8(row.control), pick(row, column));
    // In traditional Chinese the status line shows the product title alone.
    signin_.Label3.text = column == TraditionalColumn
                              ? Language::totraditional(QStringLiteral("Qorvane游戏多线器 v7.3"))
                              : signin_.captions.value(QStringLiteral("Label3"));
    // Check boxes and labels carry their own caption or text fields, so these are copied from the
    // freshly written table.
    signin_.chkpass.caption = signin_.captions.value(QStringLiteral("chkpass"));
}

void LanguageProcedure::applyMain(int column) {
    for (const auto& row : mainCaptions)
        main_.captions.insert(QString::fromUtf8(row.control), pick(row, column));
    main_.statuslabel.text = main_.captions.value(QStringLiteral("statuslabel"));
    main_.protocollabel.text = main_.captions.value(QStringLiteral("protocollabel"));
    auto& s = main_.settings;
    s.aclcheck.caption = main_.captions.value(QStringLiteral("aclcheck"));
    s.acldelcheck.caption = main_.captions.value(QStringLiteral("acldelcheck"));
    s.shortcutkeycheck.caption = main_.captions.value(QStringLiteral("shortcutkeycheck"));
    s.redialcheck.caption = main_.captions.value(QStringLiteral("redialcheck"));
    s.stoplocalcheck.caption = main_.captions.value(QStringLiteral("stoplocalcheck"));
    // Only the first route item is translated, and the combo's text follows only while that item
    // is selected; an empty item list is left alone.
    if (!main_.routetype.items.isEmpty()) {
        main_.routetype.items[0] = main_.captions.value(QStringLiteral("routetype"));
        if (main_.routetype.index == 0)
            main_.routetype.text = main_.routetype.items[0];
    }
}

} // namespace qv
