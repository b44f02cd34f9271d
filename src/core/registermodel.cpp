/*
 * Holds the registration dialog's default captions and maps an edit's name to its EditState by its
 * position in editNames().
 */
#include "core/registermodel.h"

namespace qv {

RegisterModel::RegisterModel() {
    // Until the procedure applies the language the dialog shows the texts
    // it was designed with.
    captions = {
        {QStringLiteral("window"), QStringLiteral("帐户注册")},
        {QStringLiteral("UserID"), QStringLiteral("用户名:")},
        {QStringLiteral("Upassword"), QStringLiteral("密码:")},
        {QStringLiteral("Upassword2"), QStringLiteral("确认密码:")},
        {QStringLiteral("User_True"), QStringLiteral("姓名:")},
        {QStringLiteral("User_Mobile"), QStringLiteral("电话:")},
        {QStringLiteral("Email_Address"), QStringLiteral("邮箱:")},
        {QStringLiteral("User_QQ"), QStringLiteral("QQ:")},
        {QStringLiteral("User_Address"), QStringLiteral("地址:")},
        {QStringLiteral("note"), QStringLiteral("联系信息至少要填写一项")},
        {QStringLiteral("btn_submit"), QStringLiteral("注册")},
        {QStringLiteral("btn_cancel"), QStringLiteral("取消")},
    };
}

// Built once on the first call and shared by every model.
const QStringList& RegisterModel::editNames() {
    static const QStringList names{
        QStringLiteral("UserID"),      QStringLiteral("Upassword"),
        QStringLiteral("Upassword2"),  QStringLiteral("User_True"),
        QStringLiteral("User_Mobile"), QStringLiteral("Email_Address"),
        QStringLiteral("User_QQ"),     QStringLiteral("User_Address"),
    };
    return names;
}

EditState* RegisterModel::edit(const QString& name) {
    // This array must list the members in the same order as editNames(): "Upassword2" is at index
    // 2 there and picks &Upassword2 here. An unknown name gives index -1 and so nullptr.
    EditState* edits[] = {&UserID,      &Upassword,     &Upassword2, &User_True,
                          &User_Mobile, &Email_Address, &User_QQ,    &User_Address};
    const qsizetype i = editNames().indexOf(name);
    return i < 0 ? nullptr : edits[i];
}

} // namespace qv
