/*
 * Runs the privileged side of the helper. Each exported bus method defers its reply, has the
 * caller checked through authorized, then checks its arguments and acts on the routes, the
 * interface DNS values or the caller's dialer. It sends the reply or the error itself. Route and
 * name server changes are kept per client, keyed by unique bus name, in clients_, and written to
 * the record before the machine changes. undo reverses them when the client leaves the bus, or at
 * the next start after a crash. nameOwnerChanged and undoIfGone trigger that undo and release a
 * departed client's dialer.
 */
#include "helper/helperservice.h"

#include "connection/dialer.h"
#include "connection/pppd/optionsfile.h"
#include "helper/callerauthority.h"
#include "helper/clientdialers.h"
#include "helper/dialentrywire.h"
#include "helper/helperarguments.h"
#include "helper/helpernames.h"
#include "host/rasparameters.h"
#include "routing/interfacedns.h"
#include "routing/iphelper.h"
#include "routing/iphelperlines.h"

#include <QDBusConnectionInterface>
#include <QLoggingCategory>

#include <net/if.h>

namespace qv {

namespace {

Q_LOGGING_CATEGORY(lcHelper, "qorvane.helper")

IpForwardRow rowOf(uint destination, uint mask, uint nextHop, uint ifIndex, uint type,
                   uint protocol, uint metric1, uint table, uint kernelProtocol,
                   uint preferredSource) {
    // Rebuilds the row from the ten numbers in the order HelperIpHelper::change sends them.
    IpForwardRow row;
    row.destination = destination;
    row.mask = mask;
    row.nextHop = nextHop;
    row.ifIndex = ifIndex;
    row.type = type;
    row.protocol = protocol;
    row.metric1 = metric1;
    row.kernel.table = table;
    row.kernel.protocol = kernelProtocol;
    row.kernel.preferredSource = preferredSource;
    return row;
}

// The kernel refuses a second route to the same destination and metric, so
// these three name a route we added; the interface, where one was given,
// too.
bool sameDestination(const IpForwardRow& table, const IpForwardRow& added) {
    const bool anyInterface = added.ifIndex == 0 || added.ifIndex == kUnknownIfIndex;
    return table.destination == added.destination && table.mask == added.mask &&
           table.metric1 == added.metric1 && (anyInterface || table.ifIndex == added.ifIndex);
}

bool interfaceExists(quint32 index) {
    char name[IF_NAMESIZE] = {};
    // Index 0 and kUnknownIfIndex never name a real interface, so they are answered false before
    // the kernel is asked.
    return index != 0 && index != kUnknownIfIndex && if_indextoname(index, name) != nullptr;
}

QString routeText(const IpForwardRow& row) {
    // Blanks are stripped from IpAddrToText's text, so each address is one word in the log line.
    const auto dotted = [](quint32 a) { return IpAddrToText(a).remove(QLatin1Char(' ')); };
    return QStringLiteral("%1/%2 via %3 if %4 metric %5")
        .arg(dotted(row.destination), dotted(row.mask), dotted(row.nextHop))
        .arg(row.ifIndex)
        .arg(row.metric1);
}

} // namespace

HelperService::HelperService(QDBusConnection bus, IpHelper& routes, InterfaceDns& dns,
                             CallerAuthority& authority, HelperRecord record, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), routes_(routes), dns_(dns), authority_(authority),
      record_(std::move(record)) {}

bool HelperService::start(QString* why) {
    // An earlier run that died left its clients' changes recorded; those
    // clients' bus names are of no meaning to this run.
    const HelperRecord::Clients earlier = record_.load();
    // clients_ is seeded from the record before undoing, so undo finds each earlier client's
    // changes and writes back whatever it could not undo.
    clients_ = earlier;
    for (auto it = earlier.cbegin(); it != earlier.cend(); ++it) {
        qCInfo(lcHelper) << "undoing what an earlier run left for" << it.key();
        // This runs before the bus checks below, so leftovers are reversed even when this run then
        // fails to start.
        undo(it.key());
    }
    if (!bus_.isConnected()) {
        *why = QStringLiteral("no system bus: %1").arg(bus_.lastError().message());
        return false;
    }
    // Every NameOwnerChanged signal reaches nameOwnerChanged, which acts only on names this
    // service tracks.
    bus_.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                 SLOT(nameOwnerChanged(QString, QString, QString)));
    // Only scriptable slots are exported, so the bus methods are the slots marked as scriptable.
    if (!bus_.registerObject(QString::fromLatin1(kHelperPath),
                             QString::fromLatin1(kHelperInterface), this,
                             QDBusConnection::ExportScriptableSlots)) {
        *why = QStringLiteral("the object path %1 is taken").arg(QString::fromLatin1(kHelperPath));
        return false;
    }
    if (!bus_.registerService(QString::fromLatin1(kHelperService))) {
        *why = QStringLiteral("the name %1 cannot be had: %2")
                   .arg(QString::fromLatin1(kHelperService), bus_.lastError().message());
        return false;
    }
    return true;
}

