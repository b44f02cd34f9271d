/*
 * Runs the change-of-password dialog. FormShow fills the model's captions in the current language
 * and signals the view once. A submit first checks the fields in a fixed order, warning about and
 * focusing the first one that fails. It then posts every edit, trimmed, to url() and turns the
 * reply into a message. The shared state is only read, for the language and the change address.
 */
#include "service/changepasswordprocedure.h"

#include "core/changepasswordmodel.h"
#include "core/httptransport.h"
#include "core/language.h"
#include "core/messageboxes.h"
#include "core/sharedstate.h"
#include "service/postform.h"
#include "service/registerprocedure.h"

namespace qv {

const QString ChangePasswordProcedure::path =
    QStringLiteral("/sysadmin/useradmin/mypass_saveqvrn73.php");

ChangePasswordProcedure::ChangePasswordProcedure(const SharedState& state,
                                                 ChangePasswordModel& model, Ports ports,
                                                 AccountHost accountHost)
    : state_(state), model_(model), ports_(ports), accountHost_(std::move(accountHost)) {}

QString ChangePasswordProcedure::tr(const char* simplified, const char* english) const {
    // Picks the simplified Chinese or the English text by langtype; both arrive as UTF-8 literals.
    return Language::choose(state_.langtype, QString::fromUtf8(simplified),
                            QString::fromUtf8(english));
}

void ChangePasswordProcedure::warn(const QString& text) {
    ports_.boxes.show(text, Language::apptitle(state_.langtype), MessageBoxes::Icon::Warning);
}

QString ChangePasswordProcedure::url() const {
    // Any non-empty changepassurl is used as it stands, with no path appended.
    if (!state_.changepassurl.isEmpty())
        return state_.changepassurl;
    // With the default setting this is the path on the account host at port 8000.
    return serverurl(accountHost_.withPort(), path);
}

void ChangePasswordProcedure::FormShow() {
    const struct {
        const char* control;
        const char* simplified;
        const char* english;
    } texts[] = {
        {"window", "修改密码", "Update Password"},
        {"UserID", "用户名:", "UserID:"},
        {"Upassword", "旧密码:", "Password:"},
        {"Upassword1", "新密码:", "New Password:"},
        {"Upassword2", "确认密码:", "Confirm Password:"},
        {"btn_submit", "修改", "Submit"},
        {"btn_cancel", "取消", "Cancel"},
    };
    for (const auto& t : texts)
        model_.captions.insert(QString::fromLatin1(t.control), tr(t.simplified, t.english));
    // Touched once, after the whole table is in, so the view picks up every caption together.
    model_.signal.touch();
}

bool ChangePasswordProcedure::validate() {
    auto fail = [this](const QString& text, const char* control) {
        warn(text);
        ports_.dialog.focus(QString::fromLatin1(control));
        return false;
    };
    // Unlike registration this runs with a link up too.
    const QString user = model_.UserID.text.trimmed();
    // The first failing rule wins, so the user sees one message with the caret in the field to
    // mend.
    if (user.isEmpty())
        return fail(tr("用户名不能为空", "The user name cannot be empty"), "UserID");
    if (!RegisterProcedure::isAccountName(user))
        return fail(tr("用户名只能为字母和数字或两者的组合",
                       "User name can only be letters and numbers or a combination of the two"),
                    "UserID");
    if (model_.Upassword.text.trimmed().isEmpty())
        return fail(tr("旧密码不能为空", "Password cannot be empty"), "Upassword");
    // Counted after trimming: "  abcde  " has five characters and is refused.
    if (model_.Upassword1.text.trimmed().size() < 6)
        return fail(tr("新密码至少6位", "Need at least 6"), "Upassword1");
    if (model_.Upassword2.text.trimmed().isEmpty())
        return fail(tr("确认密码不能为空", "Confirm Password can not be empty"), "Upassword2");
    // As typed: a trailing blank on one side only is a mismatch.
    if (model_.Upassword1.text != model_.Upassword2.text)
        return fail(tr("输入的二次密码不一致", "The two input password do not match"),
                    "Upassword1");
    return true;
}

void ChangePasswordProcedure::btn_submitClick() {
    if (!validate())
        return;
    FormRequest form;
    // Fields go in the order editNames gives, all trimmed, so the new password is sent trimmed
    // even though it was compared as typed.
    for (const QString& name : ChangePasswordModel::editNames())
        form.append({name, model_.edit(name)->text.trimmed()});

    // A failed request leaves the reply empty, which is the last row below.
    const QString reply = postform(ports_.http, url(), form, readTimeoutMs).text;
    // The post blocks until it ends, so pending paint and input events are handled before the
    // message box.
    ports_.dialog.processEvents();

    // "1" is the server's answer for a wrong name or old password; the dialog stays open.
    if (reply == QLatin1String("1")) {
        warn(tr("用户名或密码不对，请核对后再试",
                "The user name or password is incorrect, please check and try again"));
    } else if (reply == QLatin1String("ok")) {
        warn(tr("修改成功", "Successfully updated"));
        // Only "ok" closes the dialog; every other reply keeps it open for another try.
        ports_.dialog.closeDialog();
    } else {
        warn(tr("修改失败，请稍后再试", "update failed, please try again later"));
    }
}

void ChangePasswordProcedure::btn_cancelClick() {
    ports_.dialog.cancelDialog();
}

} // namespace qv
