#pragma once

#include "core/urlopener.h"

namespace qv {

// Opens web addresses with the desktop's default browser.
class DesktopUrlOpener : public UrlOpener {
public:
    bool openUrl(const QString& url) override;
};

} // namespace qv
