/*
 * Fills the sign-in window's starting state: Chinese captions keyed by control name, a three-entry
 * language list with its first entry selected, the remember-password caption, a hidden status
 * check box and Label3's colour.
 */
#include "core/signinwindowmodel.h"

namespace qv {

SignInWindowModel::SignInWindowModel() {
    captions = {
        {QStringLiteral("window"), QStringLiteral("Qorvane游戏多线器 v7.3")},
        {QStringLiteral("sLabel1"), QStringLiteral("用户名:")},
        {QStringLiteral("sLabel2"), QStringLiteral("密  码:")},
        {QStringLiteral("sLabel3"), QStringLiteral("语  言:")},
        {QStringLiteral("chkpass"), QStringLiteral("记住密码")},
        {QStringLiteral("sButton1"), QStringLiteral("帐户注册")},
        {QStringLiteral("btn_login"), QStringLiteral("登  陆")},
        {QStringLiteral("btn_exit"), QStringLiteral("关  闭")},
        {QStringLiteral("sGroupBox1"), QStringLiteral("登陆")},
    };
    lang.items = {QStringLiteral("简体中文"), QStringLiteral("English"),
                  QStringLiteral("繁体中文")};
    lang.index = 0;
    // The combo's shown text is taken from items[0] so that it agrees with index 0.
    lang.text = lang.items[0];
    chkpass.caption = QStringLiteral("记住密码");
    chkstatus.visible = false;
    Label3.colour = 0xffff0000;
}

} // namespace qv
