#pragma once

#include "connection/dialer.h"
#include "core/sharedstate.h"
#include "routing/linkaddresssource.h"

namespace qv {

// The client address of the running link: the projection of the link the
// engine dialled, never whichever point-to-point interface happens to be up.
class DialerLinkAddress : public LinkAddressSource {
public:
    DialerLinkAddress(Dialer& dialer, const SharedState& state) : dialer_(dialer), state_(state) {}
    QString clientAddress() override {
        return dialer_.projection(state_.rasconnhandle).value_or(QString());
    }

private:
    Dialer& dialer_;
    const SharedState& state_;
};

} // namespace qv
