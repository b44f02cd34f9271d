/*
 * Tests the AdvancedSettings dialog on the machine of the route plan tests: six DNS radios with a
 * custom list edit, and a tray box. FormCreate loads the stored choice and FormShow readies the
 * controls. checkRadio picks a radio, sButton1Click confirms and sButton2Click cancels. Confirming
 * puts the list and index into the shared state and the file-backed store; only the default radio
 * while the servers are switched also writes the machine's DNS at once. Stored values are read and
 * written directly through strings4 on the same files the dialog uses.
 */
#include "core/language.h"
#include "core/strings4.h"
#include "routing/planfixture.h"
#include "session/advancedsettings.h"
#include "support/recordingmessageboxes.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace qv;

namespace {

// google is the list that PlanFixture's link-up switches to in DefaultWhileSwitchedRestoresAtOnce;
// ownList is eth0's own static list.
const QString google = QStringLiteral("8.8.8.8,8.8.4.4");
const QString ownList = QStringLiteral("192.168.5.53,192.168.5.54");

// The machine of the route plans' tests (eth0 with its own static list, the
// link on ppp0), its first show done, and the settings store in a temp dir.
class AdvancedSettingsTest : public test::PlanFixture {
protected:
    // Declared before settings, which takes files by reference.
    QTemporaryDir dir;
    SettingsFiles files = SettingsFiles::inDirectory(dir.path());
    test::RecordingMessageBoxes boxes;
    AdvancedSettings settings{state, dnsSwitch, boxes, files};

    void SetUp() override {
        PlanFixture::SetUp();
        firstShow();
    }

    // Uses EXPECT because gtest allows ASSERT only in functions returning void.
    Istrings4 userKey() {
        auto s = std::make_shared<strings4>(files);
        s->setroot(RegistryRoot::CurrentUser);
        EXPECT_TRUE(s->openkey(QStringLiteral("Software\\zovorizi"), true));
        return s;
    }
    // nullopt keeps an absent value apart from an empty one.
    std::optional<QString> stored(const char* name) {
        auto s = userKey();
        if (!s->valueexists(QString::fromLatin1(name)))
            return std::nullopt;
        s->selectvalue(QString::fromLatin1(name));
        return s->readstring(false);
    }
    void store(const char* name, const QString& text) {
        auto s = userKey();
        s->selectvalue(QString::fromLatin1(name));
        ASSERT_TRUE(s->writestring(text));
    }
    void storeBool(const char* name, bool value) {
        auto s = userKey();
        s->selectvalue(QString::fromLatin1(name));
        ASSERT_TRUE(s->writebool(value));
    }
    // The store only makes a file when something is written, so any file in the directory means a
    // write happened.
    bool anythingStored() { return !QDir(dir.path()).entryList(QDir::Files).isEmpty(); }

    // A person's opening: a new dialog loads, shows, takes a radio.
    void open() {
        settings.FormCreate();
        settings.FormShow();
    }
    void choose(int index) {
        open();
        settings.checkRadio(index);
    }
};

} // namespace

