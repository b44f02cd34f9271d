#pragma once

// Shared bits of the fuzz harnesses: the input as text, and a check that
// stops the run with a readable reason when an invariant does not hold.

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

namespace qv::fuzz {

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QString textOf(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QString textOf(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Inputs of several parts: each but the last ends at a backslash followed by
// anything but a second backslash ("\\" stands for one backslash), as
// libFuzzer's FuzzedDataProvider reads strings; the last part is the rest.
inline QString nextPart(FuzzedDataProvider& input, size_t maxBytes = 1 << 16) {
    return textOf(input.ConsumeRandomLengthString(maxBytes));
}

inline QString lastPart(FuzzedDataProvider& input) {
    return textOf(input.ConsumeRemainingBytesAsString());
}

// A directory for the files a harness writes on every input, in memory
// where the machine has /dev/shm: on a disk the writes and syncs of the
// settings library cost more than the code under test.
inline QString scratchDirectory() {
    static QTemporaryDir dir = [] {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        return shm.isDir() && shm.isWritable()
                   ? QTemporaryDir(QStringLiteral("/dev/shm/qv-fuzz-XXXXXX"))
                   : QTemporaryDir();
    }();
    return dir.path();
}

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz invariant broken at %s:%d: %s\n", file, line, what);
    std::fflush(stderr);
    __builtin_trap();
}

} // namespace qv::fuzz

#define QV_FUZZ_CHECK(condition)                                                                   \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::qv::fuzz::fail(#condition, __FILE__, __LINE__);                                      \
    } while (0)
