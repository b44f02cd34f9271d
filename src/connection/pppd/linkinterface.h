#pragma once

#include <QString>
#include <optional>

#include <sys/types.h>

namespace qv {

// What the system shows of one pppd link: its pid file (pid, then the
// interface name once pppd has one) and that interface's address and byte
// counters. Read through getifaddrs, so it answers for the caller's own
// network namespace.
class LinkInterface {
public:
    struct PidFile {
        pid_t pid = 0;
        QString interfaceName;
    };
    struct Counters {
        quint32 sent = 0;
        quint32 received = 0;
    };

    static QString pidFilePath(const QString& pidDir, const QString& linkName);
    static std::optional<PidFile> readPidFile(const QString& path);
    static bool isValidInterfaceName(const QString& name);
    // The interface's IPv4 address while it is up; none otherwise.
    static std::optional<QString> ipv4Address(const QString& interfaceName);
    // The kernel's 32-bit byte counters; they wrap modulo 2^32.
    static std::optional<Counters> counters(const QString& interfaceName);
    // The words of /proc/PID/cmdline; empty when the process is gone.
    static QStringList commandLine(pid_t pid);
    static bool alive(pid_t pid);
};

} // namespace qv
