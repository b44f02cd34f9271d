/*
 * Exercises ResolvConfInterfaceDns against a resolv.conf in a temporary directory: reading the
 * machine's servers, switching interfaces to chosen servers, restoring, and recovering from a
 * record left by an earlier run. Each test builds its object with make(). Its link predicate reads
 * the links set at call time, so removing a name makes that link disappear for objects already
 * built. The state record's directory does not exist at the start. The tests check that the record
 * appears while servers are switched and is deleted once nothing is switched. One test runs in a
 * network namespace to cover a resolv.conf mounted over its place.
 */
#include "routing/resolvconfinterfacedns.h"
#include "support/netnamespace.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;

namespace {

const QByteArray kOriginal = "# from DHCP\n"
                             "search lan\n"
                             "nameserver 192.168.5.53\n"
                             "nameserver 192.168.5.54\n"
                             "options edns0\n";

class ResolvConf : public ::testing::Test {
protected:
    // dir is declared first, so it exists before resolvConf and stateFile take their paths from
    // it.
    QTemporaryDir dir;
    QSet<QString> links{"eth0", "ppp0"};
    QString resolvConf = dir.filePath("resolv.conf");
    QString stateFile = dir.filePath("state/interface-dns.json");

    // resolvConf is passed as it stands when make() runs, while the predicate captures this and
    // sees later edits to links.
    ResolvConfInterfaceDns make() {
        return ResolvConfInterfaceDns(resolvConf, stateFile,
                                      [this](const QString& name) { return links.contains(name); });
    }

