/*
 * Drives the registration dialog. FormShow fills the captions in the current language and touches
 * the model's signal. btn_submitClick runs validate, builds the form from the model's edits plus
 * the host identity, posts it to url() and turns the reply into a message. validate stops at the
 * first failing rule, warns and focuses the offending control. The shared state is only read; the
 * model and the dialog port are the ones written to.
 */
#include "service/registerprocedure.h"

#include "core/httptransport.h"
#include "core/language.h"
#include "core/messageboxes.h"
#include "core/registermodel.h"
#include "core/sharedstate.h"
#include "host/hostidentity.h"
#include "service/postform.h"

namespace qv {

const QString RegisterProcedure::path =
    QStringLiteral("/sysadmin/useradmin/user_self_new_saveqvrn73.php");

RegisterProcedure::Identity RegisterProcedure::Identity::ofHost(const QStringList& routeLines,
                                                                const QStringList& adapterLines) {
    // The four values are given in the struct's field order: usersid, usermac, userpcname,
    // userosname.
    return {HostIdentity::userSidText(), HostIdentity::gatewayMacAddress(routeLines, adapterLines),
            HostIdentity::computerName(), HostIdentity::osName()};
}

RegisterProcedure::RegisterProcedure(const SharedState& state, RegisterModel& model, Ports ports,
                                     Identity identity, AccountHost accountHost)
    : state_(state), model_(model), ports_(ports), identity_(std::move(identity)),
      accountHost_(std::move(accountHost)) {}

QString RegisterProcedure::tr(const char* simplified, const char* english) const {
    return Language::choose(state_.langtype, QString::fromUtf8(simplified),
                            QString::fromUtf8(english));
}

void RegisterProcedure::warn(const QString& text) {
    ports_.boxes.show(text, Language::apptitle(state_.langtype), MessageBoxes::Icon::Warning);
}

bool RegisterProcedure::isAccountName(const QString& name) {
    // An empty name fails; any character outside ASCII letters and digits fails too, so "abc_1"
    // stops at "_".
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')))
            return false;
    }
    return true;
}

QString RegisterProcedure::url() const {
    // A set registerurl takes precedence over the account host.
    if (!state_.registerurl.isEmpty())
        return state_.registerurl;
    return serverurl(accountHost_.withPort(), path);
}

void RegisterProcedure::FormShow() {
    const struct {
        const char* control;
        const char* simplified;
        const char* english;
    } texts[] = {
        {"window", "帐户注册", "Register"},
        {"UserID", "用户名:", "UserName:"},
        {"Upassword", "密码:", "Password:"},
        {"Upassword2", "确认密码:", "Confirm Password:"},
        {"User_True", "姓名:", "Full name:"},
        {"User_Mobile", "电话:", "Phone:"},
        {"Email_Address", "邮箱:", "E-Mail:"},
        {"User_QQ", "QQ:", "QQ:"},
        {"User_Address", "地址:", "Address:"},
        {"note", "联系信息至少要填写一项", "need to fill in 1"},
        {"btn_submit", "注册", "Submit"},
        {"btn_cancel", "取消", "Cancel"},
    };
    // Captions are keyed by control name; insert replaces an earlier caption, so showing the form
    // again gives the same result.
    for (const auto& t : texts)
        model_.captions.insert(QString::fromLatin1(t.control), tr(t.simplified, t.english));
    // The signal is touched once, after every caption is in place.
    model_.signal.touch();
}

bool RegisterProcedure::validate() {
    // fail returns false so each check can return it directly. A null control warns without moving
    // the focus.
    auto fail = [this](const QString& text, const char* control) {
        warn(text);
        if (control)
            ports_.dialog.focus(QString::fromLatin1(control));
        return false;
    };
    // Being connected is checked before any field.
    if (state_.vpnconnected)
        return fail(tr("请您断开连接后进行操作", "Please disconnect before you operate"), nullptr);
    // The name is trimmed, so surrounding blanks are allowed; the submitted form is trimmed the
    // same way.
    const QString user = model_.UserID.text.trimmed();
    if (user.isEmpty())
        return fail(tr("用户名不能为空", "The user name cannot be empty"), "UserID");
    if (!isAccountName(user))
        return fail(tr("用户名只能为字母和数字或两者的组合",
                       "User name can only be letters and numbers or a combination of the two"),
                    "UserID");
    // The length counts after trimming: "  12345 " counts as five and is too short.
    if (model_.Upassword.text.trimmed().size() < 6)
        return fail(tr("密码至少6位", "Need at least 6"), "Upassword");
    if (model_.Upassword2.text.trimmed().isEmpty())
        return fail(tr("确认密码不能为空", "Confirm Password can not be empty"), "Upassword2");
    // As typed: a trailing blank on one side only is a mismatch.
    if (model_.Upassword.text != model_.Upassword2.text)
        return fail(tr("输入的二次密码不一致", "The two input password do not match"), "Upassword");
    // At least one of these five contact fields must be non-blank; this failure puts the focus on
    // Upassword.
    const EditState* contacts[] = {&model_.User_True, &model_.User_Mobile, &model_.Email_Address,
                                   &model_.User_QQ, &model_.User_Address};
    bool anyContact = false;
    for (const EditState* c : contacts)
        anyContact = anyContact || !c->text.trimmed().isEmpty();
    if (!anyContact)
        return fail(tr("联系信息至少要填写一项", "The above 4 at least need to fill in 1"),
                    "Upassword");
    return true;
}

void RegisterProcedure::btn_submitClick() {
    if (!validate())
        return;
    FormRequest form;
    // editNames sets which fields are sent and in what order. Each value is trimmed, the passwords
    // included.
    for (const QString& name : RegisterModel::editNames())
        form.append({name, model_.edit(name)->text.trimmed()});
    // The identity values follow the edits, in the struct's order.
    form.append({QStringLiteral("usersid"), identity_.usersid.trimmed()});
    form.append({QStringLiteral("usermac"), identity_.usermac.trimmed()});
    form.append({QStringLiteral("userpcname"), identity_.userpcname.trimmed()});
    form.append({QStringLiteral("userosname"), identity_.userosname.trimmed()});

    // A failed request leaves the reply empty, which is the last row below.
    const QString reply = postform(ports_.http, url(), form, readTimeoutMs).text;
    // The post blocks, so input that arrived during it is handled now.
    ports_.dialog.processEvents();

    // The reply is compared whole. Anything other than "1", "2" or "ok", including the empty text
    // of a failed request, shows the failure message.
    if (reply == QLatin1String("1")) {
        warn(tr("已经停止注册功能，请联系客服",
                "Has stopped registration function, please contact customer service"));
    } else if (reply == QLatin1String("2")) {
        warn(tr("用户名已经存在，请重新输入用户名",
                "User name already exists, please re-enter a new name"));
    } else if (reply == QLatin1String("ok")) {
        warn(tr("注册成功", "Successfully registered"));
        // Only "ok" closes the dialog; every other outcome leaves it open for another try.
        ports_.dialog.closeDialog();
    } else {
        warn(tr("注册失败，请再试", "Registration failed, please try again"));
    }
}

void RegisterProcedure::btn_cancelClick() {
    // Cancelling posts nothing.
    ports_.dialog.cancelDialog();
}

} // namespace qv
