/*
 * Keeps each adapter's DNS texts in hash tables the test fills. Reads give the stored text, empty
 * for an unknown adapter, or a default Value when readable is false; every write succeeds, is
 * logged in writes and becomes that adapter's nameServer.
 */
#pragma once

#include "routing/interfacedns.h"

#include <QHash>
#include <QList>
#include <QPair>

namespace qv::test {

// Interface DNS values in memory; every write is recorded.
class MemoryInterfaceDns : public InterfaceDns {
public:
    QHash<QString, QString> nameServers;
    QHash<QString, QString> dhcpNameServers;
    QList<QPair<QString, QString>> writes;
    bool readable = true;

    Value nameServer(const QString& adapter) override {
        return readable ? Value{true, nameServers.value(adapter)} : Value{};
    }
    Value dhcpNameServer(const QString& adapter) override {
        return readable ? Value{true, dhcpNameServers.value(adapter)} : Value{};
    }
    bool setNameServer(const QString& adapter, const QString& value) override {
        writes.append({adapter, value});
        nameServers.insert(adapter, value);
        return true;
    }
};

} // namespace qv::test
