#pragma once

namespace qv {

// Clears the embedded browser's cookies and its cache before a line is
// connected or changed. Each returns false when it could not run.
class BrowserCleaner {
public:
    virtual ~BrowserCleaner() = default;
    [[nodiscard]] virtual bool clearcookies() = 0;
    [[nodiscard]] virtual bool clearurlcache() = 0;
};

} // namespace qv
