/*
 * Writes resolver files into a temporary directory and checks which ones resolvConfUsesResolved
 * accepts: true is expected only for a link to resolved's stub file or a file whose sole
 * nameserver is the stub address, and false for a missing file.
 */
#include "routing/interfacednsfactory.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

TEST(InterfaceDnsChoice, ResolvedOnlyWhereTheResolverFileSendsLookupsThere) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        const char* contents; // null: a link into resolved's files
        bool resolved;
    } const cases[] = {
        {"link to resolved's stub file", nullptr, true},
        {"stub only", "# managed\nnameserver 127.0.0.53\noptions edns0\n", true},
        {"the machine's own servers", "nameserver 192.168.1.1\nnameserver 8.8.8.8\n", false},
        {"stub beside another server", "nameserver 127.0.0.53\nnameserver 192.168.1.1\n", false},
        {"no servers at all", "search example.net\n", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own file, resolv0.conf, resolv1.conf and so on, so no case reads
        // another's contents.
        const QString path = dir.filePath(QString("resolv%1.conf").arg(n++));
        if (c.contents) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.contents);
        } else {
            ASSERT_TRUE(QFile::link("/run/systemd/resolve/stub-resolv.conf", path));
        }
        EXPECT_EQ(resolvConfUsesResolved(path), c.resolved) << c.name;
    }
    EXPECT_FALSE(resolvConfUsesResolved(dir.filePath("missing.conf")));
}
