/*
 * Clears state in the default Qt WebEngine profile, which the embedded views use, and returns
 * false only when the profile or its cookie store is unavailable.
 */
#include "ui/webprofilecleaner.h"

#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace qv {

bool WebProfileCleaner::clearcookies() {
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    if (!profile || !profile->cookieStore())
        return false;
    // The engine deletes cookies asynchronously, so true means the deletion was requested.
    profile->cookieStore()->deleteAllCookies();
    return true;
}

bool WebProfileCleaner::clearurlcache() {
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    if (!profile)
        return false;
    profile->clearHttpCache();
    return true;
}

} // namespace qv
