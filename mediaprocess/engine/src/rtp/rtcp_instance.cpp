// The RTCP instance: its record as registry hooks, the channel tables, the periodic compound
// report and the feedback packets it queues for the transport, the raw ARQ packets, the parse of
// what arrives on its port and the round trip it keeps.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "rtp_bytes.h"
#include "rtp_instance_internal.h"
#include "rtp_jitter.h"
#include "rtp_pool.h"
#include "rtp_util.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_rtcp.h"

static_assert(sizeof(RtcpChannel) == 16, "channel entry");
static_assert(sizeof(RtcpRateRecord) == 36, "rate record");
static_assert(sizeof(RtcpFlowEntry) == 72, "multi-flow entry");
static_assert(sizeof(RtcpChannelTable) == 4084, "channel table");
static_assert(sizeof(RtcpReportBody) == 792, "orphan SR");
// The record with native pointers and the two counters of reports from foreign hosts at its end.
static_assert(offsetof(RtcpInstance, sendTable) == 904, "RTCP instance layout");
static_assert(sizeof(RtcpInstance) == 9128, "RTCP instance");

#define CLOG(level, format, ...) \
    RtpLog(RTP_LOG_RTCP, level, "[%s][%d] " format, __FUNCTION__, __LINE__, ##__VA_ARGS__)

namespace {

constexpr const char *kModule = "RTCP";
constexpr uint32_t kTickUs = 1000001;
constexpr uint32_t kSecondUs = 1000000;
constexpr uint32_t kArqTtlMaxMs = 3000;
constexpr uint32_t kForeignLogMs = 1000;
constexpr uint32_t kDetachSearch = 254;
// The report count of an SR has five bits: a 32nd block would be announced as none.
constexpr uint32_t kReportBlocks = 31;
constexpr uint32_t kArqSubTypeOffset = 24; // a probe's sub-type word

std::once_flag g_typeOnce;

RtcpInstance *RecordOf(const RtpComInstance *entry)
{
    if (entry == nullptr || RtpComTypeOf(entry->id) != RTP_COM_TYPE_RTCP ||
        entry->recordSize != sizeof(RtcpInstance)) {
        return nullptr;
    }
    return static_cast<RtcpInstance *>(entry->object);
}

struct RtcpLocked {
    RtpComInstance *entry = nullptr;
    RtcpInstance *rtcp = nullptr;
    explicit RtcpLocked(uint32_t handle)
    {
        if (RtpComIdIsValid(handle)) {
            entry = RtpComLock(handle);
            rtcp = RecordOf(entry);
        }
    }
    ~RtcpLocked()
    {
        if (entry != nullptr) {
            RtpComUnlock(entry);
        }
    }
    RtcpLocked(const RtcpLocked &) = delete;
    RtcpLocked &operator=(const RtcpLocked &) = delete;
};

RtcpChannelTable *TableOf(RtcpInstance *rtcp, uint32_t rtpHandle)
{
    const uint32_t dir = RtpComDirOf(rtpHandle);
    return dir == RTP_COM_DIR_RECV ? &rtcp->recvTable : dir == RTP_COM_DIR_SEND ? &rtcp->sendTable : nullptr;
}

RtcpChannel *FindChannel(RtcpChannelTable *table, uint32_t handle)
{
    for (uint32_t i = 0; i < table->count; ++i) {
        if (table->entries[i].handle == handle) {
            return &table->entries[i];
        }
    }
    return nullptr;
}

// The first running channel whose SSRC is ssrc.
RtcpChannel *MatchSsrc(RtcpChannelTable *table, uint32_t ssrc)
{
    for (uint32_t i = 0; i < table->count; ++i) {
        const uint32_t h = table->entries[i].handle;
        if (RtpGetSSRC(h) == ssrc && RtpGetIsRunning(h) == 1) {
            return &table->entries[i];
        }
    }
    return nullptr;
}

bool RemoveChannel(RtcpChannelTable *table, uint32_t handle)
{
    const uint32_t n = table->count < kDetachSearch ? table->count : kDetachSearch;
    for (uint32_t i = 0; i < n; ++i) {
        if (table->entries[i].handle != handle) {
            continue;
        }
        std::memmove(&table->entries[i], &table->entries[i + 1],
                     (table->count - i - 1u) * sizeof(table->entries[0]));
        table->count -= 1;
        std::memset(&table->entries[table->count], 0, sizeof(table->entries[0]));
        return true;
    }
    return false;
}

QueueBuffer *Alloc(const char *function)
{
    QueueBuffer *buf = RtpApiAllocBuffer();
    if (buf == nullptr) {
        RtpLog(RTP_LOG_RTCP, RTP_LOG_ERROR, "[%s][%d] RTP_ALLOC_BUFFER failed", function, __LINE__);
    }
    return buf;
}

// The CNAME of every compound packet the process sends: one random name for the process, so
// that a peer binds all its streams to one participant.
const char *Cname()
{
    static char name[40];
    static std::once_flag once;
    std::call_once(once, [] {
        (void)std::snprintf(name, sizeof(name), "%08x%08x@corvalink", RtpUtilRand(), RtpUtilRand());
    });
    return name;
}

// The SSRC the instance reports and asks with: its first send channel's, else its own.
uint32_t OwnSsrc(const RtcpInstance *rtcp)
{
    return rtcp->sendTable.count == 0 ? rtcp->localSsrc : RtpGetSSRC(rtcp->sendTable.entries[0].handle);
}

// The head of every compound packet: an SR with the sender information of the next send channel
// in turn when it has sent packets, else an RR in the name of the instance's own SSRC; the n
// report blocks in either; then the SDES chunk with the CNAME. The bytes written; the SSRC it
// reports with in *sender.
uint32_t PackHead(RtcpInstance *rtcp, uint8_t *dest, uint32_t room, const RtcpReportBlock *blocks, uint32_t n,
                  uint32_t *sender)
{
    RtcpReportRecord rec;
    std::memset(&rec, 0, sizeof(rec));
    bool sr = false;
    if (rtcp->sendTable.count != 0) {
        if (rtcp->reportIndex >= rtcp->sendTable.count) {
            rtcp->reportIndex = 0;
        }
        const uint32_t h = rtcp->sendTable.entries[rtcp->reportIndex].handle;
        rtcp->reportIndex += 1;
        sr = RtpFillSendReport(h, &rec.body.ssrc, &rec.body.u.sr.info) == 0 && rec.body.u.sr.info.packetCount != 0;
    }
    if (!sr) {
        rec.body.ssrc = rec.body.ssrc != 0 ? rec.body.ssrc : OwnSsrc(rtcp);
    }
    const uint32_t count = n < RTCP_MAX_BLOCKS ? n : RTCP_MAX_BLOCKS;
    RtcpReportBlock *into = sr ? rec.body.u.sr.blocks : rec.body.u.rrBlocks;
    for (uint32_t k = 0; k < count; ++k) {
        into[k] = blocks[k];
    }
    uint32_t len = sr ? RtcpPackSR(dest, room, &rec, count) : RtcpPackRR(dest, room, &rec, count);
    len += RtcpPackSdesCname(dest + len, room - len, rec.body.ssrc, Cname());
    *sender = rec.body.ssrc;
    return len;
}

void Queue(RtcpInstance *rtcp, QueueBuffer *buf, uint32_t len)
{
    buf->len = len;
    RtpJbListAppend(&rtcp->sendList, buf);
}

bool HasTransport(const RtcpInstance *rtcp, const char *function)
{
    if (rtcp->transport == 0 || TransportIsAttached(rtcp->transport, rtcp->entry->id) == 0) {
        RtpLog(RTP_LOG_RTCP, RTP_LOG_ERROR, "[%s][%d] Invaild transport", function, __LINE__);
        return false;
    }
    return true;
}

// A feedback packet: the report head without blocks, then what add writes behind it.
template <typename F>
uint32_t SendFeedback(uint32_t handle, const char *function, F add)
{
    RtcpLocked l(handle);
    if (l.rtcp == nullptr) {
        RtpLog(RTP_LOG_RTCP, RTP_LOG_ERROR, "[%s][%d] Invaild rtcp instance", function, __LINE__);
        return 1;
    }
    if (!HasTransport(l.rtcp, function)) {
        return 1;
    }
    QueueBuffer *buf = Alloc(function);
    if (buf == nullptr) {
        return 1;
    }
    const uint32_t room = buf->len;
    uint32_t sender = 0;
    uint32_t len = PackHead(l.rtcp, buf->data, room, nullptr, 0, &sender);
    len += add(l.rtcp, buf->data + len, room - len, sender);
    Queue(l.rtcp, buf, len);
    return 0;
}

// Only the remote host may report and request: anyone else could otherwise steer retransmission,
// bit rates and key frames of the session.
bool FromRemote(RtcpInstance *rtcp, const TransSockAddr &source)
{
    TransSockAddr remote;
    if (rtcp->transport == 0 || TransportGetRemoteAddr(rtcp->transport, &remote) != 0 || remote.sin6_family == 0 ||
        RtpUtilSameHost(remote, source)) {
        return true;
    }
    rtcp->foreignDrops += 1;
    const uint32_t now = RtpUtilGetMsTime();
    if (rtcp->foreignLogMs == 0 || RtpUtilElapsedMs(now, rtcp->foreignLogMs) >= kForeignLogMs) {
        rtcp->foreignLogMs = now == 0 ? 1u : now;
        char text[64] = {0};
        char masked[64] = {0};
        (void)RtpUtilAddrToStr(reinterpret_cast<const sockaddr *>(&source), text, sizeof(text));
        MediaIpAdapterFilterIpStr(text, masked, sizeof(masked));
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__,
                    "rtcp %#x: packet from %s is not the remote host, dropped (%u so far)", rtcp->entry->id, masked,
                    rtcp->foreignDrops);
    }
    return false;
}

// ---- Parsing -----------------------------------------------------------------------------------

void HandleSr(RtcpInstance *rtcp, const uint8_t *p, uint32_t len, bool isSr)
{
    RtcpReportRecord rec;
    const int32_t ret = isSr ? RtcpUnpackSR(p, len, &rec) : RtcpUnpackRR(p, len, &rec);
    if (ret < 0) {
        return;
    }
    const uint32_t rc = rec.first & 0x1Fu;
    if (isSr) {
        RtcpChannel *ch = MatchSsrc(&rtcp->recvTable, rec.body.ssrc);
        if (ch != nullptr) {
            (void)RtpLiRecvSR(ch->handle, rtcp->entry->id, &rec.body);
            rtcp->orphanSrTimeMs = 0;
        } else {
            rtcp->orphanSr = rec.body;
            const uint32_t now = RtpUtilGetMsTime();
            rtcp->orphanSrTimeMs = now == 0 ? 1u : now;
        }
    }
    const RtcpReportBlock *blocks = isSr ? rec.body.u.sr.blocks : rec.body.u.rrBlocks;
    for (uint32_t k = 0; k < rc && k < RTCP_MAX_BLOCKS; ++k) {
        const RtcpReportBlock &b = blocks[k];
        RtcpChannel *ch = MatchSsrc(&rtcp->sendTable, b.ssrc);
        if (ch != nullptr) {
            (void)RtpLiRecvSrcList(ch->handle, &b);
            if (rtcp->sendLossNotify != nullptr) {
                rtcp->sendLossNotify(rtcp->entry->owner, ch->handle, (b.lost >> 24) * 1000u / 256u);
            }
        }
        RtpUtilCalcRtt(b.lsr, b.dlsr, &rtcp->rttMs);
    }
}

void HandleApp(RtcpInstance *rtcp, const uint8_t *p, uint32_t len)
{
    if (len >= 12 && std::memcmp(p + 8, "CTLN", 4) == 0) {
        uint32_t sender = 0;
        RtcpCtlnItem items[RTCP_MAX_ITEMS];
        const int32_t n = RtcpUnpackCtln(p, len, &sender, items);
        for (int32_t k = 0; k < n; ++k) {
            RtcpChannel *ch = MatchSsrc(&rtcp->sendTable, items[k].ssrc);
            if (ch != nullptr) {
                (void)RtpRecvContinueLostNum(ch->handle, items[k].count);
                ch->ctlnCount += 1;
            }
        }
        return;
    }
    if (rtcp->sendTable.count != 0) {
        rtcp->sendTable.entries[0].appCount += 1;
    }
}

// 1 when a NACK names no running send channel and the element asks for strict matching.
uint32_t HandleRtpFb(RtcpInstance *rtcp, const uint8_t *p, uint32_t len, const TransMatch *match)
{
    const uint32_t fmt = p[0] & 0x1Fu;
    RtcpFeedbackRecord rec;
    if (fmt == RTCP_FMT_NACK) {
        const int32_t n = RtcpUnpackNack(p, len, &rec);
        if (n <= 0) {
            return 0;
        }
        RtcpChannel *ch = MatchSsrc(&rtcp->sendTable, rec.mediaSsrc);
        if (ch == nullptr) {
            if (match->rtcp != 0) {
                CLOG(RTP_LOG_ERROR, "match ssrc %#x falied", rec.mediaSsrc);
                return 1;
            }
            if (rtcp->sendTable.count == 0) {
                return 0;
            }
            ch = &rtcp->sendTable.entries[0];
        }
        (void)RtpLiRecvRtpFb(ch->handle, rtcp->entry->id, RTCP_FMT_NACK, static_cast<uint32_t>(n), rec.u.nack);
        return 0;
    }
    if (fmt == RTCP_FMT_TMMBR || fmt == RTCP_FMT_TMMBN) {
        const int32_t n = RtcpUnpackTmmbx(p, len, &rec);
        if (n < 0) {
            return 0; // shorter than a TMMBR or TMMBN can be
        }
        RtcpRateRecord records[RTCP_RATE_RECORDS];
        uint32_t count = 0;
        for (int32_t k = 0; k < n && count < RTCP_RATE_RECORDS; ++k) {
            RtcpChannelTable *table = fmt == RTCP_FMT_TMMBR ? &rtcp->sendTable : &rtcp->recvTable;
            RtcpChannel *ch = MatchSsrc(table, rec.u.tmmb[k].ssrc);
            RtcpRateRecord &r = records[count];
            r.handle = ch != nullptr ? ch->handle : 0u;
            r.kbps = RtcpTmmbrKbps(rec.u.tmmb[k].word);
            std::memcpy(r.source, &match->source, sizeof(r.source));
            MediaProLog(MEDIAPRO_LOG_INFO, kModule, __FILE__, __LINE__, "Recv tmmb%d %u/%u Instance=%lx ssrc=%#x %ukbps",
                        static_cast<int>(fmt), static_cast<uint32_t>(k + 1), static_cast<uint32_t>(n),
                        static_cast<unsigned long>(r.handle), rec.u.tmmb[k].ssrc, r.kbps);
            count += 1;
        }
        const RtcpRateNotify notify = fmt == RTCP_FMT_TMMBR ? rtcp->tmmbrNotify : rtcp->tmmbnNotify;
        if (notify != nullptr) {
            notify(rtcp->entry->owner, records, count);
        }
        return 0;
    }
    CLOG(RTP_LOG_ERROR, "Unkown RTP-FB %d", static_cast<int>(fmt));
    return 0;
}

void HandlePsFb(RtcpInstance *rtcp, const uint8_t *p, uint32_t len, const TransMatch *match)
{
    const uint32_t fmt = p[0] & 0x1Fu;
    RtcpFeedbackRecord rec;
    uint32_t ssrc = 0;
    if (fmt == RTCP_FMT_FIR) {
        if (RtcpUnpackFir(p, len, &rec) < 0) {
            return;
        }
        ssrc = rec.u.fir.ssrc;
    } else if (fmt == RTCP_FMT_PLI) {
        if (RtcpUnpackPli(p, len, &rec) < 0) {
            return;
        }
        ssrc = rec.mediaSsrc;
    } else {
        CLOG(RTP_LOG_ERROR, "Unkown PS-FB %d", static_cast<int>(fmt));
        return;
    }
    RtcpChannel *ch = MatchSsrc(&rtcp->sendTable, ssrc);
    if (ch == nullptr && rtcp->sendTable.count != 0) {
        ch = &rtcp->sendTable.entries[0];
        if (fmt == RTCP_FMT_FIR) {
            CLOG(RTP_LOG_ERROR, "FIR ssrc[%x] is not valied, use default handle.", ssrc);
        } else {
            CLOG(RTP_LOG_ERROR, "PLI ssrc[%x] is not valied, use default handle.", ssrc);
        }
    }
    if (fmt == RTCP_FMT_FIR) {
        std::memcpy(rtcp->lastFirSource, &match->source, sizeof(rtcp->lastFirSource));
    }
    if (ch == nullptr) {
        return;
    }
    ch->iframeCount += 1;
    if (rtcp->firNotify != nullptr) {
        rtcp->firNotify(rtcp->entry->owner, ch->handle);
    }
}

void SendRaw(RtcpInstance *rtcp, const uint8_t *bytes, uint32_t len)
{
    if (TransportSendRaw(rtcp->transport, bytes, len) != 0) {
        CLOG(RTP_LOG_ERROR, "Send to transport error");
    }
}

void HandleArq(RtcpInstance *rtcp, const uint8_t *p, uint32_t len)
{
    RtpArqInfo info;
    if (len != RTP_ARQ_LEN || RtpUnpackArq(p, len, &info) != 0) {
        CLOG(RTP_LOG_ERROR, "Wrong ARQ format");
        return;
    }
    if (info.kind == RTP_ARQ_REQUEST) {
        if (rtcp->sendTable.count != 0) {
            (void)RtpLiRecvArqRequest(rtcp->sendTable.entries[0].handle, rtcp->entry->id,
                                      info.firstSeq & 0xFFFFu, info.mask);
        }
        return;
    }
    if (info.kind != RTP_ARQ_PROBE) {
        return;
    }
    if (info.subType == RTP_ARQ_PROBE_ANSWER) {
        const uint32_t ttl = RtpUtilElapsedMs(RtpUtilGetMsTime(), info.timeMs);
        if (ttl <= kArqTtlMaxMs) {
            rtcp->rttMs = ttl;
            CLOG(RTP_LOG_INFO, "ARQ ttl=%u ms", ttl);
        } else {
            CLOG(RTP_LOG_ERROR, "ttl(%d) is error", static_cast<int>(ttl));
        }
        return;
    }
    if (info.subType == RTP_ARQ_PROBE_REQUEST) {
        // The same bytes back, the sub-type saying answer.
        uint8_t out[RTP_ARQ_LEN];
        std::memcpy(out, p, sizeof(out));
        out[kArqSubTypeOffset] = 0;
        out[kArqSubTypeOffset + 1] = 0;
        out[kArqSubTypeOffset + 2] = 0;
        out[kArqSubTypeOffset + 3] = RTP_ARQ_PROBE_ANSWER;
        SendRaw(rtcp, out, sizeof(out));
    }
}

} // namespace