void HelperService::nameOwnerChanged(const QString& name, const QString&, const QString& newOwner) {
    // An empty new owner means the name has left the bus; only names with recorded changes are
    // undone.
    if (newOwner.isEmpty() && clients_.contains(name)) {
        qCInfo(lcHelper) << name << "left the bus with changes in force; undoing them";
        undo(name);
    }
    if (newOwner.isEmpty() && dialers_ != nullptr && dialers_->has(name)) {
        qCInfo(lcHelper) << name << "left the bus; its links and entries go";
        dialers_->release(name);
    }
}

// Runs after a reply, for a client that may have left while its call waited on authorization. Its
// NameOwnerChanged may have come before this change was recorded or its dialer made, so presence
// is checked again here.
void HelperService::undoIfGone(const QString& client) {
    const bool dialer = dialers_ != nullptr && dialers_->has(client);
    if (!clients_.contains(client) && !dialer)
        return;
    QDBusConnectionInterface* daemon = bus_.interface();
    // Without an interface to the bus daemon the client is taken as present, and a name that is
    // still registered is left alone.
    if (daemon == nullptr || daemon->isServiceRegistered(client).value())
        return;
    if (clients_.contains(client))
        undo(client);
    if (dialer)
        dialers_->release(client);
}

void HelperService::undo(const QString& client) {
    // changes is a copy. left collects what could not be undone now and replaces the client's
    // entry at the end.
    ClientChanges changes = clients_.value(client);
    ClientChanges left;

    if (!changes.addedRoutes.isEmpty()) {
        const IpHelper::ForwardTable table = routes_.forwardTable();
        // An unreadable table keeps every added route for a later try.
        if (table.error != 0) {
            left.addedRoutes = changes.addedRoutes;
        } else {
            // Every table row that matches an added route is deleted. The route counts as gone
            // when each deletion succeeded, which includes when no row matches any more.
            for (const IpForwardRow& added : changes.addedRoutes) {
                bool gone = true;
                for (const IpForwardRow& row : table.rows)
                    if (sameDestination(row, added) && routes_.deleteForwardEntry(row) != 0)
                        gone = false;
                if (!gone)
                    left.addedRoutes << added;
            }
        }
    }
    // A route that could not be restored stays recorded when it names no interface (ifIndex 0) or
    // one that still exists.
    for (const IpForwardRow& removed : changes.removedDefaultRoutes) {
        // A route over an interface that is gone can never come back.
        if (routes_.restoreForwardEntry(removed) != 0 &&
            (removed.ifIndex == 0 || interfaceExists(removed.ifIndex)))
            left.removedDefaultRoutes << removed;
    }
    // One entry per adapter: what it had before the client's first change.
    for (const auto& [adapter, before] : changes.nameServersBefore) {
        if (if_nametoindex(adapter.toLatin1().constData()) == 0)
            continue; // the link is gone, and its values with it
        if (!dns_.setNameServer(adapter, before))
            left.nameServersBefore.append({adapter, before});
    }

    // A client with nothing left is dropped, so the record no longer names it.
    if (left.isEmpty())
        clients_.remove(client);
    else
        clients_.insert(client, left);
    if (!left.isEmpty())
        qCWarning(lcHelper) << "some changes for" << client << "could not be undone now";
    // The record is rewritten after every undo, including those at start-up.
    if (!saveRecord())
        qCWarning(lcHelper) << "the record" << record_.path() << "cannot be written";
}

