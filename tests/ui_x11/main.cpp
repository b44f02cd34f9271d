#include "xserver.h"

#include <QApplication>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString skipReason;

// A private Xvfb for this process. With -displayfd the server picks a free
// display number itself and writes it once it accepts connections, so we
// wait on that pipe (with a bound) instead of guessing or sleeping.
class PrivateXvfb {
public:
    bool start() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            skipReason = QStringLiteral("no pipe for Xvfb: %1").arg(errno);
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(fds[1], 3);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                   "640x480x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            skipReason = QStringLiteral("cannot start Xvfb");
            return false;
        }
        QByteArray number;
        pollfd p{fds[0], POLLIN, 0};
        while (!number.endsWith('\n') && poll(&p, 1, 15000) > 0) {
            char buffer[16];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, n);
        }
        close(fds[0]);
        bool ok = false;
        const int display = number.trimmed().toInt(&ok);
        if (!ok || !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display))) {
            skipReason = QStringLiteral("Xvfb did not come up (is the xvfb package installed?)");
            stop();
            return false;
        }
        qputenv("DISPLAY", ":" + QByteArray::number(display));
        return true;
    }

    void stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    ~PrivateXvfb() { stop(); }

private:
    pid_t pid_ = -1;
};

} // namespace

const QString& qv::test::xserverSkipReason() {
    return skipReason;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    PrivateXvfb xvfb;
    if (!xvfb.start())
        return RUN_ALL_TESTS(); // every test skips with the reason

    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        // The application must let go of the display before the server ends.
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    xvfb.stop();
    return result;
}
