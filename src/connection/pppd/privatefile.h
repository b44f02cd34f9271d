#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace qv {

// Files that hold secrets or steer a root daemon: readable by the owner
// only, and replaced in one rename so a reader never sees half a file.
class PrivateFile {
public:
    [[nodiscard]] static bool write(const QString& path, const QByteArray& contents);
    // Creates the directory (and its parents) and makes it mode 0700.
    [[nodiscard]] static bool makeDirectory(const QString& path);
    // The whole file, or nothing when it cannot be read.
    static std::optional<QByteArray> read(const QString& path);
};

} // namespace qv
