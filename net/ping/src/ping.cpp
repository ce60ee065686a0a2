// One ping call: resolve the destination, send the echoes one after another with a pause of a
// second after each, and report the statistics.
#include "vyra_ping.h"

#include "ping_internal.h"
#include "vyra_icmp.h"
#include "vyra_socket.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace {

std::atomic<NetbPingLogFunc> g_pingLog{nullptr};
std::atomic<uint32_t> g_debugMask{0};
std::mutex g_resolveReleaseLock;

void RealPause(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
std::atomic<PingPauseFn> g_pause{RealPause};

const char kModule[] = "ping";

void FillPayload(uint8_t *buffer, uint32_t size)
{
    for (uint32_t i = 0; i < size; ++i) {
        buffer[i] = static_cast<uint8_t>('a' + i % 26);
    }
}

void CountReply(NetbPingSession *s, uint32_t status, uint32_t rtt)
{
    if (status != 0) {
        return;
    }
    s->received++;
    s->sum += rtt;
    if (rtt < s->minimum) {
        s->minimum = rtt;
    }
    if (rtt > s->maximum) {
        s->maximum = rtt;
    }
}

// One echo of either family; the reply buffer of the echo calls is the ICMP layer's own.
uint32_t SendOne(NetbPingSession *s, int family)
{
    std::unique_ptr<VyraIcmpHandle, void (*)(VyraIcmpHandle *)> h(VyraIcmpOpen(family), VyraIcmpClose);
    if (!h) {
        return NETB_PING_E_RESOURCE;
    }
    std::unique_ptr<uint8_t[]> payload(new (std::nothrow) uint8_t[s->size]);
    if (!payload) {
        return NETB_PING_E_RESOURCE;
    }
    FillPayload(payload.get(), s->size);
    socklen_t len = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    uint32_t rtt = 0;
    int r = VyraIcmpSendEcho(h.get(), reinterpret_cast<const sockaddr *>(s->address), len, payload.get(), s->size,
                             NETB_PING_REPLY_WAIT_MS, &rtt);
    s->sent++;
    uint32_t status = r == VYRA_ICMP_REPLY ? 0 : 1;
    if (family == AF_INET) {
        processIcmpReply(s, status, rtt);
    } else {
        processIcmp6Reply(s, status, rtt);
    }
    return 0;
}

}  // namespace

void PingSetPauseSeam(PingPauseFn fn)
{
    g_pause.store(fn != nullptr ? fn : RealPause);
}

uint32_t PingDebugMaskForTest()
{
    return g_debugMask.load();
}

void PingFillPayloadForTest(uint8_t *buffer, uint32_t size)
{
    FillPayload(buffer, size);
}

extern "C" NetbPingLogFunc VYRA_NETB_pingRegisterLog(NetbPingLogFunc func)
{
    g_pingLog.store(func);
    return func;
}

extern "C" void PingBlankPrint(const char *format, ...)
{
    NetbPingLogFunc log = g_pingLog.load();
    if (log == nullptr) {
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        log("ping register log func vsnprintf_s failed");
        return;
    }
    log(text);
}

extern "C" void VYRA_DebugSend(const char *module, uint32_t level, const char *format, ...)
{
    (void)module;
    (void)level;
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    PingBlankPrint("%s", text);
}

static uint32_t SetDebugBit(uint32_t bit)
{
    uint32_t mask = 1u << (bit % 32);
    return (g_debugMask.fetch_or(mask) | mask) & mask ? 1u : 0u;
}

extern "C" uint32_t VYRA_NETB_pingDebugSwitchSet(uint32_t bit)
{
    return SetDebugBit(bit);
}

extern "C" uint32_t VYRA_NETB_PingDebugSwitchSet(uint32_t bit)
{
    return SetDebugBit(bit);
}

extern "C" void pingTraceInfo(const NetbPingSession *)
{
}

extern "C" void pingTraceDetailInfo(const NetbPingSession *)
{
}

extern "C" void processIcmpReply(NetbPingSession *session, uint32_t status, uint32_t roundTripMs)
{
    CountReply(session, status, roundTripMs);
}

extern "C" void processIcmp6Reply(NetbPingSession *session, uint32_t status, uint32_t roundTripMs)
{
    CountReply(session, status, roundTripMs);
}

extern "C" uint32_t sendping(NetbPingSession *session)
{
    return SendOne(session, AF_INET);
}

extern "C" uint32_t sendping6(NetbPingSession *session)
{
    return SendOne(session, AF_INET6);
}