bool HelperService::saveRecord() {
    // clients_[client] lookups in the handlers can create empty entries; they are pruned here so
    // the record holds only clients with changes.
    for (auto it = clients_.begin(); it != clients_.end();)
        it = it.value().isEmpty() ? clients_.erase(it) : std::next(it);
    return record_.save(clients_);
}

void HelperService::refuse(const QDBusMessage& call, const char* error, const QString& why) {
    // Sends the error reply the deferred call is waiting for, and logs the caller's name and the
    // reason.
    qCInfo(lcHelper) << "refused" << call.member() << "from" << call.service() << ":" << why;
    bus_.send(call.createErrorReply(QString::fromLatin1(error), why));
}

void HelperService::authorized(const std::function<void(const QDBusMessage& call)>& act) {
    // The reply is deferred because the check may answer later, so every path of act must send a
    // reply or refuse, or the caller waits out its timeout. message() is taken now because it
    // belongs to the call being handled.
    setDelayedReply(true);
    const QDBusMessage call = message();
    // The caller is checked by its unique bus name. call and act are copied into the callback
    // because it may run after this slot has returned.
    authority_.check(call.service(), [this, call, act](bool allowed, const QString& why) {
        if (!allowed) {
            refuse(call, kHelperAccessDenied, why);
            return;
        }
        // The answer may come from polkit's reply, an event of its own.
        try {
            // An exception from act becomes a Failed error, so the waiting caller still gets an
            // answer.
            act(call);
        } catch (...) {
            refuse(call, kHelperFailed, QStringLiteral("an internal error"));
        }
    });
}

void HelperService::routeCall(RouteChange change, const IpForwardRow& row) {
    // The row is copied into the action because the authorization may answer after this call has
    // returned.
    authorized([this, change, row](const QDBusMessage& call) { changeRoute(call, change, row); });
}

void HelperService::changeRoute(const QDBusMessage& call, RouteChange change,
                                const IpForwardRow& row) {
    // Arguments are checked inside the deferred action, after authorization.
    if (const QString why = HelperArguments::routeRefusal(row); !why.isEmpty()) {
        refuse(call, kHelperInvalidArgument, why);
        return;
    }
    const QString client = call.service();
    // For a new client this creates an empty entry, which saveRecord prunes again.
    ClientChanges& changes = clients_[client];
    // Gives the index of the client's added route that matches row by destination, mask, metric
    // and (where given) interface, or -1.
    const auto addedIndex = [&changes, &row] {
        for (qsizetype i = 0; i < changes.addedRoutes.size(); ++i)
            if (sameDestination(row, changes.addedRoutes.at(i)))
                return i;
        return qsizetype(-1);
    };
    const auto removedIndex = [&changes, &row] {
        for (qsizetype i = 0; i < changes.removedDefaultRoutes.size(); ++i)
            if (sameDestination(row, changes.removedDefaultRoutes.at(i)))
                return i;
        return qsizetype(-1);
    };

    // The record is written before the machine changes, so that a helper
    // that dies in between leaves at worst a record of too much.
    int err = 0;
    bool recordedFirst = false;
    bool changedAfter = false;
    const bool isDefault = row.destination == 0 && row.mask == 0;
    switch (change) {
    case RouteChange::Add:
    case RouteChange::Restore: {
        // A Restore that matches a default route this client removed only takes it off that list
        // on success. Every other Add or Restore is recorded as an added route first.
        const qsizetype removed = change == RouteChange::Restore ? removedIndex() : -1;
        if (removed < 0) {
            changes.addedRoutes << row;
            recordedFirst = true;
            // If the save fails, the row just appended is taken off again and the call is refused
            // before the machine is touched.
            if (!saveRecord()) {
                clients_[client].addedRoutes.removeLast();
                refuse(call, kHelperFailed, QStringLiteral("the record cannot be written"));
                return;
            }
        }
        // The back end's result goes back to the client unchanged.
        err = change == RouteChange::Add ? routes_.createForwardEntry(row)
                                         : routes_.restoreForwardEntry(row);
        ClientChanges& now = clients_[client];
        // A failed change takes back the entry recorded before it, so the record lists only routes
        // that were made.
        if (err != 0 && recordedFirst) {
            now.addedRoutes.removeLast();
            changedAfter = true;
        }
        // Once a default route the client removed is restored, nothing is left to undo for it.
        if (err == 0 && removed >= 0) {
            now.removedDefaultRoutes.removeAt(removed);
            changedAfter = true;
        }
        break;
    }
    case RouteChange::Delete: {
        const qsizetype added = addedIndex();
        // A default route the client did not add is recorded before the kernel is asked, so undo
        // can restore it. A route the client did add only leaves the added list, and only on
        // success.
        if (added < 0 && isDefault) {
            changes.removedDefaultRoutes << row;
            recordedFirst = true;
            if (!saveRecord()) {
                clients_[client].removedDefaultRoutes.removeLast();
                refuse(call, kHelperFailed, QStringLiteral("the record cannot be written"));
                return;
            }
        }
        err = routes_.deleteForwardEntry(row);
        ClientChanges& now = clients_[client];
        if (err != 0 && recordedFirst) {
            now.removedDefaultRoutes.removeLast();
            changedAfter = true;
        }
        if (err == 0 && added >= 0) {
            now.addedRoutes.removeAt(added);
            changedAfter = true;
        }
        break;
    }
    }
    // The second save happens only when the lists changed after the first. A failure is logged,
    // not returned, because the machine has already changed.
    if (changedAfter && !saveRecord())
        qCWarning(lcHelper) << "the record" << record_.path() << "cannot be written";
    static const char* const names[] = {"add", "restore", "delete"};
    qCInfo(lcHelper) << call.service() << names[int(change)] << routeText(row) << "->" << err;
    // The reply is the back end's error number as an int, 0 for success.
    bus_.send(call.createReply(QVariant::fromValue(int(err))));
    undoIfGone(client);
}

