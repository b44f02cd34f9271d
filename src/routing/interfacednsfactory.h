#pragma once

#include "routing/interfacedns.h"

#include <QString>
#include <memory>

namespace qv {

class Config;

// The interface-DNS back end for this machine: systemd-resolved's per-link
// DNS when resolved runs for this network namespace and the machine's
// resolv.conf sends its lookups there, else the resolv.conf back end (after
// dropping what a crashed earlier run left for links that are gone).
std::unique_ptr<InterfaceDns> makeInterfaceDns(const Config& config);

// Undoes what a run that died left switched, in the records of both back
// ends (the machine may have changed back ends since). False when a record
// could not be undone now; it stays for the next try.
bool recoverInterfaceDns(const Config& config);

// Whether the resolver file hands lookups to systemd-resolved: a link into
// resolved's own files, or a file whose only name servers are its stub.
bool resolvConfUsesResolved(const QString& path);

} // namespace qv
