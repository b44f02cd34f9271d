/*
 * Tests the strings4 settings store on files in a temporary directory, along with
 * ProtectedPassword, Config and the standard SettingsFiles paths. The fixture's open helper
 * returns a strings4 that already has its root and key. Tests drop one helper before opening
 * another, so each read shows the value reached the file. Store calls run in the order setroot,
 * openkey, selectvalue, then a read or a write.
 */
#include "core/config.h"
#include "core/protectedpassword.h"
#include "core/strings4.h"
#include "support/memorysecretstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built after dir because members initialise in declaration order, so the temporary directory
    // already exists when its path is taken.
    SettingsFiles files = SettingsFiles::inDirectory(dir.path());

    // Passes true to openkey, which is what lets a fresh key be opened at all, as the no-create
    // test shows; the default key is the one most store tests share.
    Istrings4 open(RegistryRoot root, const QString& key = QStringLiteral("Software\\zovorizi")) {
        auto s = std::make_shared<strings4>(files);
        s->setroot(root);
        s->openkey(key, true);
        return s;
    }
    QByteArray fileBytes(const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

} // namespace

TEST_F(SettingsStoreTest, ValuesSurviveAFreshHelperAndKeepTheirTypes) {
    {
        // Scoped so this helper is gone before the second is made, so the reads below depend on
        // what reached the file.
        auto s = open(RegistryRoot::CurrentUser);
        s->selectvalue("acltime");
        EXPECT_TRUE(s->writestring("180"));
        s->selectvalue("aclcheck");
        EXPECT_TRUE(s->writebool(true));
        s->selectvalue("redialcheck");
        EXPECT_TRUE(s->writebool(false));
    }
    auto s = open(RegistryRoot::CurrentUser);
    s->selectvalue("acltime");
    EXPECT_EQ(s->readstring(true), "180");
    EXPECT_EQ(s->getvalue(), "180");
    s->selectvalue("aclcheck");
    EXPECT_TRUE(s->readbool());
    // A bool written as true also reads back as the integer 1.
    EXPECT_EQ(s->readint(), 1);
    s->selectvalue("redialcheck");
    EXPECT_FALSE(s->readbool());
    EXPECT_TRUE(s->valueexists("redialcheck"));
    // Missing values read as empty, false and 0.
    s->selectvalue("nothing");
    EXPECT_EQ(s->readstring(false), "");
    EXPECT_FALSE(s->readbool());
    EXPECT_EQ(s->readint(), 0);
    EXPECT_FALSE(s->valueexists("nothing"));
}

TEST_F(SettingsStoreTest, TheTwoRootsAreSeparateFilesAndTheLeadingBackslashIsDropped) {
    // The reopen below has no backslash yet reads "3" back, so both spellings reach one key.
    auto machine = open(RegistryRoot::LocalMachine, "\\SOFTWARE\\zovorizi");
    machine->selectvalue("AREACombobox2");
    machine->writestring("3");
    auto user = open(RegistryRoot::CurrentUser, "SOFTWARE\\zovorizi");
    EXPECT_FALSE(user->valueexists("AREACombobox2"));
    auto again = open(RegistryRoot::LocalMachine, "SOFTWARE\\zovorizi");
    again->selectvalue("AREACombobox2");
    EXPECT_EQ(again->readstring(false), "3");
    // The raw machine file holds the pair as plain key=value text.
    EXPECT_TRUE(fileBytes(files.machine).contains("AREACombobox2=3"));
}

TEST_F(SettingsStoreTest, OpeningWithoutCreateFailsForAMissingKey) {
    strings4 s(files);
    s.setroot(RegistryRoot::CurrentUser);
    EXPECT_FALSE(s.openkey("Software\\elsewhere", false));
    s.selectvalue("x");
    // After a failed open a write is refused too, rather than creating the key.
    EXPECT_FALSE(s.writestring("y"));
}

