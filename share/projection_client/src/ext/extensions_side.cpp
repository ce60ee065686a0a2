/*
 * The local address list: the computer's own. Wi-Fi Direct is in wfd_loader.cpp and
 * wfd_projection.cpp.
 */
#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <net/if.h>

#include <cstring>

#include "projection_client_internal.h"
#include "session_links.h"

// Writes at most count IPv4 texts, in the order the system lists them, and returns how many; a
// failed query gives 0.
uint32_t NetworkGetLocalAddresses(char (*out)[CORVALINK_ADDR_TEXT_LEN], uint32_t count)
{
    if (out == nullptr || count == 0u) {
        return 0u;
    }
    struct ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        PC_LOGE("get addrinfo error:%d", errno);
        return 0u;
    }
    uint32_t n = 0;
    for (struct ifaddrs *it = list; it != nullptr && n < count; it = it->ifa_next) {
        // An interface can be listed without an address, so the null test has to come first.
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET || (it->ifa_flags & IFF_LOOPBACK) != 0u) {
            continue;
        }
        const auto *sin = reinterpret_cast<const struct sockaddr_in *>(it->ifa_addr);
        // In host order the first octet is on top: 0x7F000001 shifted by 24 gives 127, whatever
        // the interface's flags say.
        if ((ntohl(sin->sin_addr.s_addr) >> 24) == 127u) {
            continue;
        }
        if (inet_ntop(AF_INET, &sin->sin_addr, out[n], CORVALINK_ADDR_TEXT_LEN) != nullptr) {
            ++n;
        }
    }
    freeifaddrs(list);
    return n;
}