// ---- Life cycle ------------------------------------------------------------------------------

uint32_t RtcpRegisterInstanceType(void)
{
    std::call_once(g_typeOnce, [] {
        (void)RtpComRegisterType(RTP_COM_TYPE_RTCP, RtcpInstanceInit, RtcpInstanceDestroy, RtcpInstancePrint);
    });
    return 0;
}

uint32_t RtcpInstanceInit(RtpComInstance *entry, uint32_t direction)
{
    CLOG(RTP_LOG_FUNCTION, "dir=%d", static_cast<int>(direction));
    auto *rtcp = static_cast<RtcpInstance *>(std::calloc(1, sizeof(RtcpInstance)));
    if (rtcp == nullptr) {
        CLOG(RTP_LOG_ERROR, "malloc error");
        return 1;
    }
    rtcp->entry = entry;
    rtcp->rttMs = RTCP_RTT_DEFAULT_MS;
    do {
        rtcp->localSsrc = RtpUtilRand();
    } while (rtcp->localSsrc == 0);
    RtpJbInitList(&rtcp->sendList);
    entry->object = rtcp;
    entry->recordSize = sizeof(RtcpInstance);
    return 0;
}

void RtcpInstanceDestroy(RtpComInstance *entry)
{
    RtcpInstance *rtcp = RecordOf(entry);
    if (rtcp == nullptr) {
        return;
    }
    if (rtcp->transport != 0) {
        TransportDetachFromDestructor(rtcp->transport, entry->id);
    }
    // Channels still attached forget this instance.
    for (RtcpChannelTable *t : {&rtcp->sendTable, &rtcp->recvTable}) {
        for (uint32_t i = 0; i < t->count; ++i) {
            RtpComInstance *slot = RtpComSlotFromDestructor(t->entries[i].handle);
            if (slot != nullptr && RtpComTypeOf(slot->id) == RTP_COM_TYPE_RTP && slot->object != nullptr &&
                slot->lock == entry->lock) {
                static_cast<RtpInstance *>(slot->object)->rtcp = 0;
            }
        }
    }
    RtpFreeList(&rtcp->sendList);
    std::free(rtcp);
    entry->object = nullptr;
}

