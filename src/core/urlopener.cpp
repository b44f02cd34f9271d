/*
 * Accepts only strictly parsed http or https addresses that have a host, comparing the scheme
 * case-insensitively.
 */
#include "core/urlopener.h"

#include <QUrl>

namespace qv {

bool UrlOpener::isWebUrl(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace qv
