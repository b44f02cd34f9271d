#pragma once

#include "catalogue/icmpprober.h"

#include <QString>

namespace qv {

// The tree's delay for a round trip: 0.9 times the milliseconds, truncated.
QString batchdelaytext(int rttMs);

// One line of the speed-test window: the name, then the time ("<1" and 0 for
// under a millisecond, so it reads time<10 ms), or the time-out text for
// no reply or a round trip of a second or more.
QString replyline(const QString& name, const EchoResult& result);

} // namespace qv