uint32_t RtcpInstancePrint(RtpComInstance *entry, char *text, uint32_t room)
{
    const RtcpInstance *rtcp = RecordOf(entry);
    if (rtcp == nullptr || text == nullptr || room == 0) {
        return 0;
    }
    uint32_t n = RtpUtilAppendText(text, room, "RTT=%u Cache=%u EncryptError=%u sendPkgCnt=%u\r\n", rtcp->rttMs,
                                   rtcp->sendList.count, rtcp->encryptErrors, rtcp->sendCalls);
    n += RtpUtilAppendText(text, room, "\r\nsendtbl=%u\r\n", rtcp->sendTable.count);
    for (uint32_t i = 0; i < rtcp->sendTable.count; ++i) {
        const RtcpChannel &c = rtcp->sendTable.entries[i];
        n += RtpUtilAppendText(text, room, "[%2u]=%#-10x recvIframeCnt=%u recvNetateCnt=%u recvCtlnCnt=%u\r\n", i,
                               c.handle, c.iframeCount, c.appCount, c.ctlnCount);
    }
    n += RtpUtilAppendText(text, room, "\r\nrecvtbl=%u\r\n", rtcp->recvTable.count);
    for (uint32_t i = 0; i < rtcp->recvTable.count; ++i) {
        const RtcpChannel &c = rtcp->recvTable.entries[i];
        n += RtpUtilAppendText(text, room, "[%2u]=%#-10x reqIframeCnt=%u reqNetateCnt=%u reqCtlnCnt=%u\r\n", i,
                               c.handle, c.iframeCount, c.appCount, c.ctlnCount);
    }
    n += RtpUtilAppendText(text, room, "\r\ntransport=0x%lx\r\n", static_cast<unsigned long>(rtcp->transport));
    return n;
}

