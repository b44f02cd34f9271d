/*
 * Checks SettingsProcedure, which validates the settings fields, saves them through strings4 into
 * registry-style values kept in files under a temporary directory, mirrors them into SharedState
 * and registers the hot key. The fixture's store and stored helpers reach the same values from
 * outside, so a case can seed what readAtFirstShow finds and inspect what save wrote. Message
 * boxes and hot keys go to recording fakes, so every shown message and registration can be
 * compared.
 */
#include "core/settingsprocedure.h"
#include "core/sharedstate.h"
#include "core/strings4.h"
#include "support/recordinghotkeys.h"
#include "support/recordingmessageboxes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Members initialize in declaration order: dir before files, which takes its path, and procedure
// last, since it is built from all the others. Each case gets a fresh directory, so nothing stored
// leaks between cases.
class SettingsProcedureTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    SettingsFiles files = SettingsFiles::inDirectory(dir.path());
    SharedState state;
    SettingsFields fields;
    test::RecordingMessageBoxes boxes;
    test::RecordingHotKeys hotkeys;
    SettingsProcedure procedure{state, fields, boxes, hotkeys, files};

    void store(const QString& name, const QVariant& value) {
        strings4 s(files);
        s.setroot(RegistryRoot::CurrentUser);
        s.openkey("Software\\zovorizi", true);
        s.selectvalue(name);
        // A bool QVariant is written with writebool so it is stored as a flag; every other value
        // is written as its text.
        if (value.typeId() == QMetaType::Bool)
            s.writebool(value.toBool());
        else
            s.writestring(value.toString());
    }
    QString stored(const QString& name) {
        strings4 s(files);
        s.setroot(RegistryRoot::CurrentUser);
        s.openkey("Software\\zovorizi", true);
        s.selectvalue(name);
        // "<missing>" tells a value that was never written apart from one stored as an empty
        // string.
        return s.valueexists(name) ? s.readstring(false) : QStringLiteral("<missing>");
    }
};

// One row of the validation table: the two boxes, the three texts and the one message expected at
// langtype 0.
struct ValidationCase {
    const char* name;
    bool acl;
    bool redial;
    const char* acltime;
    const char* redialtime;
    const char* hotkey;
    const char* message; // empty: passes
};

const ValidationCase validationCases[] = {
    {"defaults pass", false, false, "180", "30", "F6", ""},
    {"both boxes", true, true, "180", "30", "F6", "自动换IP和自动重拨不能同时启用"},
    {"both boxes wins over bad intervals", true, true, "", "1", "",
     "自动换IP和自动重拨不能同时启用"},
    {"empty acl interval", false, false, "", "30", "F6", "间隔时间不能为空"},
    {"29 fails even unchecked", false, false, "29", "30", "F6", "间隔时间不能小于30秒"},
    {"30 passes", true, false, "30", "30", "F6", ""},
    {"empty redial interval", false, false, "180", "", "F6", "自动重拨间隔时间不能为空"},
    {"14 fails", false, true, "180", "14", "F6", "自动重拨间隔时间不能小于15秒"},
    {"15 passes", false, true, "180", "15", "F6", ""},
    {"empty hot key", false, false, "180", "30", "", "热键不能为空"},
    {"a name outside the list passes", false, false, "180", "30", "PAUSE", ""},
    {"non-numeric acl interval", false, false, "abc", "30", "F6",
     "'abc' is not a valid integer value"},
    {"non-numeric redial interval", false, false, "180", "1 5", "F6",
     "'1 5' is not a valid integer value"},
    {"blank acl interval is not empty", false, false, " ", "30", "F6",
     "' ' is not a valid integer value"},
};

} // namespace

