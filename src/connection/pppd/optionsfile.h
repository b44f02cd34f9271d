#pragma once

#include "connection/dialentry.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace qv {

// A phonebook entry as a pppd options file "<peers>/qv-<entry>" (mode 0600)
// with its server address in "qv-<entry>.phone" beside it. Every value that
// comes from a person or a server is one double-quoted pppd word, so it can
// never add an option or end its own quote; what cannot be carried that way
// is refused.
class OptionsFile {
public:
    enum class Error {
        None,
        InvalidName,
        InvalidServer,
        InvalidCredential,
        InvalidProgramPath,
        WriteFailed,
    };

    struct Rendered {
        Error error = Error::None;
        QByteArray text;
    };

    // 1..64 of [A-Za-z0-9_-]: the name becomes part of file and link names.
    static bool isValidEntryName(const QString& name);
    // A dotted IPv4 address or a host name of [A-Za-z0-9.-]; the address is
    // also a word of the shell command pppd runs for the tunnel.
    static bool isValidServerAddress(const QString& address);
    // An absolute path of [A-Za-z0-9_./+-] only, safe in a shell command and
    // in xl2tpd's configuration.
    static bool isSafePath(const QString& path);
    // value as one double-quoted pppd word; none when it holds a NUL or a
    // newline or is longer than maxBytes in UTF-8.
    static std::optional<QByteArray> quoteWord(const QString& value, int maxBytes = 1023);

    static QString linkName(const QString& entryName);
    static QString path(const QString& peersDir, const QString& entryName);
    static QString phoneNumberPath(const QString& peersDir, const QString& entryName);

    // The options file's text; pptpProgram only matters for PPTP entries.
    static Rendered render(const QString& entryName, const DialEntry& entry,
                           const QString& pptpProgram);
    [[nodiscard]] static Error write(const QString& peersDir, const QString& entryName,
                                     const DialEntry& entry, const QString& pptpProgram);
    static std::optional<QString> readPhoneNumber(const QString& peersDir,
                                                  const QString& entryName);
    static bool exists(const QString& peersDir, const QString& entryName);
    // Removes both files; false when the options file was not there.
    static bool remove(const QString& peersDir, const QString& entryName);
};

} // namespace qv
