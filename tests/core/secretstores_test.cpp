#include "core/fallbacksecretstore.h"
#include "core/keyfilesecretstore.h"
#include "support/memorysecretstore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Every byte under the directory, to look for the clear text in.
QByteArray everything(const QString& directory) {
    QByteArray all;
    QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

} // namespace

TEST(KeyFileSecretStore, KeepsTheSecretSealedInFilesOnlyTheUserReads) {
    QTemporaryDir home;
    const QString dir = home.path() + "/qorvane";
    KeyFileSecretStore store(dir);
    const QString secret = QStringLiteral("pässwörd-密码-1234567");
    ASSERT_TRUE(store.write("remembered-password", secret));
    EXPECT_EQ(store.read("remembered-password"), secret);
    EXPECT_FALSE(everything(home.path()).contains(secret.toUtf8()));
    // Nothing for the group or others, on the directory and on each file.
    const auto othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                           QFileDevice::ExeGroup | QFileDevice::ReadOther |
                           QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFileInfo(dir).permissions() & othersMay);
    const QStringList files = QDir(dir).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 2);
    for (const QString& f : files)
        EXPECT_FALSE(QFileInfo(dir + "/" + f).permissions() & othersMay) << f.toStdString();

    // A new pad at every write: the sealed bytes of the same secret differ.
    QFile sealed(dir + "/remembered-password.sealed");
    ASSERT_TRUE(sealed.open(QIODevice::ReadOnly));
    const QByteArray first = sealed.readAll();
    sealed.close();
    ASSERT_TRUE(store.write("remembered-password", secret));
    ASSERT_TRUE(sealed.open(QIODevice::ReadOnly));
    EXPECT_NE(sealed.readAll(), first);

    EXPECT_TRUE(store.remove("remembered-password"));
    EXPECT_EQ(store.read("remembered-password"), std::nullopt);
    // Keys never become paths elsewhere.
    EXPECT_FALSE(store.write("../escape", secret));
}

TEST(FallbackSecretStore, UsesTheSecondStoreOnlyWhenTheFirstDoesNotAnswer) {
    test::MemorySecretStore desktop;
    test::MemorySecretStore files;
    FallbackSecretStore store(desktop, files);
    ASSERT_TRUE(store.write("k", "one"));
    EXPECT_TRUE(files.secrets.isEmpty());
    desktop.answering = false;
    ASSERT_TRUE(store.write("k", "two"));
    EXPECT_EQ(files.secrets.value("k"), "two");
    EXPECT_EQ(store.read("k"), "two");
    // Back on the desktop store, the fallback copy goes.
    desktop.answering = true;
    ASSERT_TRUE(store.write("k", "three"));
    EXPECT_TRUE(files.secrets.isEmpty());
    EXPECT_EQ(store.read("k"), "three");
}
