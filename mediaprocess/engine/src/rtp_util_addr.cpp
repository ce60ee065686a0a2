// Random numbers, socket addresses, the port probe and the real-time thread attribute.
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <openssl/rand.h>
#include <sched.h>
#include <string>

#include "rtp_util.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_om_keym_client.h"

namespace {

constexpr uint32_t kProbeLine = 64; // each line is searched 63 characters at a time
const char kProcNet[] = "/proc/net";
std::atomic<const char *> g_procNet{kProcNet};

} // namespace

uint32_t RtpUtilRand()
{
    uint32_t value = 0;
    KeymBuffer buf{reinterpret_cast<uint8_t *>(&value), sizeof(value)};
    if (VyraOmKeymGenRealRandom(sizeof(value), &buf) != 0) {
        MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__, "RtpUtilRand get random number is fail");
        return 0;
    }
    return value;
}

uint32_t RtpUtilCryptoRand()
{
    uint32_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char *>(&value), sizeof(value)) != 1) {
        return 0;
    }
    return value;
}

uint32_t RtpUtilFillSockAddr(struct sockaddr_in6 *addr, const char *ip, uint16_t port)
{
    if (addr == nullptr) {
        return 1;
    }
    uint32_t ret = 0;
    struct in_addr v4 {};
    struct in6_addr v6 {};
    if (ip != nullptr && inet_pton(AF_INET, ip, &v4) == 1) {
        auto *sin = reinterpret_cast<struct sockaddr_in *>(addr);
        sin->sin_family = AF_INET;
        sin->sin_addr = v4;
        ret = v4.s_addr == 0 ? 1u : 0u;
    } else if (ip != nullptr && inet_pton(AF_INET6, ip, &v6) == 1) {
        addr->sin6_family = AF_INET6;
        addr->sin6_addr = v6;
        ret = IsIpv6AddrZero(addr) ? 1u : 0u;
    }
    // sin_port and sin6_port share their place.
    addr->sin6_port = htons(port);
    return ret;
}

const char *RtpUtilAddrToStr(const struct sockaddr *addr, char *text, uint32_t size)
{
    if (addr == nullptr || text == nullptr) {
        return nullptr;
    }
    if (addr->sa_family == AF_INET) {
        return inet_ntop(AF_INET, &reinterpret_cast<const struct sockaddr_in *>(addr)->sin_addr, text, size);
    }
    if (addr->sa_family == AF_INET6) {
        return inet_ntop(AF_INET6, &reinterpret_cast<const struct sockaddr_in6 *>(addr)->sin6_addr, text, size);
    }
    return nullptr;
}

bool RtpUtilSameHost(const struct sockaddr_in6 &a, const struct sockaddr_in6 &b)
{
    if (a.sin6_family != b.sin6_family) {
        return false;
    }
    if (a.sin6_family == AF_INET) {
        return reinterpret_cast<const struct sockaddr_in &>(a).sin_addr.s_addr ==
               reinterpret_cast<const struct sockaddr_in &>(b).sin_addr.s_addr;
    }
    return std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof(a.sin6_addr)) == 0;
}

void RtpUtilSetProcNetDirForTest(const char *dir)
{
    g_procNet.store(dir != nullptr ? dir : kProcNet);
}

bool RtpUtilIsPortInUse(int family, int protocol, uint16_t port)
{
    const char *kind = protocol == IPPROTO_UDP ? "udp" : (protocol == IPPROTO_TCP ? "tcp" : "raw");
    const std::string path = std::string(g_procNet.load()) + "/" + kind + (family != AF_INET ? "6" : "");
    FILE *file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return false; // without the table every port counts as free
    }
    char needle[8];
    (void)std::snprintf(needle, sizeof(needle), ":%04X", static_cast<unsigned>(port));
    char line[kProbeLine];
    bool found = false;
    while (!found && std::fgets(line, sizeof(line), file) != nullptr) {
        found = std::strstr(line, needle) != nullptr;
    }
    std::fclose(file);
    return found;
}

uint32_t RtpUtilSetRtAttr(TagOsThreadAttr *attr)
{
    if (attr == nullptr) {
        return 1;
    }
    std::memset(attr, 0, sizeof(*attr));
    if (OsPthreadAttrInit(attr) != 0) {
        return 1;
    }
    OsSchedParam param;
    std::memset(&param, 0, sizeof(param));
    const int max = OsSchedGetPriorityMax(SCHED_RR);
    param.sched_priority = max - 1;
    if (OsPthreadAttrSetSchedpolicy(attr, SCHED_RR) != 0 || max < 1 || OsPthreadAttrSetSchedparam(attr, &param) != 0) {
        (void)OsPthreadAttrDestroy(attr);
        return 1;
    }
    return 0;
}
