/*
 * The application channel as it answers in a build without it, and the local address list (the
 * computer's own). Wi-Fi Direct is in wfd_loader.cpp and wfd_projection.cpp.
 */
#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <net/if.h>

#include <cstring>

#include "projection_client_internal.h"
#include "session_links.h"

namespace {

constexpr uint32_t kNotAvailable = 1u;

}  // namespace

uint32_t ProjectionClientChannelInit(void)
{
    return 0u;
}

uint32_t VyraChannelUpdateCa(uint32_t verifyMode, const char *caDir, uint32_t len)
{
    (void)verifyMode;
    (void)caDir;
    (void)len;
    return 0u;
}

/* The application channel hears of no session: nothing to tell it. */
uint32_t VyraChannelUpdateServerAddr(const char *addr)
{
    (void)addr;
    return 0u;
}

uint32_t VyraChannelUpdateConnectStatus(uint32_t connected)
{
    (void)connected;
    return 0u;
}

/* The application channel is not part of this build: nothing can be posted, so every request
 * is refused with 1, the channel's refusal. */
extern "C" uint32_t VyraChannelRegisterApp(CorvalinkAppTableKey key, CorvalinkAppMsgCallback callback)
{
    (void)key;
    (void)callback;
    return kNotAvailable;
}

extern "C" uint32_t VyraChannelUnRegisterApp(CorvalinkAppTableKey key)
{
    (void)key;
    return kNotAvailable;
}

extern "C" uint32_t VyraChannelSendMsg(uint32_t sessionId, const uint8_t *msg, uint32_t length)
{
    (void)sessionId;
    (void)msg;
    (void)length;
    return kNotAvailable;
}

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
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET || (it->ifa_flags & IFF_LOOPBACK) != 0u) {
            continue;
        }
        const auto *sin = reinterpret_cast<const struct sockaddr_in *>(it->ifa_addr);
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

