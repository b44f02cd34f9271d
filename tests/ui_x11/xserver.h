#pragma once

#include <QString>

namespace qv::test {

// Why the X11 tests cannot run here (no X server could be started), or
// empty when they run against a private Xvfb.
const QString& xserverSkipReason();

} // namespace qv::test
