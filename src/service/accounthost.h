#pragma once

#include "core/config.h"

#include <QString>

namespace qv {

// Where the account dialogs post before sign-in has named a management
// host. The host is a setting; the service's own is the default.
struct AccountHost {
    static constexpr int port = 8000;

    QString host = QStringLiteral("www.qorvane.net");

    static AccountHost fromConfig(const Config& config) {
        AccountHost a;
        a.host = config.text(QStringLiteral("server/accounthost"), a.host);
        return a;
    }

    // The host with its port: 8000 unless the setting names another (a lab
    // or a test runs the server on a port of its own).
    QString withPort() const {
        if (host.contains(QLatin1Char(':')))
            return host;
        return host + QLatin1Char(':') + QString::number(port);
    }
};

} // namespace qv