// The rows show the order of the checks: both boxes checked is reported before any interval
// problem, the ACL interval is checked even with its box clear and needs at least 30, the redial
// interval needs at least 15, and any non-empty hot key name passes. Non-numeric text, a single
// blank included, fails the integer conversion, and the message quotes it.
TEST_F(SettingsProcedureTest, ValidationRulesInOrder) {
    for (const auto& c : validationCases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        fields.aclcheck.checked = c.acl;
        fields.redialcheck.checked = c.redial;
        fields.acltime.text = c.acltime;
        fields.redialtime.text = c.redialtime;
        fields.shortcutname.text = c.hotkey;
        const bool ok = procedure.validate();
        // Each failure shows exactly one box and a pass shows none; the caption is the window
        // title.
        EXPECT_EQ(ok, QString(c.message).isEmpty());
        if (ok) {
            EXPECT_TRUE(boxes.shown.isEmpty());
        } else {
            ASSERT_EQ(boxes.shown.size(), 1);
            EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8(c.message));
            EXPECT_EQ(boxes.shown[0].caption, QStringLiteral("Qorvane游戏多线器 v7.3"));
        }
    }
}

TEST_F(SettingsProcedureTest, MessagesFollowTheLanguage) {
    fields.aclcheck.checked = fields.redialcheck.checked = true;
    // The language is read at each validate call, so changing langtype between two calls changes
    // both message and caption.
    state.langtype = 2;
    procedure.validate();
    state.langtype = 3;
    procedure.validate();
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown[0].text, "Auto redial and Auto Change IP cannot simultaneously enabled");
    EXPECT_EQ(boxes.shown[0].caption, "Qorvane Game Client v7.3");
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Warning);
    EXPECT_EQ(boxes.shown[1].text, QStringLiteral("自動換IP和自動重撥不能同時啟用"));
    EXPECT_EQ(boxes.shown[1].caption, QStringLiteral("Qorvane遊戲多線器 v7.3"));
}

TEST_F(SettingsProcedureTest, FailedValidationSavesNothing) {
    fields.aclcheck.checked = fields.redialcheck.checked = true;
    // save validates first and returns false before any value is written.
    EXPECT_FALSE(procedure.save());
    EXPECT_EQ(stored("aclcheck"), "<missing>");
    EXPECT_EQ(stored("acltime"), "<missing>");
}

TEST_F(SettingsProcedureTest, SavingWritesTheFiveGroupsAndTheSharedValues) {
    fields.aclcheck.checked = true;
    fields.acltime.text = "60";
    fields.shortcutkeycheck.checked = true;
    fields.shortcutname.text = "F9";
    fields.acldelcheck.checked = true;
    fields.redialtime.text = "20";
    fields.stoplocalcheck.checked = true;
    // Checkboxes are stored as "1" or "0", while SharedState holds "2" for a checked box and "1"
    // for a clear one.
    ASSERT_TRUE(procedure.save());
    EXPECT_EQ(stored("acltime"), "60");
    EXPECT_EQ(stored("aclcheck"), "1");
    EXPECT_EQ(stored("shortcutname"), "F9");
    EXPECT_EQ(stored("shortcutkeycheck"), "1");
    EXPECT_EQ(stored("acldelcheck"), "1");
    EXPECT_EQ(stored("redialtime"), "20");
    EXPECT_EQ(stored("redialcheck"), "0");
    EXPECT_EQ(stored("stoplocalcheck"), "1");
    EXPECT_EQ(state.aclstate, "2");
    EXPECT_EQ(state.acltimetext, "60");
    EXPECT_EQ(state.hotkeystate, "2");
    EXPECT_EQ(state.hotkeyname, "F9");
    EXPECT_EQ(state.acldelstate, "2");
    EXPECT_EQ(state.redialstate, "1");
    // The redial interval is still stored as "20", but state.redialtimetext stays empty because
    // the redial box is clear.
    EXPECT_EQ(state.redialtimetext, ""); // only while the box is checked
    EXPECT_EQ(state.stoplocalstate, "2");
    // The hot key is registered under state.hotkeyid with the key named in the field.
    EXPECT_EQ(hotkeys.registered.count(state.hotkeyid), 1u);
    EXPECT_EQ(hotkeys.registered[state.hotkeyid], HotKey::F9);

    // Unchecking the hot key unregisters it at the next save.
    fields.shortcutkeycheck.checked = false;
    // A later save with the box clear unregisters the key and sets hotkeystate back to "1".
    ASSERT_TRUE(procedure.save());
    EXPECT_EQ(state.hotkeystate, "1");
    EXPECT_TRUE(hotkeys.registered.empty());
}

