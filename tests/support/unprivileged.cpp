/*
 * Helpers for tests that need unprivileged behaviour: one writes the kernel's ping group range,
 * the other runs a function in a forked child that has dropped to nobody and reports how that
 * child exited.
 */
#include "support/unprivileged.h"

#include <QFile>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

bool setPingGroupRange(const char* range) {
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    // Succeeds only if the whole string was written.
    return file.open(QIODevice::WriteOnly) && file.write(range) == qint64(qstrlen(range));
}

int exitStatusAsNobody(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // Groups are dropped before the user id, since after setresuid the process may no longer
        // change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(3);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace qv::test
