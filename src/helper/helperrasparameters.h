#pragma once

#include "host/rasparameters.h"

#include <QDBusConnection>

namespace qv {

// The remote access parameters of a client that is not root: the value
// itself is read and written through the local back end (which says when
// it may not), the restart of the services is asked of the helper service.
class HelperRasParameters : public RasParameters {
public:
    explicit HelperRasParameters(RasParameters& local,
                                 QDBusConnection bus = QDBusConnection::systemBus())
        : local_(local), bus_(std::move(bus)) {}

    [[nodiscard]] bool open() override { return local_.open(); }
    std::optional<int> prohibitIpSec() override { return local_.prohibitIpSec(); }
    [[nodiscard]] bool setProhibitIpSec(int value) override {
        return local_.setProhibitIpSec(value);
    }
    void close() override { local_.close(); }
    void restartrasservices() override;

private:
    RasParameters& local_;
    QDBusConnection bus_;
};

} // namespace qv
