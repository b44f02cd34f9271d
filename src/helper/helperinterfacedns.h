#pragma once

#include "routing/interfacedns.h"

#include <QDBusConnection>

namespace qv {

// The interface DNS values of a client that is not root, read and written
// by the helper service. A refusal reads as a value that is not ok, or a
// write that did not take.
class HelperInterfaceDns : public InterfaceDns {
public:
    explicit HelperInterfaceDns(QDBusConnection bus = QDBusConnection::systemBus());

    Value nameServer(const QString& adapter) override;
    Value dhcpNameServer(const QString& adapter) override;
    bool setNameServer(const QString& adapter, const QString& value) override;

    // Why the last call was refused or failed; empty after one that worked.
    QString lastError() const { return lastError_; }

private:
    Value read(const char* method, const QString& adapter);

    QDBusConnection bus_;
    QString lastError_;
};

} // namespace qv
