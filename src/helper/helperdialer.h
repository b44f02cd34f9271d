#pragma once

#include "connection/dialer.h"

#include <QDBusConnection>
#include <QVariantList>

namespace qv {

// The dialer of a client that is not root: every operation is asked of the
// helper service, which keeps one dialer for this client. A refusal or a
// service that does not answer reads as an error number of the port's own
// kind (access denied, invalid parameter, cannot connect).
class HelperDialer : public Dialer {
public:
    static constexpr int AccessDenied = 5;
    static constexpr int InvalidParameter = 87;

    explicit HelperDialer(QDBusConnection bus = QDBusConnection::systemBus());

    [[nodiscard]] int setEntryProperties(const QString& name, const DialEntry& entry) override;
    [[nodiscard]] int setEntryDialParams(const QString& name, const QString& user,
                                         const QString& password) override;
    [[nodiscard]] int validateEntryName(const QString& name) override;
    [[nodiscard]] int deleteEntry(const QString& name) override;
    std::optional<QString> entryPhoneNumber(const QString& name) override;
    [[nodiscard]] int getEntryDialParams(const QString& name) override;
    [[nodiscard]] int dial(const QString& name, qint64& handle) override;
    int stateCode() override;
    QString statusText() override;
    void currentStatus(qint64 handle) override;
    std::optional<QString> projection(qint64 handle) override;
    std::optional<ActiveConnection> firstActiveConnection() override;
    void hangUp(qint64 handle, int waitMs) override;
    void setStatisticsHandle(qint64 handle) override;
    void refreshStatistics() override;
    quint32 bytesSent() const override { return sent_; }
    quint32 bytesReceived() const override { return received_; }
    void resetStatistics() override;

    // Why the last call was refused or failed on the way; empty after one
    // that reached the dialer.
    QString lastError() const { return lastError_; }

private:
    // The answer's values; none (and lastError set) when the call failed.
    std::optional<QVariantList> call(const char* method, const QVariantList& arguments);
    int errorNumber(const char* method, const QVariantList& arguments);

    QDBusConnection bus_;
    QString lastError_;
    int failure_ = 0;
    quint32 sent_ = 0;
    quint32 received_ = 0;
};

} // namespace qv
