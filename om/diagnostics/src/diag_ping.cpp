// Ping diagnosis: up to 30 tests at once, each on its own thread, reporting after every round.
#include <netinet/in.h>
#include <pthread.h>
#include <regex.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "diag_internal.h"
#include "vyra_dns.h"
#include "vyra_ping.h"
#include "vyra_socket.h"

namespace {

constexpr uint32_t kStateFree = 0u;
constexpr uint32_t kStateRunning = 1u;
constexpr uint32_t kStateStopping = 3u;
constexpr uint32_t kOpStop = 0u;
constexpr uint32_t kOpStart = 1u;
constexpr size_t kAddrLen = 257u;
constexpr size_t kNameLen = 16u;
constexpr uint32_t kPingTag = 250u;

// One test. A start claims the slot under its mutex and gives it a new generation; the test's
// threads carry the generation they were started with and touch the slot only while it still
// matches, so an old timer or a late report never acts on a newer test in the same slot.
struct Slot {
    std::mutex report;
    char proc[kNameLen];
    char task[kNameLen];
    char address[kAddrLen];
    DiagPingResult result;
    std::atomic<uint32_t> state{kStateFree};
    std::atomic<uint8_t> running{0};
    std::atomic<uint32_t> generation{0};
};
Slot *Slots()
{
    static Slot *s = new Slot[DIAG_PING_SLOTS];
    return s;
}

struct PingArg {
    NetDiagRecord req;
    uint32_t slot;
    uint32_t generation;
};

struct TimerArg {
    uint32_t slot;
    uint32_t diagTimes;
    uint32_t generation;
};

const char kIpv4Pattern[] =
    "^((2[0-1][0-9]|22[0-3]|1[0-9][0-9]?|[1-9][0-9]?)\\.)((2[0-4][0-9]|25[0-5]|1[0-9][0-9]|[1-9][0-9]|[0-9])\\.){2}"
    "(2[0-4][0-9]|25[0-5]|1[0-9][0-9]|[1-9][0-9]|[0-9])$";
// Every IPv6 text form: eight groups, or fewer with one "::", optionally ending in an IPv4
// part. The five-group alternative is grouped like its neighbours; left open, the pattern's
// later alternatives lose the anchors and "::1" or "::ffff:1.2.3.4" are refused.
const char kIpv6Pattern[] =
    "^((([0-9A-Fa-f]{1,4}:){7}([0-9A-Fa-f]{1,4}|:))|(([0-9A-Fa-f]{1,4}:){6}(:[0-9A-Fa-f]{1,4}|((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3})|:))|(([0-9A-Fa-f]{1,4}:){5}(((:[0-9A-Fa-f]{1,4}){1,2})|:((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3})|:))|(([0-9A-Fa-f]{1,4}:){4}(((:[0-9A-Fa-f]{1,4}){1,3})|((:[0-9A-Fa-f]{1,4})?:((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}))|:))|(([0-9A-Fa-f]{1,4}:){3}(((:[0-9A-Fa-f]{1,4}){1,4})|((:[0-9A-Fa-f]{1,4}){0,2}:((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}))|:))|(([0-9A-Fa-f]{1,4}:){2}(((:[0-9A-Fa-f]{1,4}){1,5})|((:[0-9A-Fa-f]{1,4}){0,3}:((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}))|:))|(([0-9A-Fa-f]{1,4}:){1}(((:[0-9A-Fa-f]{1,4}){1,6})|((:[0-9A-Fa-f]{1,4}){0,4}:((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}))|:))|(:(((:[0-9A-Fa-f]{1,4}){1,7})|((:[0-9A-Fa-f]{1,4}){0,5}:((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}))|:)))$";
const char kDottedNumbersPattern[] = "^([0-9]+\\.){3}[0-9]+$";

bool Matches(const char *pattern, const char *text)
{
    regex_t re;
    if (regcomp(&re, pattern, REG_EXTENDED | REG_NOSUB) != 0) {
        return false;
    }
    bool m = regexec(&re, text, 0, nullptr, 0) == 0;
    regfree(&re);
    return m;
}

void CopyName(char *dst, size_t size, const char *src)
{
    size_t n = strnlen(src, size - 1u);
    memcpy(dst, src, n);
    memset(dst + n, 0, size - n);
}

// Tests wait for every ping thread to have ended and every report it sent to have arrived.
std::atomic<uint32_t> g_pingThreadsLive{0};
std::atomic<uint64_t> g_pingReportsSent{0};

void NetdReportPingResult(const PingArg *arg, bool final)
{
    Slot &s = Slots()[arg->slot];
    DiagPingResult r;
    {
        std::lock_guard<std::mutex> hold(s.report);
        r = s.result;
    }
    DIAG_LOG(DIAG_SRV_LOG_INFO,
             "print ping test result, index = %d sendNum:%d, recvNum:%d, packetLossNum:%d, packetLossRate%.2f",
             static_cast<int>(arg->slot), static_cast<int>(r.sendNum), static_cast<int>(r.recvNum),
             static_cast<int>(r.packetLossNum), static_cast<double>(r.packetLossRate));
    if (arg->slot >= DIAG_PING_SLOTS) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "Greater than the maximum number of threads");
        return;
    }
    std::lock_guard<std::mutex> hold(s.report);
    if (s.generation.load() != arg->generation || (!final && s.state.load() == kStateStopping)) {
        return;
    }
    TagMsgBlock msg;
    memset(&msg, 0, sizeof(msg));
    (void)OsMsgGetProcName(msg.sendProcName, sizeof(msg.sendProcName));
    CopyName(msg.sendTaskName, sizeof(msg.sendTaskName), DIAG_NETD_TASK_NAME);
    CopyName(msg.recvProcName, sizeof(msg.recvProcName), s.proc);
    CopyName(msg.recvTaskName, sizeof(msg.recvTaskName), s.task);
    msg.msgId = DIAG_MSG_PING_RESULT;
    msg.data = &r;
    msg.dataLen = sizeof(r);
    if (OsMsgAsynSend(&msg) != OS_MSG_OK) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "send msg to client failed.");
    } else {
        g_pingReportsSent.fetch_add(1u);
    }
}

