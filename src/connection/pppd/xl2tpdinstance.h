#pragma once

#include "connection/pppd/exitstatus.h"
#include "connection/pppd/pppdprocess.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace qv {

// A private xl2tpd for one L2TP dial: its configuration, control pipe, pid
// file and log in a directory of its own (mode 0700). It binds a free UDP
// port ("port = 0") so it never clashes with another instance or a local
// server on 1701, and its only LAC, "qv", names the entry's options file.
class Xl2tpdInstance {
public:
    Xl2tpdInstance() = default;
    ~Xl2tpdInstance();
    Xl2tpdInstance(const Xl2tpdInstance&) = delete;
    Xl2tpdInstance& operator=(const Xl2tpdInstance&) = delete;

    static QString directory(const QString& runDir, const QString& entryName);
    // Empty server: the global section only (a start-up check). server and
    // optionsFile must already be validated (see OptionsFile).
    static QByteArray configText(const QString& server, const QString& optionsFile);
    static QByteArray dialCommand();
    static QByteArray hangUpCommand();

    // What xl2tpd's log says of the pppd it started: the last "pppd exited
    // for call N with code C" (or "terminated ... by signal S"); none while
    // no pppd ended.
    static std::optional<ExitStatus::Outcome> pppdEndInLog(const QByteArray& log);
    // xl2tpd has started pppd for the call.
    static bool pppdStartedInLog(const QByteArray& log);
    // The tunnel or its call was given up (no answer, closed by the server).
    static bool tunnelFailedInLog(const QByteArray& log);

    // Writes the configuration into dir (made afresh) and starts
    // "xl2tpd -D -c CONF -C CTRL -p PID" without waiting for it. Its output
    // goes to logPath, which may lie outside dir so that it outlives the
    // instance.
    [[nodiscard]] bool start(const QString& program, const QString& dir, const QString& server,
                             const QString& optionsFile, const QString& logPath);
    // xl2tpd has made its control pipe.
    bool ready() const;
    // Writes one command to the control pipe without blocking; false while
    // no xl2tpd reads it.
    [[nodiscard]] bool send(const QByteArray& command) const;
    // SIGTERM, bounded wait, SIGKILL; then removes the directory.
    void stop(int waitMs);

    PppdProcess& process() { return process_; }
    QString directory() const { return dir_; }
    QString configPath() const;
    QString controlPath() const;
    QString pidPath() const;
    QString logPath() const;
    QByteArray log() const;

private:
    PppdProcess process_;
    QString dir_;
    QString log_;
};

} // namespace qv
