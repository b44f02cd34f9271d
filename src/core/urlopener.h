#pragma once

#include <QString>

namespace qv {

// Hands an address to the desktop's default handler for it.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QString& url) = 0;

    // Only web addresses are handed on: an address the server sends must
    // not make the desktop run or open anything else.
    static bool isWebUrl(const QString& url);
};

} // namespace qv