uint32_t RtcpConfigTransport(uint32_t handle, uint32_t transport)
{
    CLOG(RTP_LOG_FUNCTION, "%x %x", handle, transport);
    uint32_t old = 0;
    {
        RtcpLocked l(handle);
        if (l.rtcp == nullptr) {
            CLOG(RTP_LOG_ERROR, "Invaild context");
            return 1;
        }
        old = l.rtcp->transport;
    }
    if (old == transport) {
        CLOG(RTP_LOG_INFO, "same transport");
        return 0;
    }
    if (old != 0 && TransportIsAttached(old, handle)) {
        (void)TransportDetach(old, handle);
    }
    const uint32_t ret = TransportAttach(transport, handle, RtcpRecvData, RtcpSendData, RtcpTransportTick);
    if (ret != 0) {
        return ret;
    }
    RtcpLocked l(handle);
    if (l.rtcp == nullptr) {
        return 1;
    }
    l.rtcp->transport = transport;
    return 0;
}

uint32_t RtcpConfigTransportMultiplex(uint32_t handle, uint32_t direction, uint32_t idLow, uint32_t idHigh,
                                      uint32_t flag)
{
    const uint64_t value = (static_cast<uint64_t>(idHigh) << 32) | idLow;
    CLOG(RTP_LOG_FUNCTION, "hdl=%x value=%llu, len=%u", handle, static_cast<unsigned long long>(value), flag);
    // An RTCP channel both sends and receives, so its own direction cannot choose the half of
    // the header being set: the caller names it.
    if (direction != RTP_COM_DIR_SEND && direction != RTP_COM_DIR_RECV) {
        return 1;
    }
    uint32_t transport = 0;
    {
        RtcpLocked l(handle);
        if (l.rtcp == nullptr) {
            return 1;
        }
        transport = l.rtcp->transport;
    }
    if (transport == 0) {
        return 1;
    }
    // The transport keeps its users' ports by the slot of their ids, as at attachment.
    return TransportConfigMulitplex(transport, RtpComSlotOf(handle) % TRANS_PORTS, direction, value, flag, 0);
}

