// The cache of outgoing data: the switch hands over the engine's rtp and rtcp, which wait in the
// stream's cache until IAEStreamRead takes them. raw, rtp and vad wait in their frame queues;
// rtcp, which has no queue of its own in the queue table, waits in 40 small rings kept here.
#include <cstring>
#include <mutex>

#include "auds_queue.h"
#include "iae_stream_data.h"
#include "iae_stream_impl.h"

namespace {

constexpr uint32_t kNoQueue = AUDS_QUE_NUM;

// The cache queue of (type, channel); AUDS_QUE_NUM when the pair has none.
uint32_t CacheQueue(uint32_t type, uint32_t channel)
{
    // Adding the channel to the first queue id relies on the ids of a type being consecutive: rtp
    // channel 5 uses Q_IAE_ENCODE_0 + 5. Raw and vad have queues for channels 0 and 1 only. Rtcp
    // ends in the default because its callers branch off to the rings first.
    switch (type) {
        case IAE_STREAM_RAW: return channel < 2u ? uint32_t{Q_IAE_RAW_0} + channel : kNoQueue;
        case IAE_STREAM_RTP: return channel < IAE_STREAM_CHANNEL_NUM ? uint32_t{Q_IAE_ENCODE_0} + channel : kNoQueue;
        case IAE_STREAM_VAD: return channel < 2u ? uint32_t{Q_IAE_VAD_0} + channel : kNoQueue;
        default: return kNoQueue;
    }
}

// The pool whose nodes hold length bytes: none (407, size 0) above 2048.
void PoolFor(uint32_t length, uint32_t *pool, uint32_t *size)
{
    // A length equal to a limit still takes the smaller pool. IAECacheData has no length test of
    // its own: for longer data it depends on the get from AUDS_QUE_NUM giving no node.
    if (length <= IAE_CACHE_1K) {
        *pool = Q_DATA_1K_E;
        *size = IAE_CACHE_1K;
    } else if (length <= IAE_CACHE_2K) {
        *pool = Q_DATA_2K_E;
        *size = IAE_CACHE_2K;
    } else {
        *pool = AUDS_QUE_NUM;
        *size = 0u;
    }
}

// One channel's ring. head is the oldest packet, and the count packets from there on, wrapping at
// IAE_RTCP_RING_DEPTH, are the waiting ones. mu guards all the fields, so channels do not hold
// each other up.
struct RtcpRing {
    std::mutex mu;
    uint8_t data[IAE_RTCP_RING_DEPTH][IAE_CACHE_2K];
    uint32_t length[IAE_RTCP_RING_DEPTH];
    uint32_t head = 0;
    uint32_t count = 0;
};
RtcpRing g_rtcp[IAE_STREAM_CHANNEL_NUM];

void RtcpPut(uint32_t channel, const void *data, uint32_t length)
{
    if (length > IAE_CACHE_2K) {
        IAE_SLOGE("[%s]get buffer from que node failed, from bufQueId: %d, bufSize: %d, error: %d", "IAECacheData",
                  static_cast<int>(AUDS_QUE_NUM), 0, static_cast<int>(ACM_QUE_ERR_BAD_ID));
        return;
    }
    RtcpRing &r = g_rtcp[channel];
    std::lock_guard<std::mutex> lock(r.mu);
    // A full ring gives up its oldest packet for the new one. With head 0 and every place taken,
    // head becomes 1 and count drops by one, so the slot computed below is 0, the place just
    // freed.
    if (r.count == IAE_RTCP_RING_DEPTH) {
        r.head = (r.head + 1u) % IAE_RTCP_RING_DEPTH;
        --r.count;
        IAE_SLOGW("[%s]IAECacheData que is full", "IAECacheData");
    }
    const uint32_t slot = (r.head + r.count) % IAE_RTCP_RING_DEPTH;
    memcpy(r.data[slot], data, length);
    r.length[slot] = length;
    ++r.count;
}

int32_t RtcpTake(uint32_t channel, void *buffer, uint32_t bufferSize)
{
    if (channel >= IAE_STREAM_CHANNEL_NUM) {
        return -1;
    }
    RtcpRing &r = g_rtcp[channel];
    std::lock_guard<std::mutex> lock(r.mu);
    if (r.count == 0u) {
        return -1;
    }
    const uint32_t slot = r.head;
    r.head = (r.head + 1u) % IAE_RTCP_RING_DEPTH;
    --r.count;
    // The packet has already left the ring at this point. One too large for the buffer is dropped
    // with -1, the same answer as for an empty ring, and the next call gets the packet after it.
    if (r.length[slot] > bufferSize) {
        return -1;
    }
    memcpy(buffer, r.data[slot], r.length[slot]);
    return static_cast<int32_t>(r.length[slot]);
}

}  // namespace

