/*
 * Runs a test body in a forked child that unshares its network and mount namespaces, makes its
 * mounts private and brings up loopback. The child sends every non-passing GoogleTest result back
 * through a pipe, and the parent re-reports each one at its original file and line. The helpers
 * are meant for use inside body: runProgram, ip and ipRoutes run commands, and overlayFile
 * bind-mounts over files using the scratch directory the parent sets before forking.
 */
#include "support/netnamespace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qv::test {

namespace {

// Set in the parent before fork, so the child reads its own copy. The parent clears it once the
// child has ended.
QString g_scratch;

bool writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

std::string readAll(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buffer, std::size_t(n));
    }
    return out;
}

// Records travel as type, file, line and message separated by \x1f, each
// record closed by \x1e.
constexpr char kField = '\x1f';
constexpr char kRecord = '\x1e';

// firstPart skips results that were already recorded before the fork and are inherited by the
// child. Example: with 2 earlier parts, only parts from index 2 on are sent.
void sendResults(int fd, int firstPart) {
    const ::testing::TestResult* result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    std::string out;
    for (int i = firstPart; i < result->total_part_count(); ++i) {
        const ::testing::TestPartResult& part = result->GetTestPartResult(i);
        if (part.passed())
            continue;
        out += part.skipped() ? 'S' : 'F';
        out += kField;
        out += part.file_name() != nullptr ? part.file_name() : "";
        out += kField;
        out += std::to_string(part.line_number());
        out += kField;
        out += part.message();
        out += kRecord;
    }
    writeAll(fd, out);
}

// Mounts are made private recursively so that overlayFile's bind mounts cannot spread back into
// the parent's namespace. On any failure the body is not run at all.
void setUpChild() {
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        ADD_FAILURE() << "unshare(CLONE_NEWNET|CLONE_NEWNS): " << std::strerror(errno);
        return;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        ADD_FAILURE() << "making / private: " << std::strerror(errno);
        return;
    }
    ip(QStringLiteral("link set lo up"));
}

} // namespace

// Checks only the effective user id; it does not probe the capabilities themselves.
QString namespaceUnavailableReason() {
    if (geteuid() != 0)
        return QStringLiteral("needs root to make a private network and mount namespace");
    return {};
}

QString namespaceScratchDir() {
    return g_scratch;
}

void runInNetNamespace(const std::function<void()>& body) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    g_scratch = scratch.path();

    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0) << std::strerror(errno);
    const int firstPart =
        ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);

    const pid_t child = fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        ::close(pipeFds[0]);
        // The parent reports what happens here; the child stays quiet.
        auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
        // With the printer removed, the child prints nothing of its own; the parent reports for
        // it.
        delete listeners.Release(listeners.default_result_printer());
        setUpChild();
        if (!::testing::Test::HasFailure())
            body();
        sendResults(pipeFds[1], firstPart);
        ::close(pipeFds[1]);
        std::fflush(nullptr);
        // _exit skips destructors, so the child leaves the parent's QTemporaryDir and GoogleTest
        // state alone.
        _exit(0);
    }

    ::close(pipeFds[1]);
    // EOF arrives only after every write end is closed, which is why the parent closes its own
    // copy first. O_CLOEXEC keeps programs started by runProgram from holding the pipe open.
    const std::string records = readAll(pipeFds[0]);
    ::close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    g_scratch.clear();

    bool skipped = false;
    std::string skipMessage;
    std::size_t start = 0;
    // A record with fewer than three separators is skipped, and a last record without its
    // terminator is dropped. When several are skipped, the last message wins.
    while (start < records.size()) {
        const std::size_t end = records.find(kRecord, start);
        if (end == std::string::npos)
            break;
        const std::string record = records.substr(start, end - start);
        start = end + 1;
        const std::size_t f1 = record.find(kField);
        const std::size_t f2 = record.find(kField, f1 + 1);
        const std::size_t f3 = record.find(kField, f2 + 1);
        if (f1 == std::string::npos || f2 == std::string::npos || f3 == std::string::npos)
            continue;
        const std::string file = record.substr(f1 + 1, f2 - f1 - 1);
        const int line = std::atoi(record.substr(f2 + 1, f3 - f2 - 1).c_str());
        const std::string message = record.substr(f3 + 1);
        if (record[0] == 'S') {
            skipped = true;
            skipMessage = message;
        } else {
            ADD_FAILURE_AT(file.c_str(), line) << "(in the namespace) " << message;
        }
    }
    // A child that dies by signal may have sent no records at all; this still makes the test fail.
    if (WIFSIGNALED(status))
        ADD_FAILURE() << "the namespace child died of signal " << WTERMSIG(status);
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "the namespace child exited with status " << WEXITSTATUS(status);
    // A skip counts only when nothing failed, in the child or here.
    if (skipped && !::testing::Test::HasFailure())
        GTEST_SKIP() << skipMessage;
}

QString runProgram(const QStringList& command, bool* ok) {
    if (ok != nullptr)
        *ok = false;
    if (command.isEmpty())
        return {};
    std::vector<std::string> args;
    for (const QString& a : command)
        args.push_back(a.toStdString());
    // argv points into args, which must outlive execvp.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // dup2 clears close-on-exec on the copy, so only standard output survives exec. A program
        // that cannot be started exits 127 and is reported as failed.
        dup2(out[1], STDOUT_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    ::close(out[1]);
    const std::string text = readAll(out[0]);
    ::close(out[0]);
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool success = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!success)
        ADD_FAILURE() << "`" << command.join(u' ').toStdString() << "` failed (status "
                      << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ")";
    if (ok != nullptr)
        *ok = success;
    return QString::fromStdString(text);
}

// Example: "link set lo up" runs ip link set lo up. Splitting at spaces means no argument can
// contain one.
bool ip(const QString& arguments) {
    bool ok = false;
    runProgram(QStringList{QStringLiteral("ip")} + arguments.split(u' ', Qt::SkipEmptyParts), &ok);
    return ok;
}

// The counter gives each overlay a new file name in the scratch directory. The bind mount affects
// only this mount namespace.
bool overlayFile(const QString& path, const QByteArray& contents) {
    static int counter = 0;
    const QString source = g_scratch + QStringLiteral("/overlay-%1").arg(++counter);
    FILE* file = std::fopen(source.toLocal8Bit().constData(), "wb");
    if (file == nullptr) {
        ADD_FAILURE() << "cannot write " << source.toStdString();
        return false;
    }
    std::fwrite(contents.constData(), 1, std::size_t(contents.size()), file);
    std::fclose(file);
    if (mount(source.toLocal8Bit().constData(), path.toLocal8Bit().constData(), nullptr, MS_BIND,
              nullptr) != 0) {
        ADD_FAILURE() << "bind mount over " << path.toStdString() << ": " << std::strerror(errno);
        return false;
    }
    return true;
}

// Example: selector {"default"} runs ip -4 route show default. simplified squeezes each line's
// runs of blanks into single spaces.
QStringList ipRoutes(const QStringList& selector) {
    QStringList lines;
    const QString shown = runProgram(QStringList{QStringLiteral("ip"), QStringLiteral("-4"),
                                                 QStringLiteral("route"), QStringLiteral("show")} +
                                     selector);
    for (const QString& line : shown.split(u'\n', Qt::SkipEmptyParts))
        lines << line.simplified();
    return lines;
}

} // namespace qv::test
