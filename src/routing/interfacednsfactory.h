#pragma once

#include "routing/interfacedns.h"

#include <memory>

namespace qv {

class Config;

// The interface-DNS back end for this machine: systemd-resolved's per-link
// DNS when resolved runs for this network namespace, else the resolv.conf
// back end (after dropping what a crashed earlier run left for links that
// are gone).
std::unique_ptr<InterfaceDns> makeInterfaceDns(const Config& config);

} // namespace qv
