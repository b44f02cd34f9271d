/*
 * Rejects any address that isWebUrl refuses and hands the rest, trimmed, to the desktop.
 */
#include "ui/desktopurlopener.h"

#include <QDesktopServices>
#include <QUrl>

namespace qv {

bool DesktopUrlOpener::openUrl(const QString& url) {
    if (!isWebUrl(url))
        return false;
    return QDesktopServices::openUrl(QUrl(url.trimmed()));
}

} // namespace qv
