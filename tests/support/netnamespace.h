#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace qv::test {

// Tests that change routes, neighbours, links or /etc files run in a child
// process with its own network and mount namespace, so the machine's own
// tables and files are never touched. That needs root (CAP_SYS_ADMIN and
// CAP_NET_ADMIN).

// Why such namespaces cannot be made here; empty when they can.
QString namespaceUnavailableReason();

// Runs body in a forked child that has unshared its network and mount
// namespaces (mounts private, loopback up). GoogleTest assertions inside
// body are handed back and reported in the calling test with their file and
// line; a child that crashes or cannot set itself up fails the test.
void runInNetNamespace(const std::function<void()>& body);

// Inside body: a scratch directory of the calling test (removed after).
QString namespaceScratchDir();

// Inside body: runs a program (no shell), adding a failure when it does not
// exit 0. Its standard output is returned.
QString runProgram(const QStringList& command, bool* ok = nullptr);
// Inside body: "ip" with arguments split at blanks.
bool ip(const QString& arguments);
// Inside body: the IPv4 routes `ip -4 route show` lists (with selector
// words after it), one per line, blanks squeezed.
QStringList ipRoutes(const QStringList& selector = {});

// Inside body: makes path read contents for this namespace only (a bind
// mount of a scratch file over it).
bool overlayFile(const QString& path, const QByteArray& contents);

} // namespace qv::test

// Skips the current test, saying why, where namespaces cannot be made.
#define QV_SKIP_WITHOUT_NAMESPACES()                                                               \
    do {                                                                                           \
        const QString qvWhy = ::qv::test::namespaceUnavailableReason();                            \
        if (!qvWhy.isEmpty())                                                                      \
            GTEST_SKIP() << qvWhy.toStdString();                                                   \
    } while (0)
