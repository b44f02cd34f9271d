/*
 * Runs the reference server script under python3 as a child process, waits for it to announce its
 * listeners, and reads back the JSON request log it writes into the object's temporary directory.
 * The constructor builds the command line, starts the process and scans its standard output for
 * listener addresses and the ready line. The destructor stops the process. requests() can be
 * called at any point in between, and each call reads the whole log again.
 */
#include "support/refserverprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

namespace qv::test {

RefServerProcess::RefServerProcess(QStringList listenerRoles, QStringList settings) {
    // QV_SOURCE_DIR overrides the build-time default directory in which the script is looked up.
    const QString source =
        qEnvironmentVariable("QV_SOURCE_DIR", QStringLiteral(QV_SOURCE_DIR_DEFAULT));
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        failure_ = QStringLiteral("python3 not found");
        return;
    }
    // The tests drive the server's control page and read what was sent.
    QStringList args{source + QStringLiteral("/tools/refserver/refserver.py"),
                     QStringLiteral("--test-aids"), QStringLiteral("--log-secrets"),
                     QStringLiteral("--log"), dir_.filePath(QStringLiteral("requests.log"))};
    // Port 0 lets the system pick a free port for each listener; the port it chose is learned from
    // the server's "listening on" lines.
    for (const QString& roles : listenerRoles)
        args << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:0=") + roles;
    for (const QString& s : settings)
        args << QStringLiteral("--set") << s;
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(python, args);
    if (!process_.waitForStarted(10000)) {
        failure_ = QStringLiteral("refserver did not start: ") + process_.errorString();
        return;
    }
    QByteArray output;
    QDeadlineTimer deadline(30000);
    // Reads until the ready line arrives, a wait for data fails or the 30-second deadline passes;
    // output is kept whole, so a marker split across two reads is still found.
    while (!deadline.hasExpired()) {
        if (!process_.waitForReadyRead(int(deadline.remainingTime())))
            break;
        output += process_.readAllStandardOutput();
        if (output.contains("refserver: ready"))
            break;
    }
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("refserver: listening on "))
            addresses_ << QString::fromLatin1(line.mid(24).split(' ').value(0));
    }
    // The start counts only if the ready line was seen and there is one address per requested
    // listener; otherwise the output and standard error become the failure text.
    started_ = output.contains("refserver: ready") && addresses_.size() == listenerRoles.size();
    if (!started_)
        failure_ = QString::fromLocal8Bit(output + process_.readAllStandardError());
}

RefServerProcess::~RefServerProcess() {
    if (process_.state() != QProcess::NotRunning) {
        // Asks the process to stop first, and kills it only if it has not finished within 10
        // seconds.
        process_.terminate();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(5000);
    }
}

QList<QJsonObject> RefServerProcess::requests() const {
    QList<QJsonObject> list;
    QFile log(dir_.filePath(QStringLiteral("requests.log")));
    // If the log cannot be opened, the list is empty.
    if (!log.open(QIODevice::ReadOnly))
        return list;
    // Each non-blank line is parsed as one JSON object; a line that does not parse as an object
    // still adds an entry, an empty object.
    for (const QByteArray& line : log.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            list << QJsonDocument::fromJson(line).object();
    return list;
}

} // namespace qv::test