extern "C" uint32_t netbPingSendPing(NetbPingSession *session)
{
    uint32_t r = session->family == AF_INET ? sendping(session) : sendping6(session);
    if (r != 0) {
        VYRA_DebugSend(kModule, 1, "send ping failed\r\n");
        return NETB_PING_E_RESOURCE;
    }
    VYRA_DebugSend(kModule, 4, "end netbPingSendPing");
    return 0;
}

extern "C" uint32_t netbPingInit(NetbPingSession *session)
{
    struct addrinfo *res = nullptr;
    if (getaddrinfo(session->destination, "0", nullptr, &res) != 0 || res == nullptr) {
        return NETB_PING_E_RESOLVE;
    }
    uint32_t r = NETB_PING_E_RESOLVE;
    if (res->ai_family == AF_INET || res->ai_family == AF_INET6) {
        size_t n = res->ai_addrlen < 127 ? res->ai_addrlen : 127;
        std::memset(session->address, 0, sizeof(session->address));
        std::memcpy(session->address, res->ai_addr, n);
        session->canonicalName[0] = '\0';
        if (res->ai_canonname != nullptr) {
            std::snprintf(session->canonicalName, sizeof(session->canonicalName), "%s", res->ai_canonname);
        }
        session->family = res->ai_family;
        r = 0;
    }
    std::lock_guard<std::mutex> lock(g_resolveReleaseLock);
    freeaddrinfo(res);
    return r;
}

extern "C" void pingstats(NetbPingSession *session, NetbPingResult *result)
{
    NetbPingResult out{};
    out.tag = session->tag;
    out.received = session->received;
    out.lost = session->sent - session->received;
    if (session->received != 0) {
        out.average = session->sum / session->received;
        out.minimum = session->minimum;
        out.maximum = session->maximum;
    }
    if (session->report != nullptr) {
        session->report(&out);
    }
    if (result != nullptr) {
        *result = out;
    }
}

extern "C" uint32_t netbPing(NetbPingSession *session, NetbPingResult *result)
{
    VYRA_DebugSend(kModule, 4, "start netbPing");
    uint32_t r = netbPingInit(session);
    if (r != 0) {
        return r;
    }
    pingTraceInfo(session);
    while (session->sent < session->count) {
        r = netbPingSendPing(session);
        if (r != 0) {
            return r;
        }
        g_pause.load()(1000);
    }
    pingTraceDetailInfo(session);
    pingstats(session, result);
    return 0;
}

extern "C" uint32_t VYRA_NETB_PingStart(const NetbPingParam *request, uintptr_t callerValue,
                                        NetbPingReportFunc report, NetbPingResult *result)
{
    if (request == nullptr) {
        return NETB_PING_E_PARAM;
    }
    std::unique_ptr<NetbPingSession> session(new (std::nothrow) NetbPingSession{});
    if (!session) {
        return NETB_PING_E_RESOURCE;
    }
    char text[INET6_ADDRSTRLEN] = {0};
    const char *destination = text;
    if (request->kind == NETB_PING_ADDR_IPV4) {
        inet_ntop(AF_INET, request->address.bytes, text, sizeof(text));
    } else if (request->kind == NETB_PING_ADDR_IPV6) {
        inet_ntop(AF_INET6, request->address.bytes, text, sizeof(text));
    } else if (request->kind >= NETB_PING_ADDR_HOST_MIN && request->kind <= NETB_PING_ADDR_HOST_MAX) {
        destination = request->address.host;
        if (destination == nullptr) {
            return NETB_PING_E_PARAM;
        }
    } else {
        return NETB_PING_E_PARAM;
    }
    // A text longer than the state's 255 characters is refused, never cut to another host.
    if (std::strlen(destination) >= sizeof(session->destination)) {
        return NETB_PING_E_TEXT_COPY;
    }
    std::memcpy(session->destination, destination, std::strlen(destination) + 1);

    session->count = request->count != 0 ? request->count : NETB_PING_DEFAULT_COUNT;
    session->timeout = request->timeout != 0 ? request->timeout : NETB_PING_DEFAULT_TIMEOUT;
    session->size = request->size != 0 ? request->size : NETB_PING_DEFAULT_SIZE;
    if (session->size < NETB_PING_MIN_SIZE || session->size > NETB_PING_MAX_SIZE ||
        request->dscp >= NETB_PING_DSCP_LIMIT) {
        return NETB_PING_E_PARAM;
    }
    session->dscp = request->dscp;
    session->tag = request->tag;
    session->callerValue = callerValue;
    session->report = report;
    session->minimum = 0xFFFFFFFFu;

    if (KSOP_InitSocket() != 1) {
        return NETB_PING_E_RESOURCE;
    }
    uint32_t r = netbPing(session.get(), result);
    KSOP_DInitSocket();
    return r;
}
