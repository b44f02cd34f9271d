#pragma once

#include "host/browsercleaner.h"

namespace qv {

// Clears the cookies and the HTTP cache of the embedded web views' profile.
class WebProfileCleaner : public BrowserCleaner {
public:
    bool clearcookies() override;
    bool clearurlcache() override;
};

} // namespace qv