void HelperService::readNameServer(const QString& adapter, bool dhcp) {
    // Reads go through the same authorization as changes, and the adapter is checked before the
    // back end sees it.
    authorized([this, adapter, dhcp](const QDBusMessage& call) {
        if (const QString why = HelperArguments::adapterRefusal(adapter); !why.isEmpty()) {
            refuse(call, kHelperInvalidArgument, why);
            return;
        }
        const InterfaceDns::Value value =
            dhcp ? dns_.dhcpNameServer(adapter) : dns_.nameServer(adapter);
        // A value that cannot be read becomes a Failed error, not an empty reply.
        if (!value.ok) {
            refuse(call, kHelperFailed,
                   QStringLiteral("the name servers of %1 cannot be read").arg(adapter));
            return;
        }
        // The single string in the reply is what HelperInterfaceDns::read takes as the value.
        bus_.send(call.createReply(QVariant::fromValue(value.text)));
    });
}

void HelperService::setNameServer(const QDBusMessage& call, const QString& adapter,
                                  const QString& value) {
    // Both the adapter and the value are checked before anything is recorded or written.
    if (QString why = HelperArguments::adapterRefusal(adapter); !why.isEmpty()) {
        refuse(call, kHelperInvalidArgument, why);
        return;
    }
    if (QString why = HelperArguments::nameServerRefusal(value); !why.isEmpty()) {
        refuse(call, kHelperInvalidArgument, why);
        return;
    }
    const QString client = call.service();
    const auto recorded = [this, &client, &adapter] {
        const auto& list = clients_[client].nameServersBefore;
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list.at(i).first == adapter)
                return i;
        return qsizetype(-1);
    };
    // Only a client's first change of an adapter records the value the adapter had before. Later
    // changes keep that value, so after A, then B, then C, undo still returns to the value from
    // before A.
    const bool first = recorded() < 0;
    if (first) {
        // If the current value cannot be read, nothing is changed, since undo would have nothing
        // to return to.
        const InterfaceDns::Value before = dns_.nameServer(adapter);
        if (!before.ok) {
            refuse(call, kHelperFailed,
                   QStringLiteral("the name servers of %1 cannot be read").arg(adapter));
            return;
        }
        clients_[client].nameServersBefore.append({adapter, before.text});
        // If the save fails, the entry just appended is taken off and the call is refused before
        // the value is written.
        if (!saveRecord()) {
            clients_[client].nameServersBefore.removeLast();
            refuse(call, kHelperFailed, QStringLiteral("the record cannot be written"));
            return;
        }
    }
    const bool done = dns_.setNameServer(adapter, value);
    // The index is looked up again because a first change has only just appended it. The entry is
    // also dropped when a first write failed, since the adapter kept its own value.
    const qsizetype index = recorded();
    // Once the client has put the machine's own value back, there is
    // nothing left to undo for this adapter.
    if (index >= 0 && ((!done && first) ||
                       (done && clients_[client].nameServersBefore.at(index).second == value)))
        clients_[client].nameServersBefore.removeAt(index);
    // The record is saved even when the list did not change, which also prunes an empty client
    // entry.
    if (!saveRecord())
        qCWarning(lcHelper) << "the record" << record_.path() << "cannot be written";
    qCInfo(lcHelper) << client << "set the name servers of" << adapter << "to" << value << "->"
                     << done;
    // A write that did not take becomes a Failed error; its recorded entry stays unless it was
    // made for this call.
    if (done)
        bus_.send(call.createReply());
    else
        refuse(call, kHelperFailed,
               QStringLiteral("the name servers of %1 cannot be set").arg(adapter));
    undoIfGone(client);
}

