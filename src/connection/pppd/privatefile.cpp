/*
 * Writes, reads and creates owner-only files and directories. write() fills a temporary file named
 * after the target plus ".tmp." and the process id, syncs it, then renames it over the target, so
 * a failure leaves any old file in place.
 */
#include "connection/pppd/privatefile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Loops because write() may take only part of the data; EINTR retries, any other failure or a zero
// count gives false.
bool writeAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

bool PrivateFile::write(const QString& path, const QByteArray& contents) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp." + QByteArray::number(qint64(::getpid()));
    ::unlink(temp.constData());
    // O_EXCL with O_NOFOLLOW refuses a symbolic link or a file already at the temporary path; the
    // unlink before clears one this process id left earlier.
    const int fd =
        ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // The umask may only take bits away; make sure nothing else was granted.
    const bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, contents) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

// mkpath also succeeds on a directory already there, so chmod tightens an existing one to 0700 as
// well.
bool PrivateFile::makeDirectory(const QString& path) {
    if (!QDir().mkpath(path))
        return false;
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

std::optional<QByteArray> PrivateFile::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace qv