uint32_t RtcpAttachRtpChannel(uint32_t rtcpHandle, uint32_t rtpHandle)
{
    OsMutex *lock = nullptr;
    {
        RtcpLocked l(rtcpHandle);
        if (l.rtcp == nullptr) {
            CLOG(RTP_LOG_ERROR, "Invaild context %x %x", rtcpHandle, rtpHandle);
            return 1;
        }
        lock = l.entry->lock;
    }
    // Rebound before the RTCP lock is taken again: holding it while waiting for the channel's own
    // lock would take the two in the order opposite to the channel's calls into RTCP.
    if (RtpComSetSync(rtpHandle, lock) != 0) {
        CLOG(RTP_LOG_ERROR, "RtpComSetSync error rtp=%lx", static_cast<unsigned long>(rtpHandle));
        return 1;
    }
    RtcpLocked l(rtcpHandle);
    if (l.rtcp == nullptr) {
        return 1;
    }
    RtcpChannelTable *table = TableOf(l.rtcp, rtpHandle);
    if (table == nullptr) {
        return 1;
    }
    if (FindChannel(table, rtpHandle) != nullptr) {
        CLOG(RTP_LOG_WARNING, "Already attached rtcp=%x rtp=%x", rtcpHandle, rtpHandle);
        return RtpSetRtcpHandle(rtpHandle, rtcpHandle);
    }
    if (table->count >= RTCP_CHANNELS) {
        return 1;
    }
    if (RtpSetRtcpHandle(rtpHandle, rtcpHandle) != 0) {
        return 1;
    }
    std::memset(&table->entries[table->count], 0, sizeof(table->entries[0]));
    table->entries[table->count].handle = rtpHandle;
    table->count += 1;
    return 0;
}

uint32_t RtcpDettachRtpChannel(uint32_t rtcpHandle, uint32_t rtpHandle)
{
    RtcpLocked l(rtcpHandle);
    if (l.rtcp == nullptr) {
        CLOG(RTP_LOG_ERROR, "Invaild context %x %x", rtcpHandle, rtpHandle);
        return 1;
    }
    RtcpChannelTable *table = TableOf(l.rtcp, rtpHandle);
    if (table == nullptr || !RemoveChannel(table, rtpHandle)) {
        return 1;
    }
    return RtpSetRtcpHandle(rtpHandle, 0);
}

void RtcpDettachFromDestructor(uint32_t rtcpHandle, uint32_t rtpHandle)
{
    RtpComInstance *slot = RtpComSlotFromDestructor(rtcpHandle);
    RtpComInstance *user = RtpComSlotFromDestructor(rtpHandle);
    RtcpInstance *rtcp = RecordOf(slot);
    // Attached channels share the RTCP instance's lock, which the destructor's caller holds.
    if (rtcp == nullptr || user == nullptr || slot->lock != user->lock) {
        return;
    }
    RtcpChannelTable *table = TableOf(rtcp, rtpHandle);
    if (table != nullptr) {
        (void)RemoveChannel(table, rtpHandle);
    }
}

namespace {

template <typename F>
uint32_t WithRtcp(uint32_t handle, F f)
{
    RtcpLocked l(handle);
    if (l.rtcp == nullptr) {
        return 1;
    }
    return f(l.rtcp);
}

} // namespace

uint32_t RtcpSetStreamNotify(uint32_t handle, RtcpStreamNotify notify)
{
    return WithRtcp(handle, [&](RtcpInstance *r) {
        r->streamNotify = notify;
        return 0u;
    });
}