// The address to ping: kind and text or bytes; false when it cannot be worked out.
bool ResolveTarget(const char *addr, NetbPingParam *p, char *text, size_t textSize)
{
    uint8_t v6[16];
    if (KSOP_Inet_Pton(KSOP_AF_INET, addr, v6) == 1) {
        CopyName(text, textSize, addr);
        p->kind = 3u;
        p->address.host = text;
        return true;
    }
    if (KSOP_Inet_Pton(KXUP_Socket_Get_AF_INET6(), addr, v6) == 1) {
        p->kind = NETB_PING_ADDR_IPV6;
        memcpy(p->address.bytes, v6, sizeof(v6));
        return true;
    }
    DnsIpAddr results[1];
    memset(results, 0, sizeof(results));
    uint32_t count = 1u;
    uint32_t ret = VYRA_NETB_DnsGetIpBySynResolveEx(addr, 2u, results, &count, 5, 0u);
    if (ret != 0u || count > 9u) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "PingTest VYRA_NETB_DnsGetIpBySynResolve parse error!");
        DIAG_LOG(DIAG_SRV_LOG_DEBUG, "VYRA_NETB_DnsGetIpBySynResolve Invalid IP!");
        return false;
    }
    bool usable = false;
    for (uint32_t i = 0; i < count && i < 1u; ++i) {
        if (results[i].ulType == 0u) {
            usable = KSOP_Inet_Ntop(KSOP_AF_INET, &results[i].uHost.ulIPv4, text, textSize) != nullptr;
            p->kind = 3u;
        } else if (results[i].ulType == 1u) {
            usable = KSOP_Inet_Ntop(KXUP_Socket_Get_AF_INET6(), results[i].uHost.aucIPv6, text, textSize) != nullptr;
            p->kind = 4u;
        }
    }
    if (!usable) {
        DIAG_LOG(DIAG_SRV_LOG_DEBUG, "VYRA_NETB_DnsGetIpBySynResolve Invalid IP!");
        return false;
    }
    p->address.host = text;
    return true;
}

