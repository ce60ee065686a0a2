// Server address resolution for the websocket links: literals as they are, host names through
// an address query and then an SRV query for HTTPS, with the ordering of the REST task's own
// lookups. Only IPv4 answers are used; a name that has none fails rather than yield "".
#include "nms_ws_addr.h"

#include <arpa/inet.h>

#include <cstring>

#include "nms_internal.h"

namespace {

bool IsV4(const char *text)
{
    in_addr a{};
    return inet_pton(AF_INET, text, &a) == 1;
}

bool IsV6(const char *text)
{
    in6_addr a{};
    return std::strchr(text, ':') != nullptr && inet_pton(AF_INET6, text, &a) == 1;
}

}  // namespace

uint32_t IsDomainName(const char *text)
{
    if (text == nullptr || std::strchr(text, ',') != nullptr) {
        return 0u;
    }
    if (IsV6(text)) {
        NMS_LOG(NMS_LOG_INFO, "Not Domin, IPv6");
        return 0u;
    }
    if (IsV4(text)) {
        NMS_LOG(NMS_LOG_INFO, "Not Domain, IPv4");
        return 0u;
    }
    NMS_LOG(NMS_LOG_INFO, "domain is %s", text);
    return 1u;
}

uint32_t DnsQueryServer(const char *name, uint32_t kind, DnsSrvEntry *entries, uint32_t *count, int32_t option1,
                        uint32_t option2)
{
    return CloudGetSrvIpListByHost(name, kind, entries, count, option1, option2);
}

uint32_t NmsPickIpv4(const DnsSrvEntry *entries, uint32_t count, bool srv, char *out, uint32_t size)
{
    // Address answers all share priority 0: of the shuffled answer only the first counts.
    const uint32_t usable = srv ? count : (count > 0u ? 1u : 0u);
    for (uint32_t i = 0; i < usable; ++i) {
        if (entries[i].family != 0u) {
            continue;
        }
        uint32_t ip = 0u;
        std::memcpy(&ip, entries[i].addr, sizeof(ip));
        if (ip == 0u) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, entries[i].addr, text, sizeof(text)) == nullptr || std::strlen(text) + 1u > size) {
            NMS_LOG(NMS_LOG_ERROR, "cpy ip str fail");
            return 1u;
        }
        std::memcpy(out, text, std::strlen(text) + 1u);
        return 0u;
    }
    NMS_LOG(NMS_LOG_ERROR, "no IPv4 address in the answer");
    return 1u;
}

uint32_t GetIPStrByServerUrl(const char *addr, uint32_t, char *out, uint32_t size)
{
    if (addr == nullptr || out == nullptr || size == 0u) {
        return 1u;
    }
    out[0] = '\0';
    if (IsDomainName(addr) == 0u) {
        const size_t n = std::strlen(addr);
        if (n + 1u > size) {
            NMS_LOG(NMS_LOG_ERROR, "cpy ip str fail");
            return 1u;
        }
        std::memcpy(out, addr, n + 1u);
        return 0u;
    }
    DnsSrvEntry entries[12];
    std::memset(entries, 0, sizeof(entries));
    uint32_t count = 12u;
    bool srv = false;
    uint32_t ret = DnsQueryServer(addr, CLOUD_E_ADDR_PROTO_IP, entries, &count, 1, 1u);
    if (ret != 0u) {
        std::memset(entries, 0, sizeof(entries));
        count = 12u;
        srv = true;
        ret = DnsQueryServer(addr, CLOUD_E_ADDR_PROTO_SRV_HTTPS, entries, &count, 1, 1u);
        if (ret != 0u) {
            NMS_LOG(NMS_LOG_ERROR, "dns err ret:%u", ret);
            return 1u;
        }
    }
    return NmsPickIpv4(entries, count, srv, out, size);
}
