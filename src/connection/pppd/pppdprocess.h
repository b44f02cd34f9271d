#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace qv {

// One child program (pppd, or the xl2tpd that starts pppd) run without a
// shell in its own process group, its output appended to a log file.
// Nothing here blocks except waitForExit, whose bound the caller gives.
class PppdProcess {
public:
    PppdProcess() = default;
    // A child still running is asked to end (SIGTERM) and given a moment;
    // it is not killed: pppd puts back the routes it changed as it ends.
    ~PppdProcess();
    PppdProcess(const PppdProcess&) = delete;
    PppdProcess& operator=(const PppdProcess&) = delete;

    [[nodiscard]] bool start(const QString& program, const QStringList& arguments,
                             const QString& logPath);
    pid_t pid() const { return pid_; }
    // Reaps the child when it has ended, and sends SIGTERM to what it left
    // in its group; true while it runs.
    bool running();
    // Valid once running() said false after a start.
    bool signalled() const { return signalled_; }
    int exitCode() const { return exitCode_; }

    // Sends sig to the child only (pppd passes a hang-up on to its pty
    // program itself).
    void signal(int sig);
    // Polls every 50 ms until the child ended or waitMs passed.
    bool waitForExit(int waitMs);
    // SIGTERM and the bounded wait; true once the child has ended. A child
    // still ending is left to finish (see kill()).
    bool stop(int waitMs);
    // SIGKILL to the child and, with wholeGroup, to what it left in its
    // group: for a child that would not end.
    void kill(bool wholeGroup = true);

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    bool signalled_ = false;
    int exitCode_ = 0;
};

} // namespace qv
