#pragma once

#include <QString>

namespace qv {

class InterfaceDns;
class IpHelper;
class LinkAddressSource;
struct SharedState;

// Points the machine's DNS at the user's chosen servers while a link is up:
// the NameServer of the interface holding the default gateway and of the
// VPN link's interface. Reads localifid, localdns and localdnsfrom into
// the shared state at first show and writes dnsstate.
class DnsSwitch {
public:
    DnsSwitch(SharedState& state, IpHelper& helper, InterfaceDns& dns, LinkAddressSource& link);

    // Records the default gateway (gwipdef), its interface (localifid) and
    // that interface's DNS list (localdns, localdnsfrom "2" for its own
    // list, "3" for the one from its network). False when the routing table
    // cannot be rendered; the caller then leaves dnsstate unset, so no link
    // of this run switches DNS.
    bool getlocaldns();

    // Writes dnsipgroup as the local interface's NameServer; "aa" restores
    // what getlocaldns found. An empty dnsipgroup does nothing; otherwise
    // dnsstate becomes "2".
    void setlocaldns(const QString& dnsipgroup);

    // Writes dnsipgroup as the NameServer of the interface that carries the
    // link's client address. "aa" writes the empty text to the interface
    // the last list went to, found by name, as the link may be gone or have
    // lost its address by then (and only when none went anywhere, to the
    // one carrying the client address now). An empty dnsipgroup does
    // nothing; otherwise dnsstate becomes "2".
    void setvpndns(const QString& dnsipgroup);

    // The default gateway getlocaldns found.
    QString gwipdef;

private:
    SharedState& state_;
    IpHelper& helper_;
    InterfaceDns& dns_;
    LinkAddressSource& link_;
    // The interface setvpndns wrote a list to and has not cleared since.
    QString vpnAdapter_;
};

} // namespace qv
