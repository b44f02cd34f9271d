/*
 * Checks that PppdProcess starts a program in its own process group, sends its stdout and stderr
 * to a log only the owner can read, and reports its end as an exit status or a signal. Each test
 * calls start with a log path in a temporary directory, then ends the child with waitForExit, stop
 * or kill, and then reads running, signalled, exitCode and pid. The group tests follow a
 * background helper by the pid it echoed into the log, and poll until that helper has ended.
 */
#include "connection/pppd/linkinterface.h"
#include "connection/pppd/pppdprocess.h"

#include "support/qtprinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

namespace {

// Returns marker text when the file cannot be opened, so an absent log shows in a failure message
// as something other than empty content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// One expected ending: signalled says whether code is a signal number or an exit status.
struct EndCase {
    const char* name;
    const char* script;
    bool signalled;
    int code;
};

TEST(PppdProcessRun, EndsAreReadAsExitStatusOrSignal) {
    // "kill -9 $$" signals the shell itself, so the expected result is signalled with code 9;
    // "exit 19" gives not signalled with code 19.
    const EndCase cases[] = {
        {"exit status", "exit 19", false, 19},
        {"clean exit", "exit 0", false, 0},
        {"killed", "kill -9 $$", true, 9},
        {"SIGTERM reaches it with its default action", "kill -TERM $$", true, 15},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const EndCase& c : cases) {
        // A fresh process for each case, so no end state carries over from the case before.
        PppdProcess process;
        ASSERT_TRUE(process.start("/bin/sh", {"-c", c.script}, dir.path() + "/log")) << c.name;
        ASSERT_TRUE(process.waitForExit(10000)) << c.name;
        EXPECT_EQ(process.signalled(), c.signalled) << c.name;
        EXPECT_EQ(process.exitCode(), c.code) << c.name;
        EXPECT_FALSE(process.running()) << c.name;
    }
}

TEST(PppdProcessRun, OwnGroupPrivateLogAndNoInheritedDescriptors) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A descriptor of ours without close-on-exec must not reach the child.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // The descriptor must be 3 or above to tell it apart from stdin, stdout and stderr in the
    // child's descriptor list.
    ASSERT_GE(leaked, 3);
    const QString log = dir.path() + "/link.log";
    PppdProcess process;
    // The script writes the fifth field of its own /proc stat line, which is its process group,
    // then its open descriptors, then a line on stderr, all into the log.
    ASSERT_TRUE(
        process.start("/bin/sh",
                      {"-c", "cut -d' ' -f5 /proc/$$/stat; ls /proc/$$/fd | tr '\\n' ' '; echo; "
                             "echo to-stderr >&2"},
                      log));
    ASSERT_TRUE(process.waitForExit(10000));
    ::close(leaked);
    const QList<QByteArray> lines = readFile(log).split('\n');
    ASSERT_GE(lines.size(), 3);
    // A process group equal to the child's pid means the child leads a group of its own.
    EXPECT_EQ(lines[0], QByteArray::number(qint64(process.pid()))) << "its own process group";
    // Exactly three descriptors, so the descriptor opened above without close-on-exec did not
    // reach the child.
    EXPECT_EQ(lines[1].trimmed(), QByteArray("0 1 2")) << "stdin, the log twice";
    EXPECT_EQ(lines[2], QByteArray("to-stderr"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &info), 0);
    // No group or other permission bits may be set on the log.
    EXPECT_EQ(info.st_mode & 0077, 0u) << "the log is the owner's only";
}

TEST(PppdProcessRun, StopWaitsAndKillReachesTheWholeGroup) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PppdProcess process;
    // Ignores SIGTERM and has a helper in its group, as pppd has pptp.
    ASSERT_TRUE(process.start("/bin/sh", {"-c", "trap '' TERM; sleep 30 & echo $! ; wait"},
                              dir.path() + "/log"));
    QByteArray helper;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls the log every 20 ms for up to 10 s until the helper's pid has been written.
    while ((helper = readFile(dir.path() + "/log").trimmed()).isEmpty() &&
           std::chrono::steady_clock::now() < deadline)
        ::usleep(20000);
    ASSERT_FALSE(helper.isEmpty());
    // Stop only asks and waits: the child may still be ending.
    EXPECT_FALSE(process.stop(200));
    EXPECT_TRUE(process.running());
    // running is already false right after kill returns, and the end reads as signal 9.
    process.kill();
    EXPECT_FALSE(process.running());
    EXPECT_TRUE(process.signalled());
    EXPECT_EQ(process.exitCode(), 9);
    const pid_t helperPid = pid_t(helper.toLongLong());
    // The helper went too (a zombie until init reaps it counts as gone).
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ending the group and reaping its members is asynchronous, so this polls for up to 10 s.
    while (LinkInterface::alive(helperPid) && std::chrono::steady_clock::now() < gone)
        ::usleep(20000);
    EXPECT_FALSE(LinkInterface::alive(helperPid));
}

TEST(PppdProcessRun, HelpersLeftInTheGroupEndWithIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PppdProcess process;
    // Exits at once, leaving a helper behind in its group.
    ASSERT_TRUE(
        process.start("/bin/sh", {"-c", "sleep 30 & echo $!; exit 10"}, dir.path() + "/log"));
    ASSERT_TRUE(process.waitForExit(10000));
    EXPECT_EQ(process.exitCode(), 10);
    const pid_t helperPid = pid_t(readFile(dir.path() + "/log").trimmed().toLongLong());
    ASSERT_GT(helperPid, 0);
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The helper is expected to end after its group leader exits, without any stop or kill from
    // the test.
    while (LinkInterface::alive(helperPid) && std::chrono::steady_clock::now() < gone)
        ::usleep(20000);
    EXPECT_FALSE(LinkInterface::alive(helperPid));
}

TEST(PppdProcessRun, MissingProgramFailsTheStart) {
    QTemporaryDir dir;
    PppdProcess process;
    // A program that does not exist makes start return false, and no process is left running.
    EXPECT_FALSE(process.start(dir.path() + "/no-pppd", {}, dir.path() + "/log"));
    EXPECT_FALSE(process.running());
}

} // namespace
