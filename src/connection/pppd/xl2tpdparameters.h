#pragma once

#include "connection/pppd/pppdsettings.h"
#include "core/settingsfiles.h"
#include "host/rasparameters.h"

namespace qv {

class Scheduler;

// The remote access parameters on Linux: "ProhibitIpSec" is a value in the
// machine-wide settings (only root may write them), and the service that
// L2TP dialling depends on is xl2tpd, which we start per dial; a restart
// therefore checks that an instance can come up.
class Xl2tpdParameters : public RasParameters {
public:
    static constexpr auto kKey = "\\SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters";
    static constexpr auto kValue = "ProhibitIpSec";

    // scheduler (may be null) keeps the window's events going during the
    // start-up check; without one the check sleeps.
    Xl2tpdParameters(PppdSettings settings, SettingsFiles files, Scheduler* scheduler = nullptr);

    [[nodiscard]] bool open() override;
    std::optional<int> prohibitIpSec() override;
    [[nodiscard]] bool setProhibitIpSec(int value) override;
    void close() override;
    void restartrasservices() override;

    // The last start-up check saw xl2tpd open its control pipe.
    bool lastCheckPassed() const { return lastCheckPassed_; }

private:
    void waitBriefly(int ms);

    PppdSettings settings_;
    SettingsFiles files_;
    Scheduler* scheduler_;
    bool open_ = false;
    bool lastCheckPassed_ = false;
};

} // namespace qv