// The int returned here is not sent, because the reply is deferred; changeRoute sends the real
// one.
int HelperService::AddRoute(uint destination, uint mask, uint nextHop, uint ifIndex, uint type,
                            uint protocol, uint metric1, uint table, uint kernelProtocol,
                            uint preferredSource) {
    routeCall(RouteChange::Add, rowOf(destination, mask, nextHop, ifIndex, type, protocol, metric1,
                                      table, kernelProtocol, preferredSource));
    return 0;
}

int HelperService::RestoreRoute(uint destination, uint mask, uint nextHop, uint ifIndex, uint type,
                                uint protocol, uint metric1, uint table, uint kernelProtocol,
                                uint preferredSource) {
    routeCall(RouteChange::Restore, rowOf(destination, mask, nextHop, ifIndex, type, protocol,
                                          metric1, table, kernelProtocol, preferredSource));
    return 0;
}

int HelperService::DeleteRoute(uint destination, uint mask, uint nextHop, uint ifIndex, uint type,
                               uint protocol, uint metric1, uint table, uint kernelProtocol,
                               uint preferredSource) {
    routeCall(RouteChange::Delete, rowOf(destination, mask, nextHop, ifIndex, type, protocol,
                                         metric1, table, kernelProtocol, preferredSource));
    return 0;
}

QString HelperService::NameServer(const QString& adapter) {
    // As with the route methods, the return value is not sent; readNameServer replies.
    readNameServer(adapter, false);
    return {};
}

QString HelperService::DhcpNameServer(const QString& adapter) {
    readNameServer(adapter, true);
    return {};
}

void HelperService::SetNameServer(const QString& adapter, const QString& value) {
    authorized(
        [this, adapter, value](const QDBusMessage& call) { setNameServer(call, adapter, value); });
}

// A null entryName means the method takes no entry name, so no name is checked against the
// pattern.
void HelperService::dialerCall(
    const QString* entryName,
    const std::function<std::optional<QVariantList>(Dialer& dialer, const QDBusMessage& call)>&
        act) {
    const QString name = entryName != nullptr ? *entryName : QString();
    const bool named = entryName != nullptr;
    authorized([this, name, named, act](const QDBusMessage& call) {
        // Without a dialer registry every dialer method is refused as Failed.
        if (dialers_ == nullptr) {
            refuse(call, kHelperFailed, QStringLiteral("this service hosts no dialer"));
            return;
        }
        // The entry name is checked before act runs, so no dialer sees a name outside the pattern.
        if (named && !OptionsFile::isValidEntryName(name)) {
            refuse(call, kHelperInvalidArgument,
                   QStringLiteral("an entry name is 1 to 64 of A-Z, a-z, 0-9, _ and -"));
            return;
        }
        // No answer: act refused the call itself.
        const std::optional<QVariantList> answer = act(dialers_->of(call.service()), call);
        if (!answer)
            return;
        bus_.send(call.createReply(*answer));
        // A dialer that belongs to a client that left while its call waited is released here.
        undoIfGone(call.service());
    });
}

