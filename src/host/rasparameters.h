#pragma once

#include <optional>

namespace qv {

// The remote access parameters that mode-two (L2TP) dialling needs, and the
// restart of the services behind it.
class RasParameters {
public:
    virtual ~RasParameters() = default;

    // Opens the parameters with full access without creating them; false
    // when that is not allowed (no administrator rights).
    [[nodiscard]] virtual bool open() = 0;
    // The integer value "ProhibitIpSec"; none when it is missing.
    virtual std::optional<int> prohibitIpSec() = 0;
    [[nodiscard]] virtual bool setProhibitIpSec(int value) = 0;
    virtual void close() = 0;

    // Sets the value again and brings up what dialling depends on; returns
    // once the services had time to start. Never fails loudly.
    virtual void restartrasservices() = 0;
};

} // namespace qv
