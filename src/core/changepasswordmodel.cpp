/*
 * Holds the password dialog's captions and four edits, with lookup of an edit by its control name.
 */
#include "core/changepasswordmodel.h"

namespace qv {

ChangePasswordModel::ChangePasswordModel() {
    // Until the procedure applies the language the dialog shows the texts
    // it was designed with.
    captions = {
        {QStringLiteral("window"), QStringLiteral("修改密码")},
        {QStringLiteral("UserID"), QStringLiteral("用户名:")},
        {QStringLiteral("Upassword"), QStringLiteral("旧密码:")},
        {QStringLiteral("Upassword1"), QStringLiteral("新密码:")},
        {QStringLiteral("Upassword2"), QStringLiteral("确认密码:")},
        {QStringLiteral("btn_submit"), QStringLiteral("修改")},
        {QStringLiteral("btn_cancel"), QStringLiteral("取消")},
    };
}

const QStringList& ChangePasswordModel::editNames() {
    static const QStringList names{QStringLiteral("UserID"), QStringLiteral("Upassword"),
                                   QStringLiteral("Upassword1"), QStringLiteral("Upassword2")};
    return names;
}

// The pointer array must follow editNames' order, so "Upassword1" (index 2) gives &Upassword1; an
// unknown name gives nullptr.
EditState* ChangePasswordModel::edit(const QString& name) {
    EditState* edits[] = {&UserID, &Upassword, &Upassword1, &Upassword2};
    const qsizetype i = editNames().indexOf(name);
    return i < 0 ? nullptr : edits[i];
}

} // namespace qv
