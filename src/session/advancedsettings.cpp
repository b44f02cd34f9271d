#include "session/advancedsettings.h"

#include "core/guarded.h"
#include "core/language.h"
#include "core/messageboxes.h"
#include "core/sharedstate.h"
#include "routing/dnsswitch.h"

namespace qv {

namespace {

const QString userKey = QStringLiteral("Software\\zovorizi");

// The DNS choices in screen order; a choice's place is its selectdnsindex.
struct DnsChoice {
    const char* simplified;
    const char* english;
    // The fixed server list; none for the machine's own servers and for the
    // custom list.
    const char* servers;
};

constexpr DnsChoice choices[] = {
    {"设置默认DNS设置", "set default DNS settings", nullptr},
    {"设置为GoogleDNS(8.8.8.8,8.8.4.4)", "Set to GoogleDNS(8.8.8.8,8.8.4.4)", "8.8.8.8,8.8.4.4"},
    {"设置为阿里DNS(223.5.5.5,223.6.6.6)", "Set to Ali DNS(223.5.5.5,223.6.6.6)",
     "223.5.5.5,223.6.6.6"},
    {"设置为OpenDNS(208.67.222.222,208.67.220.220)",
     "Set to OpenDNS(208.67.222.222,208.67.220.220)", "208.67.222.222,208.67.220.220"},
    {"设置为安全DNS(114.114.114.119,114.114.115.119)",
     "Set to security DNS(114.114.114.119,114.114.115.119)", "114.114.114.119,114.114.115.119"},
    {"手工设置为:", "Custom setting:", nullptr},
};
constexpr int defaultChoice = 1;
constexpr int customChoice = 6;

} // namespace

const QString AdvancedSettings::initialDnsList = QStringLiteral("202.96.128.86,202.96.134.33");

AdvancedSettings::AdvancedSettings(SharedState& state, DnsSwitch& dns, MessageBoxes& boxes,
                                   SettingsFiles files)
    : state_(state), dns_(dns), boxes_(boxes), files_(std::move(files)) {
    sRadioButton5Hint =
        QStringLiteral("此DNS拦截钓鱼、病毒、木马等网站  增强网银、证券、购物、游戏、隐私信息安全");
    dnsiptxtHint = QStringLiteral("输入你想设置的DNS服务器IP地址，2个地址之间用逗号分开");
    dnsiptxt.text = initialDnsList;
}

const CheckBoxState* AdvancedSettings::radio(int index) const {
    const CheckBoxState* const radios[] = {&sRadioButton2, &sRadioButton3, &sRadioButton7,
                                           &sRadioButton4, &sRadioButton5, &sRadioButton6};
    if (index < 1 || index > int(std::size(radios)))
        return nullptr;
    return radios[index - 1];
}

void AdvancedSettings::checkRadio(int index) {
    for (int i = 1; i <= customChoice; ++i)
        radio(i)->checked = i == index;
}

int AdvancedSettings::checkedRadio() const {
    for (int i = 1; i <= customChoice; ++i)
        if (radio(i)->checked)
            return i;
    return 0;
}

Istrings4 AdvancedSettings::openUserKey() const {
    auto store = std::make_shared<strings4>(files_);
    store->setroot(RegistryRoot::CurrentUser);
    (void)store->openkey(userKey, true);
    return store;
}

void AdvancedSettings::FormCreate() {
    // A new dialog: nothing checked, the edit with its initial text (a
    // stored custom list is never put back into it), everything enabled.
    checkRadio(0);
    dnsiptxt = EditState{};
    dnsiptxt.text = initialDnsList;
    taskmincheck = CheckBoxState{};
    sGroupBox4.enabled = true;
    closeRequested = false;

    guarded([&] {
        auto s = openUserKey();
        s->selectvalue(QStringLiteral("selectdnsindex"));
        const QString stored = s->readstring(false);
        state_.selectdnsindex = stored;
        if (stored.isEmpty() || stored == QLatin1String("1")) {
            checkRadio(defaultChoice);
            state_.selectdnsvalue.clear();
            return;
        }
        bool number = false;
        const int index = stored.toInt(&number);
        // Only the exact texts "2".."6" name a choice; anything else checks
        // no radio and leaves the list in force as it was.
        if (!number || index < 2 || index > customChoice || stored != QString::number(index))
            return;
        checkRadio(index);
        s->selectvalue(QStringLiteral("selectdnsvalue"));
        state_.selectdnsvalue = s->readstring(false);
    });
    guarded([&] {
        auto s = openUserKey();
        bool checked = false;
        if (s->valueexists(QStringLiteral("taskmincheck"))) {
            s->selectvalue(QStringLiteral("taskmincheck"));
            checked = s->readbool();
        }
        taskmincheck.checked = checked;
        state_.taskminstate = taskmincheck.checked ? QStringLiteral("2") : QStringLiteral("1");
    });
    signal.touch();
}

void AdvancedSettings::FormShow() {
    const int l = state_.langtype;
    caption = Language::choose(l, QStringLiteral("高级设置"), QStringLiteral("Advanced settings"));
    sGroupBox5.caption =
        Language::choose(l, QStringLiteral("DNS设置"), QStringLiteral("DNS Settings"));
    for (int i = 1; i <= customChoice; ++i) {
        const DnsChoice& c = choices[i - 1];
        radio(i)->caption =
            Language::choose(l, QString::fromUtf8(c.simplified), QString::fromUtf8(c.english));
    }
    sGroupBox4.caption = Language::choose(l, QStringLiteral("其它"), QStringLiteral("Other"));
    taskmincheck.caption =
        Language::choose(l, QStringLiteral("连接成功后最小化到任务栏"),
                         QStringLiteral("Minimized to the tray After successful"));
    sButton1.caption = Language::choose(l, QStringLiteral("确认"), QStringLiteral("OK"));
    sButton2.caption = Language::choose(l, QStringLiteral("取消"), QStringLiteral("Cancel"));
    // The tray choice belongs to the connect that already happened; the DNS
    // choice only waits for the next link, so it stays open.
    sGroupBox4.enabled = !state_.vpnconnected;
    taskmincheck.enabled = !state_.vpnconnected;
    signal.touch();
}

void AdvancedSettings::restoreLocalDns() {
    if (state_.dnsstate != QLatin1String("2"))
        return;
    if (state_.localdnsfrom == QLatin1String("2"))
        dns_.setlocaldns(state_.localdns);
    else if (state_.localdnsfrom == QLatin1String("3"))
        dns_.setlocaldns(QStringLiteral("aa"));
}

bool AdvancedSettings::sButton1Click() {
    const int index = checkedRadio();
    if (index == defaultChoice) {
        // Only the default acts at once: the machine's own servers come back
        // now, while a chosen list waits for the next link-up.
        guarded([&] { restoreLocalDns(); });
        state_.selectdnsvalue.clear();
    } else if (index == customChoice) {
        if (dnsiptxt.text.isEmpty()) {
            boxes_.show(Language::choose(state_.langtype, QStringLiteral("DNS IP不能为空"),
                                         QStringLiteral("DNS IP can not be empty")),
                        Language::apptitle(state_.langtype), MessageBoxes::Icon::Warning);
            return false;
        }
        state_.selectdnsvalue = dnsiptxt.text;
    } else if (index != 0) {
        state_.selectdnsvalue = QString::fromLatin1(choices[index - 1].servers);
    }

    // With no radio checked (a stored index no choice stands for) there is
    // no choice to store, and the stored one stays.
    if (index != 0) {
        state_.selectdnsindex = QString::number(index);
        guarded([&] {
            auto s = openUserKey();
            s->selectvalue(QStringLiteral("selectdnsindex"));
            (void)s->writestring(state_.selectdnsindex);
            s->selectvalue(QStringLiteral("selectdnsvalue"));
            (void)s->writestring(state_.selectdnsvalue);
        });
    }
    guarded([&] {
        auto s = openUserKey();
        s->selectvalue(QStringLiteral("taskmincheck"));
        (void)s->writebool(taskmincheck.checked);
    });
    state_.taskminstate = taskmincheck.checked ? QStringLiteral("2") : QStringLiteral("1");
    closeRequested = true;
    signal.touch();
    return true;
}

void AdvancedSettings::sButton2Click() {
    closeRequested = true;
}

} // namespace qv