void IAERtcpCacheClear(void)
{
    for (RtcpRing &r : g_rtcp) {
        std::lock_guard<std::mutex> lock(r.mu);
        // Resetting the two positions is enough, as lengths and bytes are read only for waiting
        // packets. Each ring is locked on its own, so other channels may change meanwhile.
        r.head = 0u;
        r.count = 0u;
    }
}

// Copies the data into a ring or a pool node, so the caller may reuse its memory after the return.
// Nothing is reported back: bad arguments, a missing queue or an empty pool simply leave the data
// uncached.
extern "C" void IAECacheData(const void *data, uint32_t length, uint32_t type, uint32_t channel)
{
    if (type >= IAE_STREAM_TYPE_NUM || channel >= IAE_STREAM_CHANNEL_NUM || data == nullptr) {
        return;
    }
    if (type == IAE_STREAM_RTCP) {
        RtcpPut(channel, data, length);
        return;
    }
    const uint32_t que = CacheQueue(type, channel);
    AcmQueMgr *mgr = AudGetSysQueMgr();
    if (que == kNoQueue || mgr == nullptr) {
        return;
    }
    // Fresh data wins over old: the oldest node goes back through AcmQueReturn to make room before
    // the new one is posted.
    if (AcmQueIsFull(mgr, que)) {
        uint32_t err = ACM_QUE_ERR_UNSET;
        AcmQueNode *oldest = AcmQueGet(mgr, que, &err, __FILE__, __LINE__);
        if (oldest == nullptr) {
            IAE_SLOGE("[%s]IAECacheData try get full node of %d failed: %d.", __FUNCTION__, static_cast<int>(que),
                      static_cast<int>(err));
        } else if ((err = AcmQueReturn(mgr, oldest, __FILE__, __LINE__)) != ACM_QUE_OK) {
            IAE_SLOGE("[%s]IAECacheData return full node of %d failed: %d", __FUNCTION__, static_cast<int>(que),
                      static_cast<int>(err));
        }
        IAE_SLOGW("[%s]IAECacheData que is full", __FUNCTION__);
    }
    uint32_t pool = 0, size = 0;
    PoolFor(length, &pool, &size);
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(mgr, pool, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        IAE_SLOGE("[%s]get buffer from que node failed, from bufQueId: %d, bufSize: %d, error: %d", __FUNCTION__,
                  static_cast<int>(pool), static_cast<int>(size), static_cast<int>(err));
        return;
    }
    memcpy(AcmQueNodePayload(node), data, length);
    // samples holds a length in bytes here; IAEReadFromCache reads it back as the size to copy.
    node->samples = length;
    err = AcmQuePost(mgr, node, que);
    if (err != ACM_QUE_OK) {
        IAE_SLOGE("[%s]IAECacheData post to que %d failed: %d", __FUNCTION__, static_cast<int>(que),
                  static_cast<int>(err));
        // After a failed post the node is still held here. Without this return the pool would lose
        // one node each time.
        if ((err = AcmQueReturn(mgr, node, __FILE__, __LINE__)) != ACM_QUE_OK) {
            IAE_SLOGE("[%s]IAECacheData return que node failed: %d", __FUNCTION__, static_cast<int>(err));
        }
    }
}

namespace {
// Some stream holds a kept-back notice: the flush looks at the records only then.
std::atomic<bool> g_noticesHeld{false};
}  // namespace

extern "C" void IAEOnData(const void *data, uint32_t length, uint32_t type, uint32_t channel)
{
    IAEOnDataHold(data, length, type, channel, false);
}

