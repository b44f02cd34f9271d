// The resolv.conf back end over files of any content: the machine's
// resolv.conf and our own state file, then a server list from the input set
// on a link and taken back. Only addresses ever enter the resolver's file,
// every other line there is one the machine already had, and taking the
// last list back puts the machine's file back byte for byte.

#include "fuzzsupport.h"
#include "routing/iphelperlines.h"
#include "routing/resolvconfinterfacedns.h"

#include <QDir>
#include <QFile>
#include <QSet>

using namespace qv;

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QV_FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QDir dir(fuzz::scratchDirectory());
    const QString resolvConf = dir.filePath(QStringLiteral("resolv.conf"));
    const QString state = dir.filePath(QStringLiteral("state/interface-dns.json"));
    QFile::remove(state);

    FuzzedDataProvider input(data, size);
    const QString value = fuzz::nextPart(input, 256);
    const QByteArray stateFile = QByteArray::fromStdString(input.ConsumeRandomLengthString(4096));
    const bool withState = input.ConsumeBool();
    const QByteArray machine = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());

    for (const QString& server : ResolvConfInterfaceDns::nameservers(QString::fromUtf8(machine)))
        QV_FUZZ_CHECK(!server.isEmpty() && !server.contains(u' ') && !server.contains(u'\n'));

    put(resolvConf, machine);
    if (withState) {
        QDir().mkpath(QFileInfo(state).absolutePath());
        put(state, stateFile);
        // A state file of an earlier run: recovering from it must leave no
        // list of ours behind, whatever the file held.
        ResolvConfInterfaceDns dns(resolvConf, state, [](const QString&) { return true; });
        (void)dns.nameServer(QStringLiteral("ppp0"));
        (void)dns.dhcpNameServer(QStringLiteral("ppp0"));
        if (dns.recover())
            QV_FUZZ_CHECK(!QFile::exists(state));
        QFile::remove(state);
        put(resolvConf, machine);
    }

    ResolvConfInterfaceDns dns(resolvConf, state, [](const QString&) { return true; });
    const QString before = QString::fromUtf8(machine);
    if (!dns.setNameServer(QStringLiteral("ppp0"), value))
        return 0;
    const QString during = QString::fromUtf8(contents(resolvConf));
    QSet<QString> own;
    for (const QString& line : before.split(u'\n'))
        own.insert(line);
    const QStringList servers = hostAddresses(value);
    for (const QString& line : during.split(u'\n')) {
        // The file ends with a line end whether the machine's did or not.
        if (own.contains(line) || line.isEmpty())
            continue;
        QV_FUZZ_CHECK(line.startsWith(QLatin1String("nameserver ")));
        QV_FUZZ_CHECK(servers.contains(line.mid(11)));
    }
    QV_FUZZ_CHECK(dns.nameServer(QStringLiteral("ppp0")).text == value);

    QV_FUZZ_CHECK(dns.setNameServer(QStringLiteral("ppp0"), QString()));
    QV_FUZZ_CHECK(contents(resolvConf) == machine || value.isEmpty());
    QV_FUZZ_CHECK(!QFile::exists(state));
    return 0;
}
