#include "connection/pppd/pppdprocess.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace qv {

PppdProcess::~PppdProcess() {
    if (pid_ > 0 && !ended_)
        (void)stop(1000);
}

bool PppdProcess::start(const QString& program, const QStringList& arguments,
                        const QString& logPath) {
    if (pid_ > 0 && !ended_)
        return false;
    std::vector<std::string> words;
    words.push_back(QFile::encodeName(program).toStdString());
    for (const QString& a : arguments)
        words.push_back(a.toLocal8Bit().toStdString());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const QByteArray log = QFile::encodeName(logPath);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.constData(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // Nothing of ours (sockets, pipes, settings files) reaches a root daemon.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Its own group, so a terminal's signals do not reach it and a final
    // SIGKILL can take its helpers (pptp) along.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0)
        return false;
    pid_ = pid;
    ended_ = false;
    signalled_ = false;
    exitCode_ = 0;
    return true;
}

bool PppdProcess::running() {
    if (pid_ <= 0 || ended_)
        return false;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return true;
    ended_ = true;
    // Helpers it left in its group have no link to serve any more. (pppd
    // starts its pty program in a session of its own; that one ends when
    // it sees the pty close.)
    ::kill(-pid_, SIGTERM);
    if (r == pid_ && WIFSIGNALED(status)) {
        signalled_ = true;
        exitCode_ = WTERMSIG(status);
    } else if (r == pid_) {
        exitCode_ = WEXITSTATUS(status);
    } else {
        // Someone else reaped it; all we know is that it ended.
        exitCode_ = -1;
    }
    return false;
}

void PppdProcess::signal(int sig) {
    if (running())
        ::kill(pid_, sig);
}

bool PppdProcess::waitForExit(int waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool PppdProcess::stop(int waitMs) {
    if (!running())
        return true;
    ::kill(pid_, SIGTERM);
    return waitForExit(waitMs);
}

void PppdProcess::kill(bool wholeGroup) {
    if (!running())
        return;
    if (wholeGroup)
        ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    waitForExit(2000);
}

} // namespace qv