#define RTCP_SETTER(name, field, type)                                                                        \
    uint32_t name(uint32_t handle, type notify)                                                              \
    {                                                                                                        \
        CLOG(RTP_LOG_FUNCTION, "%x %x", handle,                                                              \
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(reinterpret_cast<const void *>(notify))));   \
        return WithRtcp(handle, [&](RtcpInstance *r) {                                                       \
            r->field = notify;                                                                               \
            return 0u;                                                                                       \
        });                                                                                                  \
    }

RTCP_SETTER(RtcpSetTmmbrNotify, tmmbrNotify, RtcpRateNotify)
RTCP_SETTER(RtcpSetTmmbnNotify, tmmbnNotify, RtcpRateNotify)
RTCP_SETTER(RtcpSetSndLostNotify, sendLossNotify, RtcpLossNotify)
RTCP_SETTER(RtcpSetFirNotify, firNotify, RtcpFirNotify)

uint32_t RtcpSetAntiLoss(uint32_t handle, uint32_t flag)
{
    return WithRtcp(handle, [&](RtcpInstance *r) {
        r->antiLoss = flag;
        return 0u;
    });
}

uint32_t RtcpGetLastFirSourceAddr(uint32_t handle, uint8_t *out)
{
    return WithRtcp(handle, [&](RtcpInstance *r) {
        if (out == nullptr) {
            CLOG(RTP_LOG_ERROR, "memcpy_s is error!");
            return 1u;
        }
        std::memcpy(out, r->lastFirSource, sizeof(r->lastFirSource));
        return 0u;
    });
}

uint32_t RtcpGetRtt(uint32_t handle)
{
    RtcpLocked l(handle);
    return l.rtcp == nullptr ? RTCP_RTT_DEFAULT_MS : l.rtcp->rttMs;
}

uint32_t RtcpGetMaxRtt(uint32_t handle)
{
    RtcpLocked l(handle);
    return l.rtcp == nullptr ? RTCP_RTT_DEFAULT_MS : l.rtcp->maxRttMs;
}

uint32_t RtcpClearMaxRtt(uint32_t handle)
{
    return WithRtcp(handle, [](RtcpInstance *r) {
        r->maxRttMs = 0;
        return 0u;
    });
}

uint32_t RtcpGetRetransInterval(uint32_t handle, uint32_t fixedMs)
{
    if (fixedMs != 0) {
        return fixedMs;
    }
    const uint32_t rtt = RtcpGetRtt(handle);
    return rtt != 0 ? rtt : RTCP_RTT_DEFAULT_MS;
}

uint32_t RtcpGetRecvCount(uint32_t handle, uint32_t *out)
{
    return WithRtcp(handle, [&](RtcpInstance *r) {
        if (out == nullptr) {
            return 1u;
        }
        *out = r->recvPackets;
        return 0u;
    });
}

uint32_t RtcpGetStateWord(uint32_t handle)
{
    RtcpLocked l(handle);
    return l.rtcp == nullptr ? 0u : l.rtcp->encryptErrors;
}

uint32_t RtpGetRtt(uint32_t handle)
{
    if (!RtpComIdIsValid(handle)) {
        return RTCP_RTT_DEFAULT_MS;
    }
    if (RtpComTypeOf(handle) == RTP_COM_TYPE_RTCP) {
        return RtcpGetRtt(handle);
    }
    uint32_t rtcp = 0;
    {
        RtpLocked l(handle);
        if (l.rtp == nullptr) {
            return RTCP_RTT_DEFAULT_MS;
        }
        rtcp = l.rtp->rtcp;
    }
    return rtcp == 0 ? RTCP_RTT_DEFAULT_MS : RtcpGetRtt(rtcp);
}

// ---- Sending -----------------------------------------------------------------------------------

void RtcpNetworkFeedback(uint32_t handle)
{
    RtcpLocked l(handle);
    RtcpInstance *rtcp = l.rtcp;
    if (rtcp == nullptr) {
        return;
    }
    if (rtcp->transport == 0 || TransportIsAttached(rtcp->transport, handle) == 0) {
        CLOG(RTP_LOG_ERROR, "Invaild transport, rtcp %#x", handle);
        return;
    }
    QueueBuffer *buf = Alloc(__FUNCTION__);
    if (buf == nullptr) {
        return;
    }
    RtcpReportBlock blocks[RTCP_MAX_BLOCKS];
    uint32_t n = 0;
    const uint32_t now = RtpUtilGetMsTime();
    if (rtcp->orphanSrTimeMs != 0 && RtpUtilElapsedMs(now, rtcp->orphanSrTimeMs) != 0) {
        RtcpReportBlock &b = blocks[n++];
        std::memset(&b, 0, sizeof(b));
        b.ssrc = rtcp->orphanSr.ssrc;
        b.lsr = RtcpNtpMiddle(rtcp->orphanSr.u.sr.info.ntpMsw, rtcp->orphanSr.u.sr.info.ntpLsw);
        b.dlsr = RtcpDlsr(RtpUtilElapsedMs(now, rtcp->orphanSrTimeMs));
    }
    for (uint32_t i = 0; i < rtcp->recvTable.count && n < kReportBlocks; ++i) {
        if (RtpFillSource(rtcp->recvTable.entries[i].handle, &blocks[n]) == 0) {
            n += 1;
        }
    }
    const uint32_t room = buf->len;
    uint32_t sender = 0;
    uint32_t len = PackHead(rtcp, buf->data, room, blocks, n, &sender);
    if (rtcp->antiLoss != 0 && rtcp->recvTable.count != 0) {
        RtcpCtlnItem items[RTCP_MAX_ITEMS];
        uint32_t k = 0;
        for (uint32_t i = 0; i < rtcp->recvTable.count && k < RTCP_MAX_ITEMS; ++i) {
            if (RtpFillContinueLostNum(rtcp->recvTable.entries[i].handle, &items[k]) == 0) {
                rtcp->recvTable.entries[i].ctlnCount += 1;
                k += 1;
            }
        }
        len += RtcpPackCtln(buf->data + len, room - len, sender, items, k);
    }
    Queue(rtcp, buf, len);
}

