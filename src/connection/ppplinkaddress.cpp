/*
 * Finds the IPv4 address of the first interface that is up, point-to-point and named with a "ppp"
 * prefix, in the order getifaddrs lists them.
 */
#include "connection/ppplinkaddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace qv {

QString PppLinkAddress::clientAddress() {
    ifaddrs* list = nullptr;
    // An empty address both when getifaddrs fails and when no interface qualifies.
    if (getifaddrs(&list) != 0)
        return {};
    QString address;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !(it->ifa_flags & IFF_UP))
            continue;
        if (!(it->ifa_flags & IFF_POINTOPOINT) || qstrncmp(it->ifa_name, "ppp", 3) != 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
            address = QString::fromLatin1(text);
            break;
        }
    }
    // The list is freed after a match as well, because the loop breaks instead of returning.
    freeifaddrs(list);
    return address;
}

} // namespace qv
