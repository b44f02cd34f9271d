/*
 * Runs one private xl2tpd for a dial and reads what its log says. start wipes and remakes the
 * directory, writes the configuration and launches the process without waiting. ready then watches
 * for the control FIFO, send writes the dial and hang-up commands into it, and the static helpers
 * scan the log for pppd's start, pppd's end and a failed tunnel. stop, or the destructor while the
 * process still runs, ends xl2tpd and deletes the directory. Every path getter is built from dir_,
 * which only start sets.
 */
#include "connection/pppd/xl2tpdinstance.h"

#include "connection/pppd/privatefile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

// An instance whose process has already ended is not stopped here, so its directory stays in
// place.
Xl2tpdInstance::~Xl2tpdInstance() {
    if (process_.running())
        stop(1000);
}

QString Xl2tpdInstance::directory(const QString& runDir, const QString& entryName) {
    return runDir + QStringLiteral("/l2tp-") + entryName;
}

QByteArray Xl2tpdInstance::configText(const QString& server, const QString& optionsFile) {
    QByteArray text = "[global]\n"
                      "force userspace = yes\n"
                      "port = 0\n";
    if (server.isEmpty())
        return text;
    text += "\n[lac qv]\n"
            "lns = " +
            server.toLatin1() +
            "\n"
            "pppoptfile = " +
            QFile::encodeName(optionsFile) +
            "\n"
            "autodial = no\n"
            "redial = no\n"
            "length bit = yes\n";
    return text;
}

// Both commands name the LAC "qv" that configText writes, and the trailing newline ends the
// command on the pipe.
QByteArray Xl2tpdInstance::dialCommand() {
    return "c qv\n";
}

QByteArray Xl2tpdInstance::hangUpCommand() {
    return "d qv\n";
}

// globalMatch walks every match and keeps only the last, so a log with two calls reports the later
// one. For example, "terminated for call 7 by signal 15" gives signalled with code 15, and "exited
// for call 7 with code 0" gives code 0.
std::optional<ExitStatus::Outcome> Xl2tpdInstance::pppdEndInLog(const QByteArray& log) {
    static const QRegularExpression end(QStringLiteral(
        "pppd (exited|terminated) for call \\d+ (?:with code (\\d+)|by signal (\\d+)|for unknown "
        "reason)"));
    std::optional<ExitStatus::Outcome> outcome;
    auto it = end.globalMatch(QString::fromLatin1(log));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        ExitStatus::Outcome o;
        if (m.capturedLength(2) > 0) {
            o.code = m.captured(2).toInt();
        } else if (m.capturedLength(3) > 0) {
            o.signalled = true;
            o.code = m.captured(3).toInt();
        } else {
            // No status to read: the line went away under it.
            o.code = 16;
        }
        outcome = o;
    }
    return outcome;
}

// A plain byte search over the whole log text given.
bool Xl2tpdInstance::pppdStartedInLog(const QByteArray& log) {
    return log.contains("start_pppd: I'm running");
}

// Either phrase anywhere in the log counts, and "Connection closed to" matches with or without a
// number.
bool Xl2tpdInstance::tunnelFailedInLog(const QByteArray& log) {
    static const QRegularExpression given(
        QStringLiteral("[Mm]aximum retries exceeded|Connection (\\d+ )?closed to"));
    return given.match(QString::fromLatin1(log)).hasMatch();
}

QString Xl2tpdInstance::configPath() const {
    return dir_ + QStringLiteral("/xl2tpd.conf");
}

QString Xl2tpdInstance::controlPath() const {
    return dir_ + QStringLiteral("/l2tp-control");
}

QString Xl2tpdInstance::pidPath() const {
    return dir_ + QStringLiteral("/xl2tpd.pid");
}

QString Xl2tpdInstance::logPath() const {
    return log_;
}

// dir_ and log_ are set before anything can fail, so a later stop still knows which directory to
// remove.
bool Xl2tpdInstance::start(const QString& program, const QString& dir, const QString& server,
                           const QString& optionsFile, const QString& logPath) {
    dir_ = dir;
    log_ = logPath;
    // A pipe or pid file left from an earlier instance would read as ready.
    QDir(dir).removeRecursively();
    if (!PrivateFile::makeDirectory(dir) ||
        !PrivateFile::write(configPath(), configText(server, optionsFile)))
        return false;
    return process_.start(program,
                          {QStringLiteral("-D"), QStringLiteral("-c"), configPath(),
                           QStringLiteral("-C"), controlPath(), QStringLiteral("-p"), pidPath()},
                          log_);
}

// Only a FIFO counts; a plain file left at that path does not read as ready.
bool Xl2tpdInstance::ready() const {
    struct stat info {};
    return ::stat(QFile::encodeName(controlPath()).constData(), &info) == 0 &&
           S_ISFIFO(info.st_mode);
}

// With O_NONBLOCK, opening a FIFO for writing fails at once when no process has it open for
// reading, instead of blocking. A write cut by a signal is retried, and a short write returns
// false.
bool Xl2tpdInstance::send(const QByteArray& command) const {
    const int fd =
        ::open(QFile::encodeName(controlPath()).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n;
    do {
        n = ::write(fd, command.constData(), std::size_t(command.size()));
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == command.size();
}

// The directory is only removed once start has set dir_.
void Xl2tpdInstance::stop(int waitMs) {
    // xl2tpd itself keeps no routes: one that will not end is killed, but
    // not the pppd it started, which ends by itself once its line is gone
    // and puts back the routes it changed as it goes.
    if (!process_.stop(waitMs))
        process_.kill(false);
    if (!dir_.isEmpty())
        QDir(dir_).removeRecursively();
}

// A missing or unreadable log reads as empty.
QByteArray Xl2tpdInstance::log() const {
    return PrivateFile::read(logPath()).value_or(QByteArray());
}

} // namespace qv