void IAENoticeHeld(void)
{
    // The flag is lowered before the scan. A notice held while the scan runs raises it again and
    // is found by the next call at the latest; lowering it afterwards could wipe out that signal.
    if (!g_noticesHeld.exchange(false, std::memory_order_acq_rel)) {
        return;
    }
    for (uint32_t type = 0; type < IAE_STREAM_TYPE_NUM; ++type) {
        for (uint32_t channel = 0; channel < IAE_STREAM_CHANNEL_NUM; ++channel) {
            IAEStream *s = IAEStreamRecord(IAE_STREAM_SND, type, channel);
            // The plain load skips idle streams cheaply, and the exchange lets just one of several
            // callers send the notice.
            if (s->noticeHeld.load(std::memory_order_relaxed) != 0u && s->noticeHeld.exchange(0u) != 0u) {
                IAENoticeCached(s);
            }
        }
    }
}

void IAEOnDataHold(const void *data, uint32_t length, uint32_t type, uint32_t channel, bool hold)
{
    if (type >= IAE_STREAM_TYPE_NUM || channel >= IAE_STREAM_CHANNEL_NUM) {
        IAE_SLOGE("[%s]invalid rtp stream type: %d, channel: %d", "IAEOnData", static_cast<int>(type),
                  static_cast<int>(channel));
        return;
    }
    IAEStream *s = IAEStreamRecord(IAE_STREAM_SND, type, channel);
    if (s->inUse.load(std::memory_order_acquire) == 0u) {
        IAE_SLOGE("[%s]invalid rtp stream for type: %d, channel: %d", "IAEOnData", static_cast<int>(type),
                  static_cast<int>(channel));
        return;
    }
    AudmPeriodLog(&s->dataLogLimit, AUDM_LOG_LEVEL_INFO, __FILE__, __LINE__, "[%s]rtp stream type: %s:%d, channel: %d, len: %d",
                  "IAEOnData", IAEStreamTypeName(type), static_cast<int>(type), static_cast<int>(channel),
                  static_cast<int>(length));
    if (data == nullptr || s->closed.load(std::memory_order_acquire) != 0u) {
        return;
    }
    if (IAEOnStramReadCallback(type, s->attr.channel, data, length) != 0) {
        IAECacheData(data, length, type, channel);
        if (hold) {
            // The stream's mark is set before the common flag, so whoever sees the flag also finds
            // the mark. Several packets held on one stream share a single notice, so its reader
            // has to read until nothing is left.
            s->noticeHeld.store(1u);
            g_noticesHeld.store(true, std::memory_order_release);
        } else {
            IAENoticeCached(s);
        }
    }
}

void IAENoticeCached(const IAEStream *s)
{
    // The reader of an out stream may sleep until data waits for it: its out-data callback
    // without data tells it (the data itself stays in the cache for IAEStreamRead).
    if (s->attr.serviceCallback != nullptr) {
        // The callback is stored under another function type, so an out stream must have been
        // given a real IAEStreamDataCallback. It runs on the thread that delivers the data or
        // flushes the notices.
        reinterpret_cast<IAEStreamDataCallback>(s->attr.serviceCallback)(nullptr, 0u, s->attr.serviceUserData);
    }
}

int32_t IAEReadFromCache(uint32_t type, uint32_t channel, void *buffer, uint32_t bufferSize)
{
    if (type == IAE_STREAM_RTCP) {
        return RtcpTake(channel, buffer, bufferSize);
    }
    const uint32_t que = CacheQueue(type, channel);
    AcmQueMgr *mgr = AudGetSysQueMgr();
    if (que == kNoQueue || mgr == nullptr) {
        return -1;
    }
    uint32_t err = ACM_QUE_ERR_UNSET;
    AcmQueNode *node = AcmQueGet(mgr, que, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return -1;
    }
    const uint32_t len = node->samples;
    int32_t result = static_cast<int32_t>(len);
    // As with rtcp, a packet that does not fit is still taken off the queue and lost to the
    // reader. The copy has to come before AcmQueReturn, after which the node may be filled with
    // other data.
    if (len > bufferSize) {
        result = -1; // does not fit the caller's buffer
    } else {
        memcpy(buffer, AcmQueNodePayload(node), len);
    }
    if ((err = AcmQueReturn(mgr, node, __FILE__, __LINE__)) != ACM_QUE_OK) {
        IAE_SLOGE("[%s]IAEReadFromCache return full node of %d failed: %d", __FUNCTION__, static_cast<int>(que),
                  static_cast<int>(err));
        return -1;
    }
    return result;
}
