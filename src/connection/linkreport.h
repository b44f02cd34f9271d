#pragma once

#include "service/statusreport.h"

namespace qv {

struct EnginePorts;

// The facts of the running link as both reports send them: the statistics
// refreshed, the link's own address, the server from the entry when it can
// still be read (connserverip is refreshed from it), traffic and online
// time.
StatusReport linkreport(EnginePorts& ports);

} // namespace qv
