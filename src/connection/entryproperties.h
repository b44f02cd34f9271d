#pragma once

#include "connection/dialentry.h"

namespace qv {

// Which tunnel a line is dialled with, from its l2tpstatus and the mode
// buttons, and whether the L2TP preparation runs first.
struct ProtocolChoice {
    bool l2tp = true;
    bool preparation = false;
};

ProtocolChoice chooseprotocol(int l2tpstatus, bool rbLp2pChecked);

// The device names of the two tunnels in the interface language.
QString pptpdevice(int langtype);
QString l2tpdevice(int langtype);

// The phonebook entry of one dial: PPP defaults, the device, the server,
// the credentials and one of the two encryption rows (the enhanced row only
// with the box checked on the PPTP device).
DialEntry entryproperties(bool l2tp, bool enhancedBox, int langtype, const QString& server,
                          const QString& user, const QString& password);

} // namespace qv
