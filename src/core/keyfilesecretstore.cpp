/*
 * Keeps each secret in two files under one directory: random pad bytes, and the secret's UTF-8
 * bytes XORed with that pad. write checks the key, creates and restricts the directory, draws a
 * fresh pad and writes both files through QSaveFile. read XORs the two files back into text, and
 * remove deletes both.
 */
#include "core/keyfilesecretstore.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

namespace qv {

namespace {

bool writePrivate(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Permissions are set before any byte is written; QSaveFile writes to a temporary file and
    // only commit() replaces the target.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(bytes) == bytes.size() && file.commit();
}

std::optional<QByteArray> readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Keys are 1 to 64 ASCII letters, digits or hyphens, so a key can never put a path separator or a
// dot into the file names that path() builds.
bool validKey(const QString& key) {
    if (key.isEmpty() || key.size() > 64)
        return false;
    for (const QChar c : key) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-')
            return false;
    }
    return true;
}

} // namespace

KeyFileSecretStore::KeyFileSecretStore(QString directory) : directory_(std::move(directory)) {}

QString KeyFileSecretStore::standardDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/qorvane");
}

QString KeyFileSecretStore::path(const QString& key, const char* suffix) const {
    return directory_ + u'/' + key + QLatin1String(suffix);
}

bool KeyFileSecretStore::write(const QString& key, const QString& secret) {
    if (!validKey(key) || !QDir().mkpath(directory_))
        return false;
    // Owner-only access (0700) is reapplied on every write, even when the directory already
    // existed.
    if (!QFile::setPermissions(directory_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner))
        return false;
    const QByteArray clear = secret.toUtf8();
    QByteArray pad(clear.size(), Qt::Uninitialized);
    // fillRange fills whole 32-bit words: for a 10-byte secret it fills bytes 0 to 7, and the loop
    // below draws bytes 8 and 9 one at a time.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(pad.data()), pad.size() / 4);
    for (qsizetype i = pad.size() / 4 * 4; i < pad.size(); ++i)
        pad[i] = char(QRandomGenerator::system()->bounded(256));
    QByteArray sealed = clear;
    for (qsizetype i = 0; i < sealed.size(); ++i)
        sealed[i] = char(sealed[i] ^ pad[i]);
    // The pad is written first, and a failed pad write stops before the sealed file is touched.
    return writePrivate(path(key, ".pad"), pad) && writePrivate(path(key, ".sealed"), sealed);
}

std::optional<QString> KeyFileSecretStore::read(const QString& key) {
    if (!validKey(key))
        return std::nullopt;
    const auto pad = readAll(path(key, ".pad"));
    auto sealed = readAll(path(key, ".sealed"));
    // A missing file, or two files of different length, gives nullopt rather than partly decoded
    // text.
    if (!pad || !sealed || pad->size() != sealed->size())
        return std::nullopt;
    for (qsizetype i = 0; i < sealed->size(); ++i)
        (*sealed)[i] = char((*sealed)[i] ^ (*pad)[i]);
    return QString::fromUtf8(*sealed);
}

bool KeyFileSecretStore::remove(const QString& key) {
    if (!validKey(key))
        return false;
    // Both removals are attempted even when the first fails; the result is true only when both
    // files were removed.
    const bool pad = QFile::remove(path(key, ".pad"));
    const bool sealed = QFile::remove(path(key, ".sealed"));
    return pad && sealed;
}

} // namespace qv