uint32_t RtcpSendPSFB(uint32_t rtcpHandle, uint32_t rtpHandle, uint32_t type)
{
    CLOG(RTP_LOG_FUNCTION, "rtpHdl=%x rtpHdl=%x psType=%x", rtcpHandle, rtpHandle, type);
    return SendFeedback(rtcpHandle, __FUNCTION__, [&](RtcpInstance *rtcp, uint8_t *dest, uint32_t room,
                                                      uint32_t sender) {
        uint32_t len = 0;
        if (type == RTCP_PSFB_PLI) {
            len = RtcpPackPli(dest, room, RtpGetSSRC(rtpHandle));
        } else if (type == RTCP_PSFB_FIR) {
            len = RtcpPackFir(dest, room, RtpGetSSRC(rtpHandle), rtcp->firSeq);
            rtcp->firSeq = static_cast<uint8_t>(rtcp->firSeq + 1u);
        } else {
            CLOG(RTP_LOG_ERROR, "Unsupported type %d", static_cast<int>(type));
            return 0u;
        }
        if (len != 0) {
            RtpPutBe32(dest + 4, sender); // the packet sender's SSRC
        }
        RtcpChannelTable *table = TableOf(rtcp, rtpHandle);
        RtcpChannel *ch = table != nullptr ? FindChannel(table, rtpHandle) : nullptr;
        if (ch != nullptr) {
            ch->iframeCount += 1;
        }
        return len;
    });
}

uint32_t RtcpSendRtpFB(uint32_t rtcpHandle, uint32_t rtpHandle, uint32_t type, uint32_t kbps)
{
    CLOG(RTP_LOG_FUNCTION, "rtcp=%x rtp=%x type=%x", rtcpHandle, rtpHandle, type);
    return SendFeedback(rtcpHandle, __FUNCTION__, [&](RtcpInstance *, uint8_t *dest, uint32_t room, uint32_t sender) {
        if (type != RTCP_RTPFB_TMMBR && type != RTCP_RTPFB_TMMBN) {
            return 0u;
        }
        const RtcpTmmbItem item = {RtpGetSSRC(rtpHandle), RtcpTmmbrWord(kbps)};
        return RtcpPackTmmbx(dest, room, type, sender, &item, 1);
    });
}

uint32_t RtcpSendCompFeekBack(uint32_t rtcpHandle, uint32_t type, const RtcpFlowEntry *entries, uint32_t count)
{
    return SendFeedback(rtcpHandle, __FUNCTION__, [&](RtcpInstance *, uint8_t *dest, uint32_t room, uint32_t sender) {
        if ((type != RTCP_RTPFB_TMMBR && type != RTCP_RTPFB_TMMBN) || entries == nullptr) {
            return 0u;
        }
        RtcpTmmbItem items[RTCP_MAX_ITEMS];
        const uint32_t n = count < RTCP_MAX_ITEMS ? count : RTCP_MAX_ITEMS;
        for (uint32_t k = 0; k < n; ++k) {
            items[k].ssrc = entries[k].ssrc;
            items[k].word = RtcpTmmbrWord(entries[k].kbps);
            MediaProLog(MEDIAPRO_LOG_INFO, kModule, __FILE__, __LINE__, "Send multi flow request, ssrc:%#x, rate:%u",
                        entries[k].ssrc, entries[k].kbps);
        }
        return RtcpPackTmmbx(dest, room, type, sender, items, n);
    });
}

uint32_t RtcpSendApplicationSpecPkt(uint32_t rtcpHandle, uint32_t rtpHandle, const uint8_t *data, uint32_t len)
{
    return SendFeedback(rtcpHandle, __FUNCTION__, [&](RtcpInstance *rtcp, uint8_t *dest, uint32_t room, uint32_t) {
        RtcpChannelTable *table = TableOf(rtcp, rtpHandle);
        RtcpChannel *ch = table != nullptr ? FindChannel(table, rtpHandle) : nullptr;
        if (ch != nullptr) {
            ch->appCount += 1;
        }
        if (data == nullptr || len > room) {
            return 0u;
        }
        std::memcpy(dest, data, len);
        return len;
    });
}

uint32_t RtcpNackReqRecovery(uint32_t rtcpHandle, uint32_t rtpHandle, const RtpRecoveryList *list)
{
    if (list == nullptr || rtpHandle == 0) {
        return 1;
    }
    RtcpLocked l(rtcpHandle);
    RtcpInstance *rtcp = l.rtcp;
    if (rtcp == nullptr) {
        CLOG(RTP_LOG_ERROR, "Invaild param");
        return 1;
    }
    if (!HasTransport(rtcp, __FUNCTION__)) {
        return 1;
    }
    const uint32_t total = list->count < RTP_RECOVERY_ENTRIES ? list->count : RTP_RECOVERY_ENTRIES;
    const uint32_t media = RtpGetSSRC(rtpHandle);
    for (uint32_t done = 0; done < total;) {
        QueueBuffer *buf = RtpApiAllocBuffer();
        if (buf == nullptr) {
            CLOG(RTP_LOG_ERROR, "RTP_ALLOC_BUFFER failed %u %u", done, total);
            return 1;
        }
        const uint32_t room = buf->len;
        uint32_t sender = 0;
        uint32_t len = PackHead(rtcp, buf->data, room, nullptr, 0, &sender);
        RtcpNackItem items[RTCP_MAX_ITEMS];
        uint32_t n = 0;
        for (; n < RTCP_MAX_ITEMS && done < total; ++n, ++done) {
            items[n].pid = static_cast<uint16_t>(list->entries[done].first);
            items[n].blp = static_cast<uint16_t>(list->entries[done].mask);
        }
        len += RtcpPackNack(buf->data + len, room - len, sender, media, items, n);
        Queue(rtcp, buf, len);
    }
    return 0;
}