TEST_F(SettingsProcedureTest, ReadingAtFirstShowWithNothingStoredKeepsTheCreatedFields) {
    // With nothing stored the fields keep their created 180, 30 and F6, every state flag becomes
    // "1", no DNS index is chosen and no key is registered.
    procedure.readAtFirstShow();
    EXPECT_EQ(fields.acltime.text, "180");
    EXPECT_EQ(fields.redialtime.text, "30");
    EXPECT_EQ(fields.shortcutname.text, "F6");
    EXPECT_FALSE(fields.aclcheck.checked);
    EXPECT_EQ(state.aclstate, "1");
    EXPECT_EQ(state.hotkeystate, "1");
    EXPECT_EQ(state.acldelstate, "1");
    EXPECT_EQ(state.redialstate, "1");
    EXPECT_EQ(state.stoplocalstate, "1");
    EXPECT_EQ(state.selectdnsindex, "");
    EXPECT_TRUE(hotkeys.registered.empty());
}

TEST_F(SettingsProcedureTest, ReadingAtFirstShowAppliesStoredValues) {
    store("acltime", "90");
    store("aclcheck", true);
    store("shortcutname", "END");
    store("shortcutkeycheck", true);
    store("redialtime", "45");
    store("redialcheck", false);
    store("acldelcheck", false);
    store("stoplocalcheck", true);
    store("selectdnsindex", "1");
    store("selectdnsvalue", "8.8.8.8,8.8.4.4");
    // A stored false clears acldelcheck, but a stored false for redialcheck leaves that box as
    // created; redialstate and redialtimetext then follow the checked box.
    fields.acldelcheck.checked = true; // a stored false unchecks it
    fields.redialcheck.checked = true; // a stored false leaves it as created
    procedure.readAtFirstShow();
    EXPECT_EQ(fields.acltime.text, "90");
    EXPECT_TRUE(fields.aclcheck.checked);
    EXPECT_EQ(state.aclstate, "2");
    EXPECT_EQ(state.acltimetext, "90");
    EXPECT_EQ(fields.shortcutname.text, "END");
    EXPECT_EQ(state.hotkeyname, "END");
    // With shortcutkeycheck stored true, the stored name "END" is registered as HotKey::End.
    EXPECT_EQ(hotkeys.registered[state.hotkeyid], HotKey::End);
    EXPECT_FALSE(fields.acldelcheck.checked);
    EXPECT_TRUE(fields.redialcheck.checked);
    EXPECT_EQ(state.redialstate, "2");
    EXPECT_EQ(state.redialtimetext, "45");
    EXPECT_TRUE(fields.stoplocalcheck.checked);
    // "1" keeps the machine's DNS: the stored addresses are not taken.
    EXPECT_EQ(state.selectdnsindex, "1");
    EXPECT_EQ(state.selectdnsvalue, "");

    // Index "2" takes the stored addresses at the next read, where index "1" did not.
    store("selectdnsindex", "2");
    procedure.readAtFirstShow();
    EXPECT_EQ(state.selectdnsvalue, "8.8.8.8,8.8.4.4");
}

TEST_F(SettingsProcedureTest, AHotKeyNameOutsideTheListRegistersNothing) {
    fields.shortcutkeycheck.checked = true;
    fields.shortcutname.text = "PAUSE";
    // "PAUSE" passes validation and sets hotkeystate to "2", yet registers nothing because the
    // name matches no HotKey.
    ASSERT_TRUE(procedure.save());
    EXPECT_EQ(state.hotkeystate, "2");
    EXPECT_TRUE(hotkeys.registered.empty());
}

TEST_F(SettingsProcedureTest, SelectionIsWrittenMachineWide) {
    // The area index and the line index go to AREACombobox2 and IPCombobox2 under the machine-wide
    // root, and read back as text.
    procedure.saveSelection(2, 5);
    strings4 s(files);
    s.setroot(RegistryRoot::LocalMachine);
    ASSERT_TRUE(s.openkey("\\SOFTWARE\\zovorizi", false));
    s.selectvalue("AREACombobox2");
    EXPECT_EQ(s.readstring(false), "2");
    s.selectvalue("IPCombobox2");
    EXPECT_EQ(s.readstring(false), "5");
}
