/*
 * Moves the main window's settings between the per-user store, the fields and SharedState, and
 * registers the line-change hot key. readAtFirstShow() loads each stored value into its field,
 * then the apply functions copy the field into the shared state. save() runs validate() first,
 * then writes each group and applies it the same way. Each group opens its own store through
 * openUserKey() inside guarded(), so one failing access ends only that group. saveSelection()
 * writes the chosen area and line to the machine-wide root instead.
 */
#include "core/settingsprocedure.h"

#include "core/globalatoms.h"
#include "core/guarded.h"
#include "core/hotkeys.h"
#include "core/language.h"
#include "core/messageboxes.h"
#include "core/sharedstate.h"
#include "core/strings4.h"

#include <optional>

namespace qv {

namespace {

// Key paths handed to strings4: this one under RegistryRoot::CurrentUser, the next under
// RegistryRoot::LocalMachine.
const QString userKey = QStringLiteral("Software\\zovorizi");
const QString machineKey = QStringLiteral("\\SOFTWARE\\zovorizi");

// Decimal integer as the interval fields are read: leading blanks and a
// sign allowed, nothing after the digits.
std::optional<long long> decimal(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    const qsizetype digitsFrom = i;
    // QChar::isDigit also accepts digits of other scripts, so the code point is limited to ASCII.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80)
        ++i;
    // Rejects text with no digits, with anything after them (trailing blanks too) or with more
    // than 18 digits, which keeps the value inside long long. " -45" gives -45; "12a" and "" give
    // nothing.
    if (i == digitsFrom || i != text.size() || i - digitsFrom > 18)
        return std::nullopt;
    return text.trimmed().toLongLong();
}

QString onoff(bool on) {
    // On is "2" and off is "1", the switch convention of SharedState.
    return on ? QStringLiteral("2") : QStringLiteral("1");
}

} // namespace

SettingsProcedure::SettingsProcedure(SharedState& state, SettingsFields& fields,
                                     MessageBoxes& boxes, HotKeys& hotkeys, SettingsFiles files)
    : state_(state), fields_(fields), boxes_(boxes), hotkeys_(hotkeys), files_(std::move(files)) {}

void SettingsProcedure::applyAcl() {
    state_.aclstate = onoff(fields_.aclcheck.checked);
    // The interval is copied only when the box is checked; when it is unchecked, the shared state
    // keeps its previous interval text.
    if (fields_.aclcheck.checked)
        state_.acltimetext = fields_.acltime.text;
}

void SettingsProcedure::applyRedial() {
    state_.redialstate = onoff(fields_.redialcheck.checked);
    if (fields_.redialcheck.checked)
        state_.redialtimetext = fields_.redialtime.text;
}

void SettingsProcedure::applyHotKey() {
    if (fields_.shortcutkeycheck.checked) {
        state_.hotkeystate = QStringLiteral("2");
        state_.hotkeyname = fields_.shortcutname.text;
        registerHotKey();
    } else {
        state_.hotkeystate = QStringLiteral("1");
        unregisterHotKey();
    }
}

Istrings4 SettingsProcedure::openUserKey() const {
    // A fresh store for each call, rooted at the current user and opened on userKey.
    auto store = std::make_shared<strings4>(files_);
    store->setroot(RegistryRoot::CurrentUser);
    store->openkey(userKey, true);
    return store;
}

void SettingsProcedure::readAtFirstShow() {
    // A stored text that is not empty replaces the field's text.
    auto readText = [this](const char* name, QString& field) {
        guarded([&] {
            auto s = openUserKey();
            s->selectvalue(QString::fromLatin1(name));
            const QString text = s->readstring(false);
            if (!text.isEmpty())
                field = text;
        });
    };
    // A stored true checks the box; with everything, a stored false (or a
    // missing value) unchecks it too. Then the shared values follow.
    auto readBox = [this](const char* name, bool& box, bool everything, auto follow) {
        guarded([&] {
            auto s = openUserKey();
            s->selectvalue(QString::fromLatin1(name));
            const bool stored = s->readbool();
            // With everything false, only a stored true changes the box, so an unchecked default
            // stays as the window created it. follow() runs whether or not the box changed,
            // pushing it into the shared state.
            if (stored || everything)
                box = stored;
            follow();
        });
    };
    guarded([&] {
        auto s = openUserKey();
        s->selectvalue(QStringLiteral("selectdnsindex"));
        state_.selectdnsindex = s->readstring(false);
        // The DNS value is read only for an index that is neither empty nor "1"; otherwise it is
        // cleared.
        if (!state_.selectdnsindex.isEmpty() && state_.selectdnsindex != QLatin1String("1")) {
            s->selectvalue(QStringLiteral("selectdnsvalue"));
            state_.selectdnsvalue = s->readstring(false);
        } else {
            state_.selectdnsvalue.clear();
        }
    });
    readText("acltime", fields_.acltime.text);
    readBox("aclcheck", fields_.aclcheck.checked, false, [this] { applyAcl(); });
    readText("shortcutname", fields_.shortcutname.text);
    // A stored name outside the list gives index -1.
    fields_.shortcutname.index = int(fields_.shortcutname.items.indexOf(fields_.shortcutname.text));
    readBox("shortcutkeycheck", fields_.shortcutkeycheck.checked, false, [this] { applyHotKey(); });
    readBox("acldelcheck", fields_.acldelcheck.checked, true,
            [this] { state_.acldelstate = onoff(fields_.acldelcheck.checked); });
    readText("redialtime", fields_.redialtime.text);
    readBox("redialcheck", fields_.redialcheck.checked, false, [this] { applyRedial(); });
    readBox("stoplocalcheck", fields_.stoplocalcheck.checked, true,
            [this] { state_.stoplocalstate = onoff(fields_.stoplocalcheck.checked); });
    // One change signal after all fields, so the window redraws once.
    fields_.signal.touch();
}

bool SettingsProcedure::failsRule(bool failed, const char* simplified, const char* english) {
    if (failed)
        boxes_.show(Language::choose(state_.langtype, QString::fromUtf8(simplified),
                                     QString::fromUtf8(english)),
                    Language::apptitle(state_.langtype), MessageBoxes::Icon::Warning);
    // Returns the condition itself so a caller can stop with one if, e.g. if (failsRule(...))
    // return false.
    return failed;
}

bool SettingsProcedure::validate() {
    // A non-numeric interval cannot be compared at all: the conversion error
    // is shown and the operation ends there.
    auto number = [this](const QString& text) -> std::optional<long long> {
        // A value that does not convert shows an English-only error quoting the text and ends
        // validation before the range rule.
        auto value = decimal(text);
        if (!value)
            boxes_.show(QStringLiteral("'%1' is not a valid integer value").arg(text),
                        Language::apptitle(state_.langtype), MessageBoxes::Icon::Error);
        return value;
    };
    // The rules run in a fixed order and the first failure ends the check, so only one box is
    // shown. Both intervals are checked even when their boxes are unchecked.
    if (failsRule(fields_.aclcheck.checked && fields_.redialcheck.checked,
                  "自动换IP和自动重拨不能同时启用",
                  "Auto redial and Auto Change IP cannot simultaneously enabled"))
        return false;
    if (failsRule(fields_.acltime.text.isEmpty(), "间隔时间不能为空", "Interval can not be empty"))
        return false;
    auto acl = number(fields_.acltime.text);
    if (!acl)
        return false;
    // For an interval of "20": it converts, 20 < 30, so this warning shows and false is returned.
    if (failsRule(*acl < 30, "间隔时间不能小于30秒",
                  "Interval Time cannot be less than 30 seconds"))
        return false;
    if (failsRule(fields_.redialtime.text.isEmpty(), "自动重拨间隔时间不能为空",
                  "auto redial Interval can not be empty"))
        return false;
    auto redial = number(fields_.redialtime.text);
    if (!redial)
        return false;
    if (failsRule(*redial < 15, "自动重拨间隔时间不能小于15秒",
                  "auto redial Interval Time cannot be less than 15 seconds"))
        return false;
    if (failsRule(fields_.shortcutname.text.isEmpty(), "热键不能为空", "Hotkey can not be empty"))
        return false;
    return true;
}

bool SettingsProcedure::save() {
    if (!validate())
        return false;
    // Each group writes and then applies inside its own guard; a failure that ends the guard skips
    // the rest of that group only, including its apply step, and the next group still runs.
    guarded([&] {
        auto s = openUserKey();
        s->selectvalue(QStringLiteral("acltime"));
        s->writestring(fields_.acltime.text);
        s->selectvalue(QStringLiteral("aclcheck"));
        s->writebool(fields_.aclcheck.checked);
        applyAcl();
    });
    guarded([&] {
        auto s = openUserKey();
        s->selectvalue(QStringLiteral("shortcutname"));
        s->writestring(fields_.shortcutname.text);
        s->selectvalue(QStringLiteral("shortcutkeycheck"));
        s->writebool(fields_.shortcutkeycheck.checked);
        applyHotKey();
    });
    guarded([&] {
        auto s = openUserKey();
        s->selectvalue(QStringLiteral("acldelcheck"));
        s->writebool(fields_.acldelcheck.checked);
        state_.acldelstate = onoff(fields_.acldelcheck.checked);
    });
    guarded([&] {
        auto s = openUserKey();
        s->selectvalue(QStringLiteral("redialtime"));
        s->writestring(fields_.redialtime.text);
        s->selectvalue(QStringLiteral("redialcheck"));
        s->writebool(fields_.redialcheck.checked);
        applyRedial();
    });
    guarded([&] {
        auto s = openUserKey();
        s->selectvalue(QStringLiteral("stoplocalcheck"));
        s->writebool(fields_.stoplocalcheck.checked);
        state_.stoplocalstate = onoff(fields_.stoplocalcheck.checked);
    });
    return true;
}

void SettingsProcedure::registerHotKey() {
    const auto key = hotKeyFromName(state_.hotkeyname);
    // A name that hotKeyFromName() does not know registers nothing and leaves hotkeyid as it was.
    if (!key)
        return;
    // Registering again does not drop an earlier registration first.
    const int atom = GlobalAtoms::instance().add(QStringLiteral("MyHotKey"));
    // Stored relative to GlobalAtoms::base; unregisterHotKey() adds base back to remove the same
    // atom.
    state_.hotkeyid = atom - GlobalAtoms::base;
    hotkeys_.registerKey(state_.hotkeyid, *key);
}

void SettingsProcedure::unregisterHotKey() {
    hotkeys_.unregisterKey(state_.hotkeyid);
    GlobalAtoms::instance().remove(state_.hotkeyid + GlobalAtoms::base);
}

void SettingsProcedure::saveSelection(int areaIndex, int lineIndex) {
    guarded([&] {
        strings4 store(files_);
        store.setroot(RegistryRoot::LocalMachine);
        // If the machine-wide key cannot be opened, nothing is written.
        if (!store.openkey(machineKey, true))
            return;
        store.selectvalue(QStringLiteral("AREACombobox2"));
        // Indexes are stored as decimal text, e.g. 3 becomes "3".
        store.writestring(QString::number(areaIndex));
        store.selectvalue(QStringLiteral("IPCombobox2"));
        store.writestring(QString::number(lineIndex));
    });
}

} // namespace qv