uint32_t RtcpArqReqRecovery(uint32_t rtcpHandle, const RtpRecoveryList *list)
{
    if (list == nullptr) {
        return 1;
    }
    RtcpLocked l(rtcpHandle);
    if (l.rtcp == nullptr) {
        CLOG(RTP_LOG_ERROR, "Invaild param");
        return 1;
    }
    if (!HasTransport(l.rtcp, __FUNCTION__)) {
        return 1;
    }
    const uint32_t total = list->count < RTP_RECOVERY_ENTRIES ? list->count : RTP_RECOVERY_ENTRIES;
    for (uint32_t k = 0; k < total; ++k) {
        RtpArqInfo info;
        std::memset(&info, 0, sizeof(info));
        info.kind = RTP_ARQ_REQUEST;
        info.firstSeq = list->entries[k].first;
        info.mask = list->entries[k].mask * 2u + 1u;
        uint8_t bytes[RTP_ARQ_LEN];
        if (RtpPackArq(bytes, sizeof(bytes), &info) == RTP_ARQ_LEN) {
            SendRaw(l.rtcp, bytes, sizeof(bytes));
        }
    }
    return 0;
}

uint32_t RtcpArqReqTTL(uint32_t rtcpHandle)
{
    RtcpLocked l(rtcpHandle);
    if (l.rtcp == nullptr || !HasTransport(l.rtcp, __FUNCTION__)) {
        return 1;
    }
    RtpArqInfo info;
    std::memset(&info, 0, sizeof(info));
    info.kind = RTP_ARQ_PROBE;
    info.subType = RTP_ARQ_PROBE_REQUEST;
    info.timeMs = RtpUtilGetMsTime();
    uint8_t bytes[RTP_ARQ_LEN];
    if (RtpPackArq(bytes, sizeof(bytes), &info) != RTP_ARQ_LEN) {
        return 1;
    }
    SendRaw(l.rtcp, bytes, sizeof(bytes));
    return 0;
}

// ---- Transport functions -------------------------------------------------------------------------

uint32_t RtcpRecvData(uint32_t handle, TransMatch *match)
{
    RtcpLocked l(handle);
    RtcpInstance *rtcp = l.rtcp;
    if (rtcp == nullptr) {
        CLOG(RTP_LOG_ERROR, "Invaild context");
        return 1;
    }
    if (match == nullptr || match->packet == nullptr || match->beforeDecrypt != 0) {
        return 0;
    }
    if (!FromRemote(rtcp, match->source)) {
        return 0;
    }
    rtcp->recvPackets += 1;
    QueueBuffer *buf = match->packet;
    if (RtpIsArqPacket(buf->data, buf->len) != 0) {
        HandleArq(rtcp, buf->data, buf->len);
        return 0;
    }
    uint32_t result = 0;
    uint32_t offset = 0;
    while (offset < buf->len) {
        const uint8_t *p = buf->data + offset;
        const uint32_t left = buf->len - offset;
        const uint32_t len = RtcpCheckPacket(p, left);
        if (len == 0) {
            break;
        }
        switch (p[1]) {
        case RTCP_PT_SR:
            HandleSr(rtcp, p, len, true);
            break;
        case RTCP_PT_RR:
            HandleSr(rtcp, p, len, false);
            break;
        case RTCP_PT_SDES:
            break;
        case RTCP_PT_APP:
            HandleApp(rtcp, p, len);
            if (rtcp->streamNotify != nullptr) {
                // The owner sees the buffer from this APP packet on; nothing behind it is parsed.
                // The view is set and restored by hand: a seek cannot move past 255 bytes of
                // headroom, and an APP may stand further in.
                uint8_t *const start = buf->data;
                const uint32_t whole = buf->len;
                buf->data = start + offset;
                buf->len = whole - offset;
                rtcp->streamNotify(l.entry->owner, handle, RTCP_NOTIFY_APP, buf, 0, 0, 0);
                buf->data = start;
                buf->len = whole;
                return 0;
            }
            break;
        case RTCP_PT_RTPFB:
            if (HandleRtpFb(rtcp, p, len, match) != 0) {
                result = 1;
            }
            break;
        case RTCP_PT_PSFB:
            HandlePsFb(rtcp, p, len, match);
            break;
        default:
            CLOG(RTP_LOG_WARNING, "Unkown %d", static_cast<int>(p[1]));
            break;
        }
        offset += len;
    }
    return result;
}

uint32_t RtcpSendData(uint32_t handle, QueueBuffer **out)
{
    RtcpLocked l(handle);
    if (l.rtcp == nullptr || out == nullptr) {
        return 1;
    }
    QueueBuffer *buf = RtpJbListTakeFirst(&l.rtcp->sendList);
    *out = buf;
    if (buf == nullptr) {
        return 1;
    }
    if (l.rtcp->streamNotify != nullptr) {
        l.rtcp->streamNotify(l.entry->owner, handle, RTCP_NOTIFY_SENT, buf, 0, 0, 0);
    }
    l.rtcp->sendCalls += 1;
    return 0;
}

void RtcpTransportTick(uint32_t handle, uint32_t elapsedUs)
{
    RtcpLocked l(handle);
    if (l.rtcp == nullptr) {
        return;
    }
    l.rtcp->tickUs += elapsedUs;
    while (l.rtcp->tickUs >= kTickUs) {
        l.rtcp->maxRttMs = l.rtcp->rttMs > l.rtcp->maxRttMs ? l.rtcp->rttMs : l.rtcp->maxRttMs;
        l.rtcp->tickUs -= kSecondUs;
    }
}
