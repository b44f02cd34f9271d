#pragma once

#include "routing/ipforwardrow.h"
#include "routing/tmyrouters.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace qv {

class DnsSwitch;
class RouteRecord;
class IpHelper;
struct SharedState;

// Which routes the client adds and removes, and when: the bypass host
// route that keeps bypassip on the local gateway, and the local network
// lockout (stoplocalstate "2") that keeps the machine off the network while
// no link is up. Owns the five route lists, the local gateway routergwdef
// and its interface ifindexdef, and the default routes the lockout took
// out; the flags live in the shared state.
class RoutePlans {
public:
    // How a line server's name becomes an address; resolvehost by default.
    using Resolver = std::function<bool(const QString& name, QString& address)>;

    RoutePlans(SharedState& state, IpHelper& helper, DnsSwitch& dns, Resolver resolver = {});

    // Where the lockout keeps what it took, beyond this process's life.
    void setRecord(const RouteRecord* record) { record_ = record; }
    // At start, before anything else touches the routes: takes away the
    // host routes a run that died had added and puts back the default
    // routes it had taken. False when a route could not be undone (it stays
    // recorded, and defroutedeleted stays set for a default route). Undoing
    // twice is harmless: a route already back, or already gone, is done.
    [[nodiscard]] bool recoverAfterCrash();

    // List builders. makerouterlist2 and makerouterlistdef find the local
    // default gateway (first routing table line) and its interface (ARP
    // cache); they return false when the routing table cannot be rendered.
    bool makerouterlist2();
    bool makerouterlistdef();
    void makerouterlistdef2();
    void makerouterlistip(const QString& address);
    void makerouterlistdns();

    // Handler of the route type selector, also run at first show: records
    // routergwdef and ifindexdef before any link exists.
    void routetypeChange();

    // Add every used entry of a list to the routing table. Rows copy the
    // table's first row; addrouterlist2 takes the interface of its gateway
    // from the ARP cache and type and protocol from that row, the others
    // take ifindexdef, type 3 and protocol 3.
    void addrouterlist2();
    void addrouterlistdef2();
    void addrouterlistip();
    void addrouterlistdns();

    // Delete every route whose destination is one of the list's, whatever
    // its mask, gateway or interface. delrouterlistdef keeps the default
    // routes it deleted, as they were, for the lockout's end.
    void delrouterlist2();
    void delrouterlistdef();
    void delrouterlistip();
    void delrouterlistdns();

    // The plan steps: before dialling (server: the line server's name or
    // address), at link-up, after every link-down, at exit.
    //
    // The lockout's end (a connect with it off, or the exit) puts back the
    // default routes it took, exactly, even while a link's own default route
    // is in the table, which keeps precedence until the link is gone. A
    // default route that cannot be put back leaves defroutedeleted set, so
    // the next connect with the lockout off or the next exit tries again;
    // exitroutes then returns false. Right whether the link is hung up
    // before the exit or after it.
    void connectroutes(const QString& server);
    void linkuproutes();
    void linkdownroutes();
    [[nodiscard]] bool exitroutes();

    Tmyrouters routerlist2;
    Tmyrouters routerlistdef;
    Tmyrouters routerlistdef2;
    Tmyrouters routerlistip;
    Tmyrouters routerlistdns;
    QString routergwdef;
    quint32 ifindexdef = 0;

private:
    enum class IfIndexRule { FromArpCache, Default };

    bool findGateway(Tmyrouters& list, const QString& destination, const QString& mask);
    // The rows addList writes for a list; nothing when the table cannot be
    // read or entry 0 is unused.
    QList<IpForwardRow> listRows(const Tmyrouters& list, IfIndexRule rule);
    void addList(const Tmyrouters& list, IfIndexRule rule);
    // The rows deleted, as they were read; none when the table cannot be read.
    std::optional<QList<IpForwardRow>> deleteList(const Tmyrouters& list);
    bool restoreDefaultRoutes();
    bool endLockout();
    void restoreDns();

    SharedState& state_;
    IpHelper& helper_;
    DnsSwitch& dns_;
    Resolver resolver_;
    // The default routes the lockout deleted; none while it could not read
    // the table, and then its end makes one from routergwdef instead.
    std::optional<QList<IpForwardRow>> removedDefaultRoutes_;
    // The host routes the lists added and have not deleted since.
    QList<IpForwardRow> addedHostRoutes_;
    const RouteRecord* record_ = nullptr;
    void keepRecord() const;
    bool deleteRecordedHostRoutes();
};

} // namespace qv
