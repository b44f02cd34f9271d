#include "host/resolvehost.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace qv {

bool resolvehost(const QString& name, QString& address) {
    // Host names are at most 255 bytes; a NUL would cut the name short and
    // make us resolve some other name, so such a text resolves to nothing.
    const QByteArray host = name.toLocal8Bit().left(255);
    if (host.isEmpty() || host.contains('\0'))
        return false;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM; // one answer per address, not one per socket type
    addrinfo* found = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;

    bool ok = false;
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
        if (at->ai_family != AF_INET || at->ai_addr == nullptr)
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(at->ai_addr);
        const auto* b = reinterpret_cast<const unsigned char*>(&in->sin_addr.s_addr);
        address = QString::asprintf("%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
        ok = true;
        break;
    }
    freeaddrinfo(found);
    return ok;
}

} // namespace qv
