/*
 * Sets up the main window model as it is created: the first caption of every named control, the
 * status and protocol labels copied from those captions, and the default switches for the
 * connection controls and the route list.
 */
#include "core/mainwindowmodel.h"

namespace qv {

MainWindowModel::MainWindowModel() {
    // The captions the window is created with; applying a language replaces them.
    const std::pair<const char*, const char*> created[] = {
        {"window", "Qorvane游戏多线器 v7.3"},
        {"sLabel2", "地区："},
        {"sLabel3", "线路："},
        {"sLabel4", "模式："},
        {"sLabel5", "路由："},
        {"routetype", "全局加速"},
        {"sCheckBox1", "增强加密"},
        {"btn_speed", "批量测速"},
        {"cesu", "单个测速"},
        {"statuslabel", "未连接"},
        {"protocollabel", "协议：PPTP"},
        {"column1", "线路名称"},
        {"column2", "延时(ms)"},
        {"column3", "在线率"},
        {"N2", "帐户管理"},
        {"N11", "帐户注册"},
        {"N4", "修改密码"},
        {"H1", "使用帮助"},
        {"V1", "使用教程"},
        {"A1", "常见问题"},
        {"N12", "用户须知"},
        {"N13", "新闻公告"},
        {"N1", "关于"},
        {"O1", "刷新线路"},
        {"N14", "刷新线路"},
        {"N15", "高级设置"},
        {"N16", "高级设置"},
        {"N17", "单个测速"},
        {"N18", "启用连接"},
        {"N19", "复制线路名称"},
        {"N9", "显示主界面"},
        {"N7", "退出"},
        {"N8", "关于"},
        {"btn_conn", "启动连接"},
        {"btn_disconn", "断开连接"},
        {"linenamesearch", "搜索"},
        {"aclcheck", "启用自动换IP"},
        {"sLabel6", "时间间隔:"},
        {"sLabel7", "秒"},
        {"acldelcheck", "自动清理IE缓存和Cookies"},
        {"shortcutkeycheck", "启用手工换IP热键"},
        {"redialcheck", "启用断线自动重拨"},
        {"sLabel8", "重拨间隔时间:"},
        {"sLabel9", "秒"},
        {"stoplocalcheck", "断线状态时自动禁止本地网络(掉线断网)"},
        {"rb_pptp", "模式一"},
        {"rb_lp2p", "模式二"},
    };
    // In places these captions differ from LanguageProcedure's table in punctuation and wording,
    // and the first language change replaces them. rb_pptp and rb_lp2p appear only here, so they
    // keep these captions through every language change.
    for (const auto& [name, text] : created)
        captions.insert(QString::fromUtf8(name), QString::fromUtf8(text));
    statuslabel.text = captions.value(QStringLiteral("statuslabel"));
    protocollabel.text = captions.value(QStringLiteral("protocollabel"));
    datalabel.text.clear();
    // Captions of these controls live in captions, which the language updates.
    btn_disconn.enabled = false;
    rb_lp2p.checked = true;
    sCheckBox1.checked = true;
    // routetype starts with one selected item, so a language change has an item 0 to translate and
    // a selected text that follows it.
    routetype.items = {QStringLiteral("全局加速")};
    routetype.index = 0;
    routetype.text = routetype.items[0];
}

} // namespace qv
