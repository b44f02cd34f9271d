#pragma once

#include "helper/helperrecord.h"
#include "routing/ipforwardrow.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace qv {

class CallerAuthority;
class ClientDialers;
class Dialer;
class RasParameters;
class InterfaceDns;
class IpHelper;

// The privileged side of the client's route and DNS changes, on the bus as
// org.qorvane.Helper1. Every call is authorized first (CallerAuthority),
// then its arguments are checked (HelperArguments), then it acts through
// the back ends. What it changes for a client is recorded per client bus
// name; when that name leaves the bus with changes still recorded (the
// window crashed, was killed, the session ended) they are undone: the
// routes it added deleted, the default routes it deleted put back, the
// name servers it set given back. With a dialer hosted, each client has its
// own, whose links and phonebook entries go with the client.
//
// The record outlives the service: a service that starts again undoes what
// it holds, for clients still on the bus too (their bus names mean nothing
// to the new run, and the machine is put back first).
class HelperService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.qorvane.Helper1")
public:
    HelperService(QDBusConnection bus, IpHelper& routes, InterfaceDns& dns,
                  CallerAuthority& authority, HelperRecord record, QObject* parent = nullptr);

    // Undoes what an earlier run of the service left recorded, then takes
    // the object path and the bus name. False, with why, when it cannot.
    [[nodiscard]] bool start(QString* why);

    // Puts back what the client changed; whatever cannot be put back now
    // stays recorded.
    void undo(const QString& client);

    HelperRecord::Clients clients() const { return clients_; }

    // Hosts the dialer port too: each client gets its own dialer, whose
    // entries the service checks as the options file would (pptpProgram is
    // the one the options file names).
    void setDialers(ClientDialers* dialers, QString pptpProgram) {
        dialers_ = dialers;
        pptpProgram_ = std::move(pptpProgram);
    }
    // Hosts the restart of what L2TP dialling depends on.
    void setRasParameters(RasParameters* ras) { ras_ = ras; }

public slots:
    // The fields of a forward row; the answer is the back end's error
    // number (0 done).
    Q_SCRIPTABLE int AddRoute(uint destination, uint mask, uint nextHop, uint ifIndex, uint type,
                              uint protocol, uint metric1, uint table, uint kernelProtocol,
                              uint preferredSource);
    Q_SCRIPTABLE int RestoreRoute(uint destination, uint mask, uint nextHop, uint ifIndex,
                                  uint type, uint protocol, uint metric1, uint table,
                                  uint kernelProtocol, uint preferredSource);
    Q_SCRIPTABLE int DeleteRoute(uint destination, uint mask, uint nextHop, uint ifIndex, uint type,
                                 uint protocol, uint metric1, uint table, uint kernelProtocol,
                                 uint preferredSource);
    Q_SCRIPTABLE QString NameServer(const QString& adapter);
    Q_SCRIPTABLE QString DhcpNameServer(const QString& adapter);
    Q_SCRIPTABLE void SetNameServer(const QString& adapter, const QString& value);

    // The dialer port, one dialer per client; the answers are its own.
    Q_SCRIPTABLE int SetEntryProperties(const QString& name, const QVariantMap& entry);
    // The password is never logged nor kept anywhere but the options file.
    Q_SCRIPTABLE int SetEntryDialParams(const QString& name, const QString& user,
                                        const QString& password);
    Q_SCRIPTABLE int ValidateEntryName(const QString& name);
    Q_SCRIPTABLE int DeleteEntry(const QString& name);
    Q_SCRIPTABLE bool EntryPhoneNumber(const QString& name, QString& number);
    Q_SCRIPTABLE int GetEntryDialParams(const QString& name);
    Q_SCRIPTABLE int Dial(const QString& name, qlonglong& handle);
    Q_SCRIPTABLE int StateCode();
    Q_SCRIPTABLE QString StatusText();
    Q_SCRIPTABLE void CurrentStatus(qlonglong handle);
    Q_SCRIPTABLE bool Projection(qlonglong handle, QString& address);
    Q_SCRIPTABLE bool FirstActiveConnection(QString& entryName, qlonglong& handle);
    Q_SCRIPTABLE void HangUp(qlonglong handle, int waitMs);
    Q_SCRIPTABLE void SetStatisticsHandle(qlonglong handle);
    // Bytes sent; bytes received in the second answer.
    Q_SCRIPTABLE uint RefreshStatistics(uint& bytesReceived);
    Q_SCRIPTABLE void ResetStatistics();
    Q_SCRIPTABLE void RestartRasService();

private slots:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    enum class RouteChange { Add, Restore, Delete };

    // Answers the current call later: after the caller is authorized, act
    // runs with the call and sends the reply.
    void authorized(const std::function<void(const QDBusMessage& call)>& act);
    void routeCall(RouteChange change, const IpForwardRow& row);
    void changeRoute(const QDBusMessage& call, RouteChange change, const IpForwardRow& row);
    void readNameServer(const QString& adapter, bool dhcp);
    void setNameServer(const QDBusMessage& call, const QString& adapter, const QString& value);
    // Runs act on the caller's own dialer once authorized, after the entry
    // name (when one is given) is checked; act's values are the answer.
    void dialerCall(const QString* entryName, const std::function<std::optional<QVariantList>(
                                                  Dialer& dialer, const QDBusMessage& call)>& act);
    void refuse(const QDBusMessage& call, const char* error, const QString& why);
    [[nodiscard]] bool saveRecord();
    // A client that left while its call waited gets its changes undone now.
    void undoIfGone(const QString& client);

    QDBusConnection bus_;
    IpHelper& routes_;
    InterfaceDns& dns_;
    CallerAuthority& authority_;
    HelperRecord record_;
    HelperRecord::Clients clients_;
    ClientDialers* dialers_ = nullptr;
    QString pptpProgram_;
    RasParameters* ras_ = nullptr;
};

} // namespace qv