int HelperService::SetEntryProperties(const QString& name, const QVariantMap& map) {
    dialerCall(
        &name,
        [this, name, map](Dialer& dialer, const QDBusMessage& call) -> std::optional<QVariantList> {
            QString why;
            // fromMap reports a bad map through why, not through its result.
            const DialEntry entry = DialEntryWire::fromMap(map, &why);
            if (!why.isEmpty()) {
                refuse(call, kHelperInvalidArgument, why);
                return std::nullopt;
            }
            // Only render's validity errors refuse the call. WriteFailed passes on, and the client
            // then gets the dialer's own result from setEntryProperties.
            switch (OptionsFile::render(name, entry, pptpProgram_).error) {
            case OptionsFile::Error::None:
            case OptionsFile::Error::WriteFailed:
                break;
            case OptionsFile::Error::InvalidServer:
                refuse(call, kHelperInvalidArgument,
                       QStringLiteral("the server is not an IPv4 address nor a host name"));
                return std::nullopt;
            case OptionsFile::Error::InvalidCredential:
                refuse(call, kHelperInvalidArgument,
                       QStringLiteral("the user name cannot be carried in an options file"));
                return std::nullopt;
            default:
                refuse(call, kHelperInvalidArgument,
                       QStringLiteral("the entry cannot be written as an options file"));
                return std::nullopt;
            }
            const int error = dialer.setEntryProperties(name, entry);
            // Only an entry that was written is noted against the client, to go when the client
            // leaves.
            if (error == 0)
                dialers_->noteEntry(call.service(), name);
            qCInfo(lcHelper) << call.service() << "wrote the entry" << name << "->" << error;
            return QVariantList{error};
        });
    return 0;
}

int HelperService::SetEntryDialParams(const QString& name, const QString& user,
                                      const QString& password) {
    dialerCall(&name,
               [this, name, user,
                password](Dialer& dialer, const QDBusMessage& call) -> std::optional<QVariantList> {
                   // User and password must each be expressible as one options-file word before
                   // the dialer stores them.
                   if (!OptionsFile::quoteWord(user) || !OptionsFile::quoteWord(password)) {
                       refuse(
                           call, kHelperInvalidArgument,
                           QStringLiteral("the user name or the password cannot be carried in an "
                                          "options file"));
                       return std::nullopt;
                   }
                   const int error = dialer.setEntryDialParams(name, user, password);
                   // Only the entry name and the result are logged, never the user or the
                   // password.
                   qCInfo(lcHelper)
                       << call.service() << "set the dial parameters of" << name << "->" << error;
                   return QVariantList{error};
               });
    return 0;
}

int HelperService::ValidateEntryName(const QString& name) {
    // Checking the name is this method's whole work: the dialer answers a
    // name outside the pattern with its own error, as a local one would,
    // before the name reaches any path.
    dialerCall(nullptr, [name](Dialer& dialer, const QDBusMessage&) -> std::optional<QVariantList> {
        return QVariantList{dialer.validateEntryName(name)};
    });
    return 0;
}

int HelperService::DeleteEntry(const QString& name) {
    dialerCall(
        &name,
        [this, name](Dialer& dialer, const QDBusMessage& call) -> std::optional<QVariantList> {
            // Only a successful delete forgets the entry for the client.
            const int error = dialer.deleteEntry(name);
            if (error == 0)
                dialers_->forgetEntry(call.service(), name);
            return QVariantList{error};
        });
    return 0;
}

bool HelperService::EntryPhoneNumber(const QString& name, QString&) {
    dialerCall(&name, [name](Dialer& dialer, const QDBusMessage&) -> std::optional<QVariantList> {
        const std::optional<QString> number = dialer.entryPhoneNumber(name);
        // The answer is a (found, number) pair, which HelperDialer::entryPhoneNumber expects as
        // exactly two values.
        return QVariantList{number.has_value(), number.value_or(QString())};
    });
    // The out argument and this return value are not sent; the pair above is the reply.
    return false;
}

int HelperService::GetEntryDialParams(const QString& name) {
    dialerCall(&name, [name](Dialer& dialer, const QDBusMessage&) -> std::optional<QVariantList> {
        return QVariantList{dialer.getEntryDialParams(name)};
    });
    return 0;
}