// Radio 1 stands for the empty list. The index is stored as decimal text.
TEST_F(AdvancedSettingsTest, EveryChoicePutsItsListIntoTheStateAndTheStore) {
    const struct {
        const char* name;
        int index;
        QString typed; // into the custom edit; null keeps the initial text
        QString list;
    } cases[] = {
        {"Default", 1, {}, ""},
        {"Google", 2, {}, google},
        {"Ali", 3, {}, "223.5.5.5,223.6.6.6"},
        {"OpenDns", 4, {}, "208.67.222.222,208.67.220.220"},
        {"Security", 5, {}, "114.114.114.119,114.114.115.119"},
        {"CustomInitial", 6, {}, "202.96.128.86,202.96.134.33"},
        {"CustomTyped", 6, "1.1.1.1,1.0.0.1", "1.1.1.1,1.0.0.1"},
        // Stored as typed: not trimmed, not checked for form.
        {"CustomBlanks", 6, "   ", "   "},
        {"CustomUnchecked", 6, " 9.9.9.9 ;x", " 9.9.9.9 ;x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Overwritten on every OK, so the left-over text must vanish.
        state.selectdnsvalue = QStringLiteral("left over");
        choose(c.index);
        if (!c.typed.isNull())
            settings.dnsiptxt.text = c.typed;
        ASSERT_TRUE(settings.sButton1Click());
        EXPECT_TRUE(settings.closeRequested);
        EXPECT_EQ(state.selectdnsvalue, c.list);
        EXPECT_EQ(state.selectdnsindex, QString::number(c.index));
        EXPECT_EQ(stored("selectdnsindex"), QString::number(c.index));
        EXPECT_EQ(stored("selectdnsvalue"), c.list);
        EXPECT_TRUE(boxes.shown.isEmpty());

        // The next opening shows the same radio checked, alone.
        state.selectdnsvalue.clear();
        open();
        EXPECT_EQ(settings.checkedRadio(), c.index);
        EXPECT_EQ(state.selectdnsvalue, c.list);
    }
    // No choice switched the machine's DNS: none acts before the next link.
    EXPECT_TRUE(dns.writes.isEmpty());
}

// Reopening resets the edit to the initial text rather than the stored custom list. OK then stores
// what is shown.
TEST_F(AdvancedSettingsTest, ReopenedCustomListShowsTheInitialTextAndOkStoresIt) {
    choose(6);
    settings.dnsiptxt.text = QStringLiteral("1.1.1.1,1.0.0.1");
    ASSERT_TRUE(settings.sButton1Click());

    open();
    EXPECT_TRUE(settings.sRadioButton6.checked);
    EXPECT_EQ(settings.dnsiptxt.text, QStringLiteral("202.96.128.86,202.96.134.33"));
    // Until OK the stored list is the one in force.
    EXPECT_EQ(state.selectdnsvalue, QStringLiteral("1.1.1.1,1.0.0.1"));

    ASSERT_TRUE(settings.sButton1Click());
    EXPECT_EQ(stored("selectdnsvalue"), QStringLiteral("202.96.128.86,202.96.134.33"));
    EXPECT_EQ(state.selectdnsvalue, QStringLiteral("202.96.128.86,202.96.134.33"));
}

// An empty custom list shows a warning in the state's language with the application title. OK
// returns false and applies nothing, not even the tray box: taskminstate stays "1".
TEST_F(AdvancedSettingsTest, EmptyCustomListWarnsAndKeepsTheDialogOpen) {
    const struct {
        const char* name;
        int langtype;
        QString text;
    } cases[] = {
        {"Simplified", 1, QStringLiteral("DNS IP不能为空")},
        {"English", 2, QStringLiteral("DNS IP can not be empty")},
        {"Traditional", 3, Language::totraditional(QStringLiteral("DNS IP不能为空"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        state.langtype = c.langtype;
        choose(6);
        // What the stored choice had put in force.
        state.selectdnsvalue = google;
        settings.taskmincheck.checked = true;
        settings.dnsiptxt.text.clear();
        EXPECT_FALSE(settings.sButton1Click());
        EXPECT_FALSE(settings.closeRequested);
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].text, c.text);
        EXPECT_EQ(boxes.shown[0].caption, Language::apptitle(c.langtype));
        EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Warning);
        EXPECT_EQ(state.selectdnsvalue, google);
        EXPECT_EQ(state.taskminstate, QStringLiteral("1"));
        EXPECT_FALSE(anythingStored());
    }
}

// Only the exact texts "1" to "6" select a radio. A missing or empty index counts as radio 1 with
// the empty list.
TEST_F(AdvancedSettingsTest, LoadingTakesTheStoredChoice) {
    const struct {
        const char* name;
        std::optional<QString> index;
        int radio; // 0: none checked
        QString list;
    } cases[] = {
        {"Missing", std::nullopt, 1, ""},
        {"Empty", "", 1, ""},
        {"Default", "1", 1, ""},
        {"Google", "2", 2, "stored list"},
        {"Custom", "6", 6, "stored list"},
        // A text no radio stands for leaves the list in force as it was.
        {"Seven", "7", 0, "before"},
        {"Zero", "0", 0, "before"},
        {"Blank", " 2", 0, "before"},
        {"Word", "x", 0, "before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty store.
        QFile::remove(files.user);
        if (c.index)
            store("selectdnsindex", *c.index);
        store("selectdnsvalue", QStringLiteral("stored list"));
        // Pre-checked so that the load must uncheck it.
        settings.checkRadio(3); // what an earlier opening left
        state.selectdnsvalue = QStringLiteral("before");
        open();
        EXPECT_EQ(settings.checkedRadio(), c.radio);
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(settings.radio(i)->checked, i == c.radio) << i;
        EXPECT_EQ(state.selectdnsvalue, c.list);
        // The edit always starts with the initial text, whatever was stored.
        EXPECT_EQ(settings.dnsiptxt.text, AdvancedSettings::initialDnsList);
    }
}

// loadAtStart maps the box to taskminstate: checked gives "2", unchecked or absent gives "1".
TEST_F(AdvancedSettingsTest, TrayBoxLoadsIntoTaskminstateAndOkStoresIt) {
    const struct {
        const char* name;
        std::optional<bool> stored;
        bool checked;
    } cases[] = {
        {"Missing", std::nullopt, false},
        {"Off", false, false},
        {"On", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(files.user);
        if (c.stored)
            storeBool("taskmincheck", *c.stored);
        // Set opposite to the expected value so that the load must change it.
        settings.taskmincheck.checked = !c.checked;
        state.taskminstate.clear();
        settings.loadAtStart();
        EXPECT_EQ(settings.taskmincheck.checked, c.checked);
        EXPECT_EQ(state.taskminstate, c.checked ? QStringLiteral("2") : QStringLiteral("1"));

        // Flipped and confirmed, it is stored and in force.
        settings.FormShow();
        settings.taskmincheck.checked = !c.checked;
        ASSERT_TRUE(settings.sButton1Click());
        EXPECT_EQ(state.taskminstate, c.checked ? QStringLiteral("1") : QStringLiteral("2"));
        auto s = userKey();
        s->selectvalue(QStringLiteral("taskmincheck"));
        EXPECT_EQ(s->readbool(), !c.checked);
    }
}

// A live link disables group 4 and the tray box only. The DNS group stays usable.
TEST_F(AdvancedSettingsTest, OtherGroupIsLockedWhileALinkIsUp) {
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "connected" : "idle");
        state.vpnconnected = connected;
        open();
        EXPECT_EQ(settings.sGroupBox4.enabled, !connected);
        EXPECT_EQ(settings.taskmincheck.enabled, !connected);
        EXPECT_TRUE(settings.sGroupBox5.enabled);
        for (int i = 1; i <= 6; ++i)
            EXPECT_TRUE(settings.radio(i)->enabled) << i;
        EXPECT_TRUE(settings.dnsiptxt.enabled);
    }
    // While connected the DNS choice still goes through.
    state.vpnconnected = true;
    choose(3);
    ASSERT_TRUE(settings.sButton1Click());
    EXPECT_EQ(stored("selectdnsvalue"), QStringLiteral("223.5.5.5,223.6.6.6"));
}

// Cancel closes the dialog but leaves the state and the store untouched, and writes no DNS.
TEST_F(AdvancedSettingsTest, CancelStoresAndAppliesNothing) {
    store("selectdnsindex", QStringLiteral("2"));
    store("selectdnsvalue", google);
    choose(1);
    settings.taskmincheck.checked = true;
    settings.sButton2Click();
    EXPECT_TRUE(settings.closeRequested);
    EXPECT_EQ(state.selectdnsvalue, google);
    EXPECT_EQ(state.taskminstate, QStringLiteral("1"));
    EXPECT_EQ(stored("selectdnsindex"), QStringLiteral("2"));
    EXPECT_EQ(stored("taskmincheck"), std::nullopt);
    EXPECT_TRUE(dns.writes.isEmpty());
}

// The default choice while the servers are switched puts the machine's own
// back at once; dnsstate stays "2", and the link-down's restore then finds
// nothing to change.
TEST_F(AdvancedSettingsTest, DefaultWhileSwitchedRestoresAtOnce) {
    // The static case restores eth0's own list. The DHCP case restores an empty list.
    const struct {
        const char* name;
        QString own;
        QString dhcp;
        QString restored;
    } cases[] = {
        {"StaticList", ownList, "", ownList},
        {"FromDhcp", "", "192.168.5.1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dns.nameServers.insert(QStringLiteral("eth0"), c.own);
        dns.dhcpNameServers.insert(QStringLiteral("eth0"), c.dhcp);
        firstShow();
        state.selectdnsvalue = google;
        // The link-up switches eth0 to the selected list and marks dnsstate "2".
        plans.linkuproutes();
        ASSERT_EQ(dns.nameServers.value("eth0"), google);
        ASSERT_EQ(state.dnsstate, QStringLiteral("2"));

        choose(1);
        ASSERT_TRUE(settings.sButton1Click());
        EXPECT_EQ(dns.nameServers.value("eth0"), c.restored);
        EXPECT_EQ(dns.writes.last(), (QPair<QString, QString>{"eth0", c.restored}));
        EXPECT_EQ(state.dnsstate, QStringLiteral("2"));
        EXPECT_EQ(state.selectdnsvalue, QString());
        EXPECT_EQ(stored("selectdnsvalue"), QString());

        // The restore at link-down finds eth0 already back and only resets dnsstate to "1".
        plans.linkdownroutes();
        EXPECT_EQ(dns.nameServers.value("eth0"), c.restored);
        EXPECT_EQ(state.dnsstate, QStringLiteral("1"));
        dns.writes.clear();
    }
}

// With dnsstate "1" nothing was switched, so the default choice has nothing to restore.
TEST_F(AdvancedSettingsTest, DefaultWhileNotSwitchedWritesNoDns) {
    ASSERT_EQ(state.dnsstate, QStringLiteral("1"));
    choose(1);
    ASSERT_TRUE(settings.sButton1Click());
    EXPECT_TRUE(dns.writes.isEmpty());
    EXPECT_EQ(state.dnsstate, QStringLiteral("1"));
}

// A store that can be neither read nor written (its file is a directory)
// still lets the dialog load and close with the choice in force.
TEST_F(AdvancedSettingsTest, StoreFailuresAreSwallowed) {
    // A directory where the user file should be makes both reads and writes fail.
    SettingsFiles broken = SettingsFiles::inDirectory(dir.path());
    ASSERT_TRUE(QDir().mkpath(broken.user));
    AdvancedSettings unstored{state, dnsSwitch, boxes, broken};
    unstored.FormCreate();
    // Failed reads fall back to radio 1 and taskminstate "1".
    EXPECT_EQ(unstored.checkedRadio(), 1);
    EXPECT_EQ(state.taskminstate, QStringLiteral("1"));
    unstored.FormShow();
    unstored.checkRadio(5);
    unstored.taskmincheck.checked = true;
    ASSERT_TRUE(unstored.sButton1Click());
    EXPECT_TRUE(unstored.closeRequested);
    EXPECT_EQ(state.selectdnsvalue, QStringLiteral("114.114.114.119,114.114.115.119"));
    EXPECT_EQ(state.taskminstate, QStringLiteral("2"));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// A stored index no radio stands for loads with none checked; OK then has
// no choice to store and leaves it, and the list in force, as they were.
TEST_F(AdvancedSettingsTest, OkWithNoRadioCheckedKeepsTheStoredChoice) {
    // "9" matches no radio, so OK has no DNS choice to store. The tray box is still applied.
    store("selectdnsindex", QStringLiteral("9"));
    store("selectdnsvalue", google);
    state.selectdnsvalue = QStringLiteral("in force");
    open();
    ASSERT_EQ(settings.checkedRadio(), 0);
    settings.taskmincheck.checked = true;
    ASSERT_TRUE(settings.sButton1Click());
    EXPECT_EQ(stored("selectdnsindex"), QStringLiteral("9"));
    EXPECT_EQ(stored("selectdnsvalue"), google);
    EXPECT_EQ(state.selectdnsvalue, QStringLiteral("in force"));
    EXPECT_EQ(state.taskminstate, QStringLiteral("2"));
    EXPECT_TRUE(dns.writes.isEmpty());
}
