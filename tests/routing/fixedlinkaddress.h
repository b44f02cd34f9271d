#pragma once

#include "routing/linkaddresssource.h"

namespace qv::test {

// The link's client address as the test sets it.
class FixedLinkAddress : public LinkAddressSource {
public:
    QString address;
    QString clientAddress() override { return address; }
};

} // namespace qv::test