int HelperService::Dial(const QString& name, qlonglong&) {
    dialerCall(&name,
               [name](Dialer& dialer, const QDBusMessage& call) -> std::optional<QVariantList> {
                   qint64 handle = 0;
                   const int error = dialer.dial(name, handle);
                   qCInfo(lcHelper) << call.service() << "dials" << name << "->" << error << handle;
                   // The handle is sent as a qlonglong, which HelperDialer::dial reads back with
                   // toLongLong.
                   return QVariantList{error, qlonglong(handle)};
               });
    return 0;
}

int HelperService::StateCode() {
    dialerCall(nullptr, [](Dialer& dialer, const QDBusMessage&) -> std::optional<QVariantList> {
        return QVariantList{dialer.stateCode()};
    });
    return 0;
}

QString HelperService::StatusText() {
    dialerCall(nullptr, [](Dialer& dialer, const QDBusMessage&) -> std::optional<QVariantList> {
        return QVariantList{dialer.statusText()};
    });
    return {};
}

void HelperService::CurrentStatus(qlonglong handle) {
    dialerCall(nullptr,
               [handle](Dialer& dialer, const QDBusMessage&) -> std::optional<QVariantList> {
                   dialer.currentStatus(handle);
                   return QVariantList{};
               });
}

bool HelperService::Projection(qlonglong handle, QString&) {
    dialerCall(nullptr,
               [handle](Dialer& dialer, const QDBusMessage&) -> std::optional<QVariantList> {
                   const std::optional<QString> address = dialer.projection(handle);
                   return QVariantList{address.has_value(), address.value_or(QString())};
               });
    return false;
}

bool HelperService::FirstActiveConnection(QString&, qlonglong&) {
    dialerCall(nullptr, [](Dialer& dialer, const QDBusMessage&) -> std::optional<QVariantList> {
        const std::optional<Dialer::ActiveConnection> active = dialer.firstActiveConnection();
        // The answer is three values; with no active connection the name is empty and the handle
        // 0.
        return QVariantList{active.has_value(), active ? active->entryName : QString(),
                            qlonglong(active ? active->handle : 0)};
    });
    return false;
}

void HelperService::HangUp(qlonglong handle, int waitMs) {
    dialerCall(nullptr,
               [this, handle, waitMs](Dialer& dialer,
                                      const QDBusMessage& call) -> std::optional<QVariantList> {
                   // The service answers nobody else while it waits.
                   if (waitMs < 0 || waitMs > 30000) {
                       // A wait outside the range is refused before the dialer is touched; for
                       // example, 30000 passes and 30001 is refused.
                       refuse(call, kHelperInvalidArgument,
                              QStringLiteral("a hang-up waits 0 to 30000 ms, not %1").arg(waitMs));
                       return std::nullopt;
                   }
                   dialer.hangUp(handle, waitMs);
                   return QVariantList{};
               });
}

void HelperService::SetStatisticsHandle(qlonglong handle) {
    dialerCall(nullptr,
               [handle](Dialer& dialer, const QDBusMessage&) -> std::optional<QVariantList> {
                   dialer.setStatisticsHandle(handle);
                   return QVariantList{};
               });
}

uint HelperService::RefreshStatistics(uint&) {
    dialerCall(nullptr, [](Dialer& dialer, const QDBusMessage&) -> std::optional<QVariantList> {
        dialer.refreshStatistics();
        // Both counts are read right after the refresh, as the two values
        // HelperDialer::refreshStatistics expects.
        return QVariantList{uint(dialer.bytesSent()), uint(dialer.bytesReceived())};
    });
    return 0;
}

void HelperService::ResetStatistics() {
    dialerCall(nullptr, [](Dialer& dialer, const QDBusMessage&) -> std::optional<QVariantList> {
        dialer.resetStatistics();
        return QVariantList{};
    });
}

void HelperService::RestartRasService() {
    authorized([this](const QDBusMessage& call) {
        // Without a remote access back end the call is refused as Failed.
        if (ras_ == nullptr) {
            refuse(call, kHelperFailed, QStringLiteral("this service hosts no remote access"));
            return;
        }
        // The restart gives no result, so the reply is sent after it either way.
        ras_->restartrasservices();
        qCInfo(lcHelper) << call.service() << "restarted the remote access services";
        bus_.send(call.createReply());
    });
}

} // namespace qv
