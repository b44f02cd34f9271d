#include "routing/interfacednsfactory.h"

#include "routing/resolvconfinterfacedns.h"
#include "routing/resolvedinterfacedns.h"

namespace qv {

std::unique_ptr<InterfaceDns> makeInterfaceDns(const Config& config) {
    if (ResolvedInterfaceDns::runsHere())
        return std::make_unique<ResolvedInterfaceDns>();
    auto dns = ResolvConfInterfaceDns::fromConfig(config);
    dns->recover();
    return dns;
}

} // namespace qv