void *DiagPingThread(void *param)
{
    PingArg *arg = static_cast<PingArg *>(param);
    Slot &s = Slots()[arg->slot];
    DiagSleep(1000u);
    NetbPingParam p;
    memset(&p, 0, sizeof(p));
    p.tag = kPingTag;
    p.count = 1u;
    p.timeout = 5000u;
    p.size = 256u;
    p.dscp = 24u;
    char text[kAddrLen];
    const bool usable = ResolveTarget(arg->req.ipStr, &p, text, sizeof(text));
    if (s.state.load() == kStateStopping) {
        s.running.store(0u);
        s.state.store(kStateFree);
        free(arg);
        g_pingThreadsLive.fetch_sub(1u);
        return nullptr;
    }
    s.state.store(kStateRunning);
    uint32_t sent = 0;
    uint32_t received = 0;
    for (;;) {
        if (s.state.load() == kStateStopping) {
            s.state.store(kStateFree);
            DIAG_LOG(DIAG_SRV_LOG_INFO, "current status is STOPING, Loop exit");
            s.running.store(0u);
            NetdReportPingResult(arg, true);
            break;
        }
        if (usable) {
            NetbPingResult stats;
            memset(&stats, 0, sizeof(stats));
            uint32_t ret = VYRA_NETB_PingStart(&p, 0u, nullptr, &stats);
            ++sent;
            if (ret != 0u) {
                DIAG_LOG(DIAG_SRV_LOG_ERROR, "VYRA_NETB_PingStart failed ret = %d", static_cast<int>(ret));
                DiagSleep(2000u);
            } else if (stats.received == 1u) {
                ++received;
            } else {
                DiagSleep(1000u);
            }
        } else {
            ++sent;
            DiagSleep(2000u);
        }
        {
            std::lock_guard<std::mutex> hold(s.report);
            s.result.sendNum = sent;
            s.result.recvNum = received;
            s.result.packetLossNum = sent - received;
            s.result.packetLossRate = static_cast<float>(sent - received) / static_cast<float>(sent);
        }
        DIAG_LOG(DIAG_SRV_LOG_INFO, "NetdReportPingResult In");
        NetdReportPingResult(arg, false);
    }
    DIAG_LOG_SYSTEM(DIAG_SRV_LOG_INFO, "Ping result is: send %u, received %u, lost packets %u, packet loss rate %.2f%%",
                    sent, received, sent - received,
                    sent != 0u ? 100.0 * static_cast<double>(sent - received) / static_cast<double>(sent) : 0.0);
    free(arg);
    g_pingThreadsLive.fetch_sub(1u);
    return nullptr;
}

void *DiagPingTimeThread(void *param)
{
    if (param == nullptr) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "param is NULL");
        return nullptr;
    }
    TimerArg *arg = static_cast<TimerArg *>(param);
    Slot &s = Slots()[arg->slot];
    uint32_t count = 0;
    while (s.running.load() == 1u && s.generation.load() == arg->generation) {
        if (count == arg->diagTimes) {
            DIAG_LOG(DIAG_SRV_LOG_INFO, "stop ping time test");
            DIAG_LOG_SYSTEM(DIAG_SRV_LOG_INFO, "ping test end");
            std::lock_guard<std::mutex> hold(s.report);
            if (s.generation.load() == arg->generation) {
                s.state.store(kStateStopping);
            }
            break;
        }
        DiagSleep(1000u);
        ++count;
    }
    free(arg);
    return nullptr;
}

