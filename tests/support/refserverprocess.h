#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace qv::test {

// The reference management server, started on free loopback ports for one
// test and stopped with it. Listeners are given as "=roles" suffixes; each
// gets a port of its own.
class RefServerProcess {
public:
    explicit RefServerProcess(QStringList listenerRoles, QStringList settings = {});
    ~RefServerProcess();

    bool started() const { return started_; }
    const QString& failure() const { return failure_; }
    // "127.0.0.1:port" of listener i, in the order given.
    QString address(int i) const { return addresses_.value(i); }
    // Every request logged so far, oldest first.
    QList<QJsonObject> requests() const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    QStringList addresses_;
    bool started_ = false;
    QString failure_;
};

} // namespace qv::test