TEST_F(SettingsStoreTest, AWriteToAnUnwritablePlaceFailsWithoutThrowing) {
    // Both paths lie under a name that is made a plain file below, so no directory can be created
    // for them.
    SettingsFiles blocked{dir.filePath("file-not-dir/user.ini"),
                          dir.filePath("file-not-dir/m.ini")};
    QFile f(dir.filePath("file-not-dir"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    strings4 s(blocked);
    s.setroot(RegistryRoot::LocalMachine);
    // Even with create set, the open fails and reports false rather than throwing.
    EXPECT_FALSE(s.openkey("\\SOFTWARE\\zovorizi", true));
    s.selectvalue("IPCombobox2");
    EXPECT_FALSE(s.writestring("1"));
}

TEST_F(SettingsStoreTest, RememberedPasswordNeverReachesTheFileInClearText) {
    test::MemorySecretStore secrets;
    ProtectedPassword protector(&secrets);
    // Mixes an ASCII run with non-ASCII text, so both the prefix and the full UTF-8 bytes can be
    // searched for in the file.
    const QString password = QStringLiteral("s3cr&t=密码");
    {
        auto s = open(RegistryRoot::CurrentUser);
        s->selectvalue("password");
        // Only protect's result is stored; the store never sees the clear password.
        s->writestring(protector.protect(password));
    }
    const QByteArray bytes = fileBytes(files.user);
    EXPECT_FALSE(bytes.isEmpty());
    // The prefix check also catches a file that keeps only part of the password or escapes its
    // non-ASCII text.
    EXPECT_FALSE(bytes.contains("s3cr"));
    EXPECT_FALSE(bytes.contains(password.toUtf8()));
    auto s = open(RegistryRoot::CurrentUser);
    s->selectvalue("password");
    // The same protector, with the same in-memory secrets, turns the stored value back into the
    // password.
    EXPECT_EQ(protector.unprotect(s->readstring(false)), password);
}

TEST(ProtectedPassword, ClearTextValuesReadAsTheyAreAndNoStoreMeansNotRemembered) {
    test::MemorySecretStore secrets;
    ProtectedPassword protector(&secrets);
    EXPECT_EQ(protector.unprotect("old-clear-text"), "old-clear-text");
    // A store that refuses makes protect return empty, and a null store below does the same.
    secrets.answering = false;
    EXPECT_EQ(protector.protect("pw"), "");
    ProtectedPassword none(nullptr);
    EXPECT_EQ(none.protect("pw"), "");
    // A protected value whose secret is gone reads as empty, never as the marker.
    EXPECT_EQ(none.unprotect(QString(ProtectedPassword::marker) + "remembered-password"), "");
}

TEST(Config, ListsInTheFileReadAsTheTextWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("qorvane.conf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[decoding]\nlinewidths=3,5,4\npassdropped=2\n[server]\ncodepage=GBK\n");
    f.close();
    Config config(path);
    // Keys are addressed as section/key; the second argument is the default returned for an absent
    // key.
    EXPECT_EQ(config.text("decoding/linewidths", "x"), "3,5,4");
    EXPECT_EQ(config.number("decoding/passdropped", 9), 2);
    EXPECT_EQ(config.text("server/codepage", "x"), "GBK");
    EXPECT_EQ(config.text("server/missing", "fallback"), "fallback");
}

// Root keeps the machine-wide root in the system's directory; a desktop user
// cannot write there, so its machine-wide values stay in its own directory,
// in a file apart from its user values.
TEST(SettingsFiles, AUserKeepsItsMachineValuesBesideItsOwn) {
    QTemporaryDir home;
    // Both XDG variables are set before the paths are computed and unset right after, so later
    // tests run without them.
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", "/etc/xdg/xdg-desktop:/etc/xdg");
    const SettingsFiles root = SettingsFiles::standard(true);
    const SettingsFiles user = SettingsFiles::standard(false);
    qunsetenv("XDG_CONFIG_DIRS");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(root.user, home.path() + "/zovorizi.ini");
    EXPECT_EQ(root.machine, "/etc/xdg/xdg-desktop/zovorizi.ini");
    EXPECT_EQ(user.user, home.path() + "/zovorizi.ini");
    EXPECT_EQ(user.machine, home.path() + "/zovorizi-machine.ini");
}