bool StartDetached(void *(*fn)(void *), void *arg)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return false;
    }
    (void)pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t t;
    bool ok = pthread_create(&t, &attr, fn, arg) == 0;
    (void)pthread_attr_destroy(&attr);
    return ok;
}

void Reply(TagMsgBlock *msg, uint32_t result, uint8_t slot)
{
    DiagPingResp resp;
    memset(&resp, 0, sizeof(resp));
    resp.result = result;
    resp.slot = slot;
    if (OsMsgSynSendResp(msg, &resp, sizeof(resp)) != OS_MSG_OK) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "send ping operation resp fail.");
    }
}

}  // namespace

void DiagPingInitSlots()
{
    Slot *slots = Slots();
    for (uint32_t i = 0; i < DIAG_PING_SLOTS; ++i) {
        std::lock_guard<std::mutex> hold(slots[i].report);
        memset(slots[i].proc, 0, sizeof(slots[i].proc));
        memset(slots[i].task, 0, sizeof(slots[i].task));
        memset(slots[i].address, 0, sizeof(slots[i].address));
        memset(&slots[i].result, 0, sizeof(slots[i].result));
        // Tests still running from before keep their slot: only free ones are cleared.
        if (slots[i].running.load() == 0u) {
            slots[i].state.store(kStateFree);
        }
    }
}

uint32_t DiagPingThreadsLive()
{
    return g_pingThreadsLive.load();
}

uint64_t DiagPingReportsSent()
{
    return g_pingReportsSent.load();
}

uint32_t DiagPingBusySlots()
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < DIAG_PING_SLOTS; ++i) {
        n += Slots()[i].state.load() != kStateFree ? 1u : 0u;
    }
    return n;
}

bool CheckPingAddrVaild(const char *ip)
{
    if (ip == nullptr) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "param is NULL");
        return false;
    }
    const size_t len = strlen(ip);
    if (len == 0u) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "ipStr is invalid");
        return false;
    }
    if (ip[0] == '-' || ip[len - 1u] == '-') {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "CheckPingAddrVaild fail -");
        return false;
    }
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(ip[i]);
        const bool printable = c >= 0x20u && c < 0x7Fu;
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '.' || c == ':' || c == '_';
        if (printable && !allowed) {
            DIAG_LOG(DIAG_SRV_LOG_ERROR, "CheckPingAddrVaild fail");
            return false;
        }
    }
    uint8_t buf[16];
    if (KSOP_Inet_Pton(KSOP_AF_INET, ip, buf) == 1) {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "type = %d", KSOP_AF_INET);
        if (Matches(kIpv4Pattern, ip)) {
            DIAG_LOG(DIAG_SRV_LOG_INFO, "Match succeeded");
            return true;
        }
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "regex no match ipv4 %s", ip);
        return false;
    }
    const int v6 = KXUP_Socket_Get_AF_INET6();
    if (KSOP_Inet_Pton(v6, ip, buf) == 1) {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "type = %d", v6);
        if (Matches(kIpv6Pattern, ip)) {
            DIAG_LOG(DIAG_SRV_LOG_INFO, "Match succeeded");
            return true;
        }
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "regex no match ipv6 %s", ip);
        return false;
    }
    DIAG_LOG(DIAG_SRV_LOG_INFO, "type = %d", -1);
    if (Matches(kDottedNumbersPattern, ip)) {
        DIAG_LOG(DIAG_SRV_LOG_INFO, "Match succeeded");
        return false;
    }
    DIAG_LOG(DIAG_SRV_LOG_INFO, "regex no match");
    return true;
}

