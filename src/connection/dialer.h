#pragma once

#include "connection/dialentry.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace qv {

// The remote access service: phonebook entries, asynchronous dials, the
// state of a link, its statistics and its hang-up. Every operation that can
// fail returns 0 or a remote access error number.
class Dialer {
public:
    static constexpr int Connected = 8192;
    static constexpr int Disconnected = 8193;
    static constexpr int InvalidHandle = 601;
    static constexpr int CannotFindEntry = 623;
    static constexpr int InvalidName = 123;
    static constexpr int EntryExists = 183;
    static constexpr int AuthenticationFailure = 691;
    static constexpr int NoAnswer = 678;
    static constexpr int HangUpByRemote = 619;
    static constexpr int CannotConnect = 800;

    struct ActiveConnection {
        QString entryName;
        qint64 handle = 0;
    };

    virtual ~Dialer() = default;

    // Entry editor. The entry lives until deleteEntry.
    [[nodiscard]] virtual int setEntryProperties(const QString& name, const DialEntry& entry) = 0;
    [[nodiscard]] virtual int setEntryDialParams(const QString& name, const QString& user,
                                                 const QString& password) = 0;
    // 0 when no entry of that name exists and the name is valid.
    [[nodiscard]] virtual int validateEntryName(const QString& name) = 0;
    [[nodiscard]] virtual int deleteEntry(const QString& name) = 0;
    // The entry's canonical phone number (the server address).
    virtual std::optional<QString> entryPhoneNumber(const QString& name) = 0;

    // Connection. Loads the entry's stored dial parameters for the next dial.
    [[nodiscard]] virtual int getEntryDialParams(const QString& name) = 0;
    // Starts the dial of the entry whose parameters were loaded last;
    // returns 0 once it runs and sets handle.
    [[nodiscard]] virtual int dial(const QString& name, qint64& handle) = 0;
    // The state code and status text left by the dial's own progress (while
    // a dial has not yet settled) or by the last currentStatus.
    virtual int stateCode() = 0;
    virtual QString statusText() = 0;
    // Queries the handle's current state; 601 when it is 0 or unknown.
    virtual void currentStatus(qint64 handle) = 0;
    // The link's own client address.
    virtual std::optional<QString> projection(qint64 handle) = 0;
    virtual std::optional<ActiveConnection> firstActiveConnection() = 0;
    // Hangs up, then waits until the link is gone or waitMs has passed.
    virtual void hangUp(qint64 handle, int waitMs) = 0;

    // Statistics reader: the link in slot 1, the sums in slot 0.
    virtual void setStatisticsHandle(qint64 handle) = 0;
    virtual void refreshStatistics() = 0;
    virtual quint32 bytesSent() const = 0;
    virtual quint32 bytesReceived() const = 0;
    virtual void resetStatistics() = 0;
};

} // namespace qv