    void SetUp() override { write(resolvConf, kOriginal); }

    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Returns 0 when stat fails. A write replaces the file, so an unchanged inode shows that
    // nothing was written.
    static ino_t inode(const QString& path) {
        struct stat st {};
        return stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
    }
    // A missing file reads as <missing>, so a failed comparison shows a visible value instead of
    // an empty one.
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

TEST_F(ResolvConf, TheMachinesServersAreEveryInterfacesDhcpList) {
    ResolvConfInterfaceDns dns = make();
    // With nothing switched, the chosen server is empty and still counts as ok. dhcpNameServer
    // joins the file's nameserver lines with spaces, and reading writes no record.
    EXPECT_EQ(dns.nameServer("eth0").text, QString());
    EXPECT_TRUE(dns.nameServer("eth0").ok);
    EXPECT_EQ(dns.dhcpNameServer("eth0").text, QStringLiteral("192.168.5.53 192.168.5.54"));
    EXPECT_FALSE(QFile::exists(stateFile));
}

TEST_F(ResolvConf, SwitchAndRestore) {
    ResolvConfInterfaceDns dns = make();
    // Servers are given comma-separated. The file gets one nameserver line per address in place of
    // the old ones, and the comment, search and options lines stay where they were.
    ASSERT_TRUE(dns.setNameServer("eth0", "8.8.8.8,8.8.4.4"));
    ASSERT_TRUE(dns.setNameServer("ppp0", "8.8.8.8,8.8.4.4"));
    EXPECT_EQ(read(resolvConf), QByteArray("# from DHCP\n"
                                           "search lan\n"
                                           "nameserver 8.8.8.8\n"
                                           "nameserver 8.8.4.4\n"
                                           "options edns0\n"));
    EXPECT_EQ(dns.nameServer("eth0").text, QStringLiteral("8.8.8.8,8.8.4.4"));
    EXPECT_EQ(dns.dhcpNameServer("eth0").text, QStringLiteral("192.168.5.53 192.168.5.54"))
        << "the machine's list stays what it was before the switch";
    EXPECT_TRUE(QFile::exists(stateFile));

    // The link goes; restoring the local interface leaves nothing of ours.
    links.remove("ppp0");
    // Restoring eth0 while ppp0's link is gone also drops ppp0's entry, so nothing is left
    // switched: the file is the original again and the record is deleted.
    ASSERT_TRUE(dns.setNameServer("eth0", QString()));
    EXPECT_EQ(read(resolvConf), kOriginal);
    EXPECT_FALSE(QFile::exists(stateFile));
    EXPECT_EQ(dns.nameServer("ppp0").text, QString());
}

TEST_F(ResolvConf, RestoringWithNothingSetWritesNothing) {
    const ino_t before = inode(resolvConf); // a write replaces the file
    ResolvConfInterfaceDns dns = make();
    // Restoring what was never switched succeeds without writing the file, which the unchanged
    // inode shows.
    EXPECT_TRUE(dns.setNameServer("eth0", QString()));
    EXPECT_EQ(inode(resolvConf), before);
    EXPECT_EQ(read(resolvConf), kOriginal);
    EXPECT_FALSE(QFile::exists(stateFile));
}

TEST_F(ResolvConf, OnlyAddressesReachTheFile) {
    ResolvConfInterfaceDns dns = make();
    ASSERT_TRUE(dns.setNameServer("eth0", "9.9.9.9\noptions ndots:15 attempts:5,1.1.1.1"));
    EXPECT_EQ(read(resolvConf), QByteArray("# from DHCP\n"
                                           "search lan\n"
                                           "nameserver 9.9.9.9\n"
                                           "nameserver 1.1.1.1\n"
                                           "options edns0\n"));
}

TEST_F(ResolvConf, AFileWithoutServersGetsThemAtTheEnd) {
    write(resolvConf, "search lan\n");
    ResolvConfInterfaceDns dns = make();
    EXPECT_EQ(dns.dhcpNameServer("eth0").text, QString());
    ASSERT_TRUE(dns.setNameServer("eth0", "8.8.8.8"));
    // With no nameserver lines to replace, the new one is appended at the end, and restoring
    // removes it again.
    EXPECT_EQ(read(resolvConf), QByteArray("search lan\nnameserver 8.8.8.8\n"));
    ASSERT_TRUE(dns.setNameServer("eth0", QString()));
    EXPECT_EQ(read(resolvConf), QByteArray("search lan\n"));
}

TEST_F(ResolvConf, AFileThatIsNotUtf8GoesBackByteForByte) {
    // A Latin-1 comment, as a hand-edited file may hold.
    const QByteArray original = "# r\xe9seau du bureau\nnameserver 10.0.0.1\n";
    write(resolvConf, original);
    ResolvConfInterfaceDns dns = make();
    // The Latin-1 byte 0xE9 must come through the switch unchanged.
    ASSERT_TRUE(dns.setNameServer("ppp0", "8.8.8.8"));
    EXPECT_EQ(read(resolvConf), QByteArray("# r\xe9seau du bureau\nnameserver 8.8.8.8\n"));
    // A later run finds the original in the record, as after a crash.
    ResolvConfInterfaceDns next = make();
    ASSERT_TRUE(next.recover());
    EXPECT_EQ(read(resolvConf), original);
    EXPECT_FALSE(QFile::exists(stateFile));
}

TEST_F(ResolvConf, ARecordWithTheTextAloneIsStillRead) {
    write(resolvConf, "nameserver 8.8.8.8\n");
    QDir().mkpath(QFileInfo(stateFile).absolutePath());
    // A hand-written record that holds only the original text and the interfaces list is accepted
    // by both nameServer and recover.
    write(stateFile, R"({"original": "search lan\nnameserver 10.0.0.1\n",
                         "interfaces": [{"adapter": "ppp0", "NameServer": "8.8.8.8"}]})");
    ResolvConfInterfaceDns dns = make();
    EXPECT_EQ(dns.nameServer("ppp0").text, QStringLiteral("8.8.8.8"));
    ASSERT_TRUE(dns.recover());
    EXPECT_EQ(read(resolvConf), QByteArray("search lan\nnameserver 10.0.0.1\n"));
}

TEST_F(ResolvConf, ALinkedFileIsWrittenWhereItPoints) {
    const QString target = dir.filePath("managed/resolv.conf");
    QDir().mkpath(dir.filePath("managed"));
    write(target, kOriginal);
    QFile::remove(resolvConf);
    ASSERT_TRUE(QFile::link(target, resolvConf));
    ResolvConfInterfaceDns dns = make();
    ASSERT_TRUE(dns.setNameServer("eth0", "8.8.8.8"));
    // The link itself stays a symlink, and the target file receives the servers and later the
    // original text.
    EXPECT_TRUE(QFileInfo(resolvConf).isSymLink());
    EXPECT_TRUE(read(target).contains("nameserver 8.8.8.8\n"));
    ASSERT_TRUE(dns.setNameServer("eth0", QString()));
    EXPECT_EQ(read(target), kOriginal);
}

TEST_F(ResolvConf, RecoverAfterACrashPutsTheMachinesOwnFileBack) {
    {
        ResolvConfInterfaceDns dns = make();
        ASSERT_TRUE(dns.setNameServer("ppp0", "8.8.8.8"));
    }
    links.remove("ppp0");
    ResolvConfInterfaceDns dns = make();
    // The new object reports ppp0's server from the record even though the link is gone.
    EXPECT_EQ(dns.nameServer("ppp0").text, QStringLiteral("8.8.8.8"));
    EXPECT_TRUE(dns.recover());
    EXPECT_EQ(read(resolvConf), kOriginal);
    EXPECT_FALSE(QFile::exists(stateFile));

    // Servers left on a link that still exists are stale too: the next run
    // must read the machine's own servers, not the chosen ones.
    ASSERT_TRUE(dns.setNameServer("eth0", "8.8.8.8"));
    ResolvConfInterfaceDns next = make();
    EXPECT_TRUE(next.recover());
    EXPECT_EQ(read(resolvConf), kOriginal);
    EXPECT_FALSE(QFile::exists(stateFile));
    EXPECT_FALSE(next.dhcpNameServer("eth0").text.contains("8.8.8.8"));
}

TEST_F(ResolvConf, AnUnreadableResolvConfIsAFailure) {
    QFile::remove(resolvConf);
    ResolvConfInterfaceDns dns = make();
    EXPECT_FALSE(dns.dhcpNameServer("eth0").ok);
    // With no file to read, the switch fails before any record is written.
    EXPECT_FALSE(dns.setNameServer("eth0", "8.8.8.8"));
    EXPECT_FALSE(QFile::exists(stateFile));
}

TEST_F(ResolvConf, ARecoveryThatCannotWriteTheFileKeepsTheRecord) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("etc"));
    // make() passes the current resolvConf, so objects made from here on use the file inside etc.
    resolvConf = dir.filePath("etc/resolv.conf");
    write(resolvConf, kOriginal);
    ASSERT_TRUE(make().setNameServer("ppp0", "8.8.8.8"));
    ASSERT_TRUE(QDir(dir.path()).rename("etc", "etc.away")); // the file's place is gone

    // With etc renamed away there is nowhere to write the file. recover fails and keeps the
    // record, so a later run can still restore.
    EXPECT_FALSE(make().recover());
    EXPECT_TRUE(QFile::exists(stateFile)) << "the original is still known";

    ASSERT_TRUE(QDir(dir.path()).rename("etc.away", "etc"));
    EXPECT_TRUE(make().recover());
    EXPECT_EQ(read(resolvConf), kOriginal);
    EXPECT_FALSE(QFile::exists(stateFile));
    // With no record left, recover has nothing to undo and reports success.
    EXPECT_TRUE(make().recover()) << "nothing recorded, nothing to undo";
}

// A resolv.conf mounted over its place (as containers and sandboxed services
// have it) cannot be replaced by a rename; it is rewritten where it is.
TEST(ResolvConfMounted, IsRewrittenInPlace) {
    QV_SKIP_WITHOUT_NAMESPACES();
    qv::test::runInNetNamespace([] {
        const QString scratch = qv::test::namespaceScratchDir();
        const QString resolvConf = scratch + "/resolv.conf";
        {
            // Creates an empty file for overlayFile to cover with the original text.
            QFile file(resolvConf);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(qv::test::overlayFile(resolvConf, kOriginal));
        ResolvConfInterfaceDns dns(resolvConf, scratch + "/state/interface-dns.json",
                                   [](const QString&) { return true; });
        ASSERT_TRUE(dns.setNameServer("ppp0", "8.8.8.8"));
        const auto read = [&resolvConf] {
            QFile file(resolvConf);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
        };
        EXPECT_TRUE(read().contains("nameserver 8.8.8.8\n"));
        // Restoring rewrites the mounted file where it is, with the original bytes.
        ASSERT_TRUE(dns.setNameServer("ppp0", QString()));
        EXPECT_EQ(read(), kOriginal);
    });
}

} // namespace