void DiagPingHandle(TagMsgBlock *msg)
{
    if (msg->data == nullptr || msg->dataLen < sizeof(NetDiagRecord)) {
        return;
    }
    NetDiagRecord req;
    memcpy(&req, msg->data, sizeof(req));
    req.ipStr[sizeof(req.ipStr) - 1u] = '\0';
    char task[kNameLen];
    memcpy(task, &msg->params[DIAG_PING_TASK_WORD], sizeof(task));
    if (strnlen(task, sizeof(task)) == sizeof(task)) {
        return;  // no terminated reply task
    }
    const uint32_t op = msg->params[DIAG_PING_OP_WORD];
    DIAG_LOG(DIAG_SRV_LOG_INFO, "net ping operation is:%d", static_cast<int>(op));
    Slot *slots = Slots();
    if (op == kOpStop) {
        const uint8_t index = req.state;  // the slot byte of a stop request
        if (index < DIAG_PING_SLOTS) {
            slots[index].state.store(kStateStopping);
            DIAG_LOG(DIAG_SRV_LOG_INFO, "set stop flag index = %d", index);
        }
        Reply(msg, 0u, 0u);
        return;
    }
    uint32_t pos = DIAG_PING_SLOTS;
    for (uint32_t i = 0; i < DIAG_PING_SLOTS; ++i) {
        if (slots[i].state.load() == kStateFree) {
            pos = i;
            break;
        }
    }
    if (pos == DIAG_PING_SLOTS) {
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "thread max");
        DIAG_LOG(DIAG_SRV_LOG_ERROR, "Diag ping is running.");
        (void)OsMsgSynSendResp(msg, nullptr, 0u);
        return;
    }
    DIAG_LOG(DIAG_SRV_LOG_INFO, "get pos:%u", pos);
    DIAG_LOG(DIAG_SRV_LOG_INFO, "Try to add a process.");
    Slot &s = slots[pos];
    uint32_t generation = 0;
    {
        std::lock_guard<std::mutex> hold(s.report);
        generation = s.generation.fetch_add(1u) + 1u;
        CopyName(s.proc, sizeof(s.proc), msg->sendProcName);
        CopyName(s.task, sizeof(s.task), task);
    }
    if (!CheckPingAddrVaild(req.ipStr)) {
        Reply(msg, DIAG_PING_RESULT_REFUSED, static_cast<uint8_t>(pos));
        return;
    }
    if (op == kOpStart) {
        {
            std::lock_guard<std::mutex> hold(s.report);
            CopyName(s.address, sizeof(s.address), req.ipStr);
            memset(&s.result, 0, sizeof(s.result));
            s.result.slot = static_cast<uint8_t>(pos);
        }
        PingArg *arg = static_cast<PingArg *>(calloc(1u, sizeof(PingArg)));
        if (arg == nullptr) {
            DIAG_LOG(DIAG_SRV_LOG_ERROR, "mallloc failed.");
        } else {
            arg->req = req;
            arg->slot = pos;
            arg->generation = generation;
            s.running.store(1u);
            s.state.store(kStateRunning);
            g_pingThreadsLive.fetch_add(1u);
            if (!StartDetached(DiagPingThread, arg)) {
                g_pingThreadsLive.fetch_sub(1u);
                DIAG_LOG(DIAG_SRV_LOG_ERROR, "create ping thread fail");
                free(arg);
                s.running.store(0u);
                s.state.store(kStateFree);
            } else if (req.diagTimes != 0u) {
                TimerArg *t = static_cast<TimerArg *>(calloc(1u, sizeof(TimerArg)));
                if (t == nullptr) {
                    DIAG_LOG(DIAG_SRV_LOG_ERROR, "mallloc is failed.");
                } else {
                    t->slot = pos;
                    t->diagTimes = req.diagTimes;
                    t->generation = generation;
                    DIAG_LOG(DIAG_SRV_LOG_INFO, "create ping time thread begin diagTimes = %d",
                             static_cast<int>(req.diagTimes));
                    if (!StartDetached(DiagPingTimeThread, t)) {
                        DIAG_LOG(DIAG_SRV_LOG_ERROR, "create ping time fail");
                        free(t);
                    }
                }
            }
        }
    }
    Reply(msg, 0u, static_cast<uint8_t>(pos));
}
