// The receive path of an RTP instance: every packet the transport reads is checked, follows the
// sender's SSRC and numbering and goes either to the ready list or into the receive cache, which
// orders it, notices gaps and holds a placeholder per missing number; readers take packets back
// in order; recovery rounds on the tick ask the sender for the missing ones.
#include <atomic>
#include <cstring>

#include "rtp_instance_internal.h"
#include "rtp_jitter.h"
#include "rtp_pool.h"
#include "rtp_util.h"
#include "vyra_mediaprocess_toolkit.h"

namespace {

constexpr const char *kModule = "RTP";
constexpr uint32_t kRequested = 1;       // slot state of a placeholder whose number was asked for
constexpr uint32_t kCacheMargin = 128;   // reserved slots of a receive cache
constexpr uint32_t kBadPacketLogMs = 100001;
constexpr uint32_t kDuplicateLogMs = 10000;
constexpr uint32_t kMockGapUs = 1000000;
constexpr uint32_t kMockAhead = 4;
constexpr uint32_t kMockLen = 24;
constexpr uint32_t kGuardPackets = 4;
constexpr uint32_t kGuardUs = 99999;
constexpr uint32_t kEarlyReorderPackets = 4;
constexpr uint32_t kExtensionMax = 3;
constexpr uint32_t kLevelMaxMs = 30;
constexpr uint32_t kLevelPerInterval = 32;
constexpr uint32_t kMaskBits = 16;
// The sequence state of RFC 3550 A.1: a number up to this far ahead of the highest is in order
// (a gap), one up to kMaxMisorder behind it is late or a duplicate; anything else is a jump
// taken only once the number after it follows.
constexpr uint32_t kMaxDropout = 3000;
constexpr uint32_t kMaxMisorder = 100;
constexpr uint32_t kSeqMod = 65536;
// Placeholders a receive cache holds for missing numbers: a larger gap gets none (what it lost is
// too old to ask for before the cache lets it go), and no pool runs dry on one datagram.
constexpr uint32_t kMaxPlaceholders = 512;
constexpr uint32_t kHeldLogMs = 1000;
constexpr uint32_t kGapLogMs = 1000;

// Rate limits of the three malformed-packet texts, over every instance (the engine's clock).
std::atomic<uint32_t> g_badLenLogMs{0};
std::atomic<uint32_t> g_badExtLogMs{0};
std::atomic<uint32_t> g_duplicateLogMs{0};
std::atomic<uint32_t> g_gapLogMs{0};
std::atomic<RtpRecvReadableFunc> g_readableNotice{nullptr};

// True at most once per period on the shared stamp (never-logged stamps are 0).
bool LogDue(std::atomic<uint32_t> &stamp, uint32_t periodMs)
{
    const uint32_t now = RtpUtilGetMsTime();
    uint32_t last = stamp.load(std::memory_order_relaxed);
    if (last != 0 && RtpUtilElapsedMs(now, last) < periodMs) {
        return false;
    }
    return stamp.compare_exchange_strong(last, now == 0 ? 1u : now);
}

bool IsReceive(uint32_t handle)
{
    return RtpComDirOf(handle) == RTP_COM_DIR_RECV;
}

void Notify(RtpInstance *rtp, QueueBuffer *buf)
{
    buf->forcedMark = 0;
    if (rtp->streamNotify != nullptr) {
        rtp->streamNotify(rtp->entry->owner, rtp->entry->id, RTP_NOTIFY_RECEIVED, buf, 0, 0, 0);
    }
}

void CountRecovered(RtpInstance *rtp, const QueueBuffer *packet)
{
    RtpStatistics &s = rtp->stats;
    s.recoveredPackets += 1;
    s.recoveredBytes += packet->len;
    s.recoveredBytesAlt += packet->len;
    s.windowRecovery.packets += 1;
    s.windowRecovery.bytes += packet->len;
    s.windowRecovery.bytesAlt += packet->len;
}

void CountRound(RtpInstance *rtp, uint32_t round, int32_t delta)
{
    if (round < RTP_ROUNDS) {
        rtp->stats.roundTally[round] += static_cast<uint32_t>(delta);
    }
}

uint32_t SenderTime(const RtpInstance *rtp, QueueBuffer *packet)
{
    return rtp->sendTimeCallback != nullptr ? rtp->sendTimeCallback(packet) : 0u;
}

// ---- Cache callbacks ---------------------------------------------------------------------------

void OnNew(void *user, QueueBuffer *packet)
{
    Notify(static_cast<RtpInstance *>(user), packet);
}

// The packet that revealed the gap is the newest one held.
void OnGap(void *user, uint32_t first, uint32_t count)
{
    auto *rtp = static_cast<RtpInstance *>(user);
    RtpJitterBuffer *cache = rtp->recvCache;
    if (cache == nullptr) {
        return;
    }
    if (count > kMaxPlaceholders || cache->recoverList->count + count > kMaxPlaceholders) {
        if (LogDue(g_gapLogMs, kGapLogMs)) {
            MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__,
                        "stm %#x gap of %u from seq %u: no placeholders (%u held, at most %u)", rtp->entry->strmNo,
                        count, first, cache->recoverList->count, kMaxPlaceholders);
        }
        return;
    }
    const uint32_t t = cache->dataList->prev != nullptr ? SenderTime(rtp, cache->dataList->prev) : 0u;
    for (uint32_t n = 0; n < count; ++n) {
        (void)RtpAddRecover2SeqBuff(cache, first + n, t);
    }
}

void OnFill(void *user, QueueBuffer *packet)
{
    auto *rtp = static_cast<RtpInstance *>(user);
    Notify(rtp, packet);
    QueueBuffer *holder = RtpJbRecoverOfSeq(rtp->recvCache, packet->extSeq);
    RtpJbRecoverHolder h;
    if (holder == nullptr || RtpJbGetHolder(rtp->recvCache, holder, &h) != 0) {
        return;
    }
    const bool recovered = rtp->sendTimeCallback != nullptr
                               ? RtpUtilSeqAfter(rtp->sendTimeCallback(packet), h.value)
                               : h.reserved != 0;
    if (recovered) {
        CountRecovered(rtp, packet);
        CountRound(rtp, holder->transmitCount, 1);
    }
    holder->transmitCount = (holder->transmitCount + 1u) & 0x7Fu;
}

void OnDuplicate(void *user, QueueBuffer *packet)
{
    auto *rtp = static_cast<RtpInstance *>(user);
    if (rtp->cacheMode != RTP_CACHE_ARQ && rtp->cacheMode != RTP_CACHE_NACK) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Confilct packet seq=%u", packet->extSeq);
        return;
    }
    if (rtp->sendTimeCallback == nullptr) {
        return;
    }
    QueueBuffer *holder = RtpJbRecoverOfSeq(rtp->recvCache, packet->extSeq);
    RtpJbRecoverHolder h;
    if (holder == nullptr || RtpJbGetHolder(rtp->recvCache, holder, &h) != 0 ||
        !RtpUtilSeqAfter(rtp->sendTimeCallback(packet), h.value)) {
        return;
    }
    CountRecovered(rtp, packet);
    rtp->stats.windowRecovery.lateOrDuplicate += 1;
    const uint32_t interval = RtpRetransInterval(rtp);
    const uint32_t rounds = RtpUtilElapsedMs(RtpUtilGetMsTime(), holder->allocTimeMs) / interval;
    const uint32_t counter = holder->transmitCount;
    if (rounds > counter && counter < RtpGetMaxAllowRtt(rtp->entry->id) && counter > 0) {
        CountRound(rtp, counter - 1u, -1);
        CountRound(rtp, counter, 1);
        holder->transmitCount = (counter + 1u) & 0x7Fu;
    }
}

void OnLate(void *user, QueueBuffer *packet)
{
    auto *rtp = static_cast<RtpInstance *>(user);
    if (rtp->cacheMode != RTP_CACHE_ARQ && rtp->cacheMode != RTP_CACHE_NACK) {
        return;
    }
    CountRecovered(rtp, packet);
    rtp->stats.windowRecovery.lateOrDuplicate += 1;
}

// ---- Receiving ---------------------------------------------------------------------------------

void UpdateSession(RtpInstance *rtp, uint32_t ssrc, uint8_t pt, uint32_t index)
{
    if (ssrc == rtp->ssrc) {
        if (RtpUtilSeqAfter(index, rtp->maxSeqIndex)) {
            rtp->maxSeqIndex = index;
        }
    } else {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "ssrc: old=%x new=%x seqidx: old=%u new=%u",
                    rtp->ssrc, ssrc, rtp->maxSeqIndex, index);
        if (rtp->stats.packets != 0) {
            rtp->stats.errors.ssrcChanges += 1;
        }
        RtpResetStatisticsLocked(rtp);
        rtp->ssrc = ssrc;
        rtp->firstSeqIndex = index;
        rtp->maxSeqIndex = index;
        rtp->stats.windowBaseSeq = index;
    }
    // The window's base is the number before the first one, so that the first packet counts as
    // expected like every later one.
    if (rtp->stats.packets == 0) {
        rtp->firstSeqIndex = index;
        rtp->stats.windowBaseSeq = index - 1u;
        rtp->firstPacketTimeUs = RtpUtilGetUsTime();
        MediaProLog(MEDIAPRO_LOG_INFO, kModule, __FILE__, __LINE__, "stm %#x recv first packet ssrc: %x seq: %u",
                    rtp->entry->strmNo, ssrc, index);
        rtp->payloadType = pt;
        return;
    }
    if (rtp->stats.packets <= kEarlyReorderPackets && RtpUtilSeqBefore(index, rtp->firstSeqIndex)) {
        rtp->firstSeqIndex = index;
        rtp->stats.windowBaseSeq = index - 1u;
    }
    if (pt != rtp->payloadType) {
        rtp->stats.errors.ptChanges += 1;
        rtp->payloadType = pt;
    }
}

enum class SeqVerdict { kAccept, kHold, kRestart, kConfirmGap };

// Where a packet stands against the sequence state: in order (a gap at most kMaxDropout), late
// or a duplicate (at most kMaxMisorder behind), or a jump or another SSRC, which is held unless
// it is the number the held packet named next. A number after the withdrawn gap packet has that
// one taken first.
SeqVerdict JudgeSequence(const RtpInstance *rtp, uint32_t ssrc, uint16_t seq)
{
    if (rtp->stats.packets == 0) {
        return SeqVerdict::kAccept;
    }
    if (ssrc == rtp->ssrc) {
        const uint32_t ahead = (static_cast<uint32_t>(seq) - rtp->maxSeqIndex) & (kSeqMod - 1u);
        if (ahead < kMaxDropout && rtp->gapPacket != nullptr && ahead > rtp->gapPacket->extSeq - rtp->maxSeqIndex) {
            return SeqVerdict::kConfirmGap;
        }
        if (ahead < kMaxDropout || ahead >= kSeqMod - kMaxMisorder) {
            return SeqVerdict::kAccept;
        }
        // Further behind, but inside the gap an unconfirmed packet opened, which the reader has
        // not passed yet: the stream going on below a packet that came alone ahead of it, not a
        // jump (once that packet was read, the jump's restart takes the stream back).
        const uint32_t intoGap = (static_cast<uint32_t>(seq) - rtp->gapBase) & (kSeqMod - 1u);
        const RtpJitterBuffer *cache = rtp->recvCache;
        if (rtp->gapPending != 0 && intoGap != 0 && intoGap < rtp->gapIndex - rtp->gapBase && cache != nullptr &&
            (cache->releaseSet == 0 || RtpUtilSeqAfter(rtp->gapIndex, cache->releaseSeq))) {
            return SeqVerdict::kAccept;
        }
    }
    if (rtp->heldPacket != nullptr && rtp->heldSsrc == ssrc && rtp->heldNextSeq == seq) {
        return SeqVerdict::kRestart;
    }
    return SeqVerdict::kHold;
}

void DropGap(RtpInstance *rtp)
{
    rtp->gapPending = 0;
    if (rtp->gapPacket != nullptr) {
        (void)RtpApiFreeBuffer(rtp->gapPacket);
        rtp->gapPacket = nullptr;
    }
}

// After packet index of the current SSRC was taken (prevMax the highest number before it): the
// unconfirmed gap packet is confirmed by a later number, or withdrawn when this one lies inside
// its gap with more numbers still missing up to it (an answer to a request for a lost number
// looks alike: the withdrawn packet then waits for the next new number or a pause); a packet that
// opens a gap becomes the unconfirmed one. A withdrawn packet is dropped once its own number has
// been taken or passed.
void FollowGap(RtpInstance *rtp, uint32_t index, uint32_t prevMax)
{
    if (rtp->gapPending != 0) {
        const bool inside = RtpUtilSeqAfter(index, rtp->gapBase) && RtpUtilSeqBefore(index, rtp->gapIndex);
        if (RtpUtilSeqAfter(index, rtp->gapIndex)) {
            rtp->gapPending = 0;
        } else if (inside && rtp->gapIndex - index >= 2u) {
            rtp->gapPending = 0;
            QueueBuffer *lone = RtpJbWithdrawNewest(rtp->recvCache, rtp->gapIndex);
            if (lone == nullptr) {
                return;
            }
            DropGap(rtp);
            rtp->gapPacket = lone;
            rtp->gapWithdrawn += 1;
            rtp->maxSeqIndex = index;
            const uint32_t now = RtpUtilGetMsTime();
            if (rtp->heldLogMs == 0 || RtpUtilElapsedMs(now, rtp->heldLogMs) >= kHeldLogMs) {
                rtp->heldLogMs = now == 0 ? 1u : now;
                MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__,
                            "stm %#x seq %u arrived alone ahead of %u: held until a later number (%u so)",
                            rtp->entry->strmNo, lone->extSeq & 0xFFFFu, index & 0xFFFFu, rtp->gapWithdrawn);
            }
            return;
        }
    }
    if (rtp->gapPacket != nullptr && !RtpUtilSeqBefore(rtp->maxSeqIndex, rtp->gapPacket->extSeq)) {
        DropGap(rtp);
    }
    if (rtp->recvCache != nullptr && prevMax != index && RtpUtilSeqAfter(index, prevMax + 1u)) {
        rtp->gapPending = 1;
        rtp->gapIndex = index;
        rtp->gapBase = prevMax;
    }
}

void DropHeld(RtpInstance *rtp)
{
    if (rtp->heldPacket != nullptr) {
        (void)RtpApiFreeBuffer(rtp->heldPacket);
        rtp->heldPacket = nullptr;
    }
}

void Hold(RtpInstance *rtp, QueueBuffer *buf, uint32_t ssrc, uint16_t seq)
{
    DropHeld(rtp);
    rtp->heldPacket = RtpApiAddRef(buf);
    rtp->heldSsrc = ssrc;
    rtp->heldNextSeq = static_cast<uint16_t>(seq + 1u);
    rtp->heldPackets += 1;
    const uint32_t now = RtpUtilGetMsTime();
    if (rtp->heldLogMs == 0 || RtpUtilElapsedMs(now, rtp->heldLogMs) >= kHeldLogMs) {
        rtp->heldLogMs = now == 0 ? 1u : now;
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__,
                    "stm %#x held ssrc %x seq %u until its next number (ssrc %x highest %u, %u held)",
                    rtp->entry->strmNo, ssrc, seq, rtp->ssrc, rtp->maxSeqIndex, rtp->heldPackets);
    }
}

// The held packet and the one after it confirmed a restart: what the cache holds goes to the
// reader, and the numbering starts over just before the held packet, so that both are in order.
// Another SSRC starts over as a new source does. The held packet's reference comes back.
QueueBuffer *Restart(RtpInstance *rtp, uint32_t ssrc, uint16_t seq)
{
    QueueBuffer *held = rtp->heldPacket;
    rtp->heldPacket = nullptr;
    rtp->resyncs += 1;
    MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__,
                "stm %#x numbering restarts: ssrc %x seq %u (was ssrc %x highest %u)", rtp->entry->strmNo, ssrc,
                static_cast<uint16_t>(seq - 1u), rtp->ssrc, rtp->maxSeqIndex);
    (void)RtpResetRecvCache(rtp, true);
    DropGap(rtp);
    if (ssrc == rtp->ssrc) {
        const uint32_t from = RtpUtilExtendSeq(rtp->maxSeqIndex, static_cast<uint16_t>(seq - 1u)) - 1u;
        const uint32_t shift = from - rtp->maxSeqIndex;
        rtp->maxSeqIndex = from;
        rtp->firstSeqIndex += shift;
        rtp->stats.windowBaseSeq += shift;
    }
    return held;
}

// After more than a second of silence that ended with one to three numbers missing, the newest
// packet before the pause is presented again as a short packet that ends its frame, so that the
// reader closes the frame the pause left open.
void MockAfterPause(RtpInstance *rtp, TransMatch *match, const uint8_t *packet, uint32_t index)
{
    const uint32_t now = RtpUtilGetUsTime();
    rtp->recvGapUs = RtpUtilElapsedUs(now, rtp->lastRecvTimeUs);
    rtp->lastRecvTimeUs = now;
    if (now == 0) {
        return;
    }
    // The numbers compared as extended ones: a 16-bit comparison would end the rule after the
    // first wrap of the sequence numbers.
    const uint32_t ahead = index - rtp->maxSeqIndex;
    if (!RtpUtilSeqAfter(index, rtp->maxSeqIndex) || rtp->recvGapUs <= kMockGapUs || rtp->stats.packets == 0 ||
        ahead == 1 || ahead > kMockAhead) {
        return;
    }
    const uint32_t ssrc = (uint32_t{packet[8]} << 24) | (uint32_t{packet[9]} << 16) | (uint32_t{packet[10]} << 8) |
                          packet[11];
    const uint32_t seq = (uint32_t{packet[2]} << 8) | packet[3];
    MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__,
                "pstRtp->ulCycleUsec = %ul recv ssrc=0x%x, seq=%u, ulSeqIdx=%u pstRtp.ulSsrc=0x%x strmNo=0x%x",
                rtp->recvGapUs, ssrc, seq, rtp->maxSeqIndex, rtp->ssrc, rtp->entry->strmNo);
    QueueBuffer *mock = RtpApiAllocBuffer();
    if (mock == nullptr) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "alloc buff fail");
        rtp->stats.errors.allocErrors += 1;
        return;
    }
    std::memset(mock->data, 0, kMockLen);
    std::memcpy(mock->data, packet, RTP_HEADER_LEN);
    mock->data[1] = static_cast<uint8_t>(mock->data[1] | 0x80u);
    mock->data[2] = static_cast<uint8_t>(rtp->maxSeqIndex >> 8);
    mock->data[3] = static_cast<uint8_t>(rtp->maxSeqIndex);
    mock->len = kMockLen;
    rtp->maxSeqIndex -= 1;
    TransMatch copy = *match;
    copy.packet = mock;
    (void)RtpRecvData(rtp->entry->id, &copy);
    (void)RtpApiFreeBuffer(mock);
}

// ---- Reading -----------------------------------------------------------------------------------

// The first held packet after the read position, or the first held one before any read.
QueueBuffer *NextAfterRead(RtpJitterBuffer *cache)
{
    if (cache->releaseSet == 0) {
        return RtpJbFirstPacket(cache);
    }
    QueueBuffer *last = RtpJbPacketOfSeq(cache, cache->releaseSeq);
    if (last != nullptr && last->chainHead == cache->dataList) {
        return RtpJbNextPacket(last);
    }
    QueueBuffer *p = RtpJbFirstPacket(cache);
    while (p != nullptr && !RtpUtilSeqAfter(p->extSeq, cache->releaseSeq)) {
        p = RtpJbNextPacket(p);
    }
    return p;
}

void Release(RtpInstance *rtp, QueueBuffer *p, bool haveLast, uint32_t last)
{
    RtpJitterBuffer *cache = rtp->recvCache;
    cache->releaseSeq = p->extSeq;
    cache->releaseSet = 1;
    RtpUserCounters &u = rtp->stats.user;
    u.packets += 1;
    u.bytes += p->len;
    u.bytesAlt += p->len;
    if (haveLast && RtpUtilSeqAfter(p->extSeq, last + 1u)) {
        u.lost += p->extSeq - last - 1u;
    }
}

// Adds number s to the list; the caller adds nothing once it holds RTP_RECOVERY_ENTRIES entries.
void ListAdd(RtpRecoveryList *list, uint32_t s)
{
    if (list->count != 0) {
        RtpRecoveryEntry &e = list->entries[list->count - 1];
        const uint32_t d = s - e.first - 1u;
        if (RtpUtilSeqAfter(s, e.first) && d < kMaskBits) {
            e.mask |= 1u << d;
            return;
        }
    }
    list->entries[list->count].first = s;
    list->entries[list->count].mask = 0;
    list->count += 1;
}

uint32_t ResendRatio(RtpJitterBuffer *cache)
{
    QueueBuffer *low = RtpJbFirstPacket(cache);
    if (low == nullptr) {
        return 0;
    }
    const uint32_t span = cache->dataList->prev->extSeq - low->extSeq + 1u;
    return static_cast<uint32_t>(uint64_t{RtpJbMarkCount(cache, kRequested)} * 100u / span);
}

void MarkRecoverState(RtpInstance *rtp, QueueBuffer *holder)
{
    RtpJitterBuffer *cache = rtp->recvCache;
    if (RtpJbGetMark(cache, holder->extSeq) != 0) {
        return;
    }
    if (rtp->cacheMode == RTP_CACHE_ARQ && ResendRatio(cache) > RtpResendRateThreshold()) {
        return;
    }
    (void)RtpJbSetMark(cache, holder->extSeq, kRequested);
}

// Marks one placeholder and adds its number while it is requested (no placeholder carries a skip
// word here: nothing in the engine keeps a number out of the requests).
void RequestOne(RtpInstance *rtp, QueueBuffer *holder, RtpRecoveryList *list)
{
    RtpJitterBuffer *cache = rtp->recvCache;
    MarkRecoverState(rtp, holder);
    RtpJbRecoverHolder h;
    if (RtpJbGetMark(cache, holder->extSeq) != kRequested || list->count >= RTP_RECOVERY_ENTRIES ||
        RtpJbGetHolder(cache, holder, &h) != 0 || h.data != nullptr) {
        return;
    }
    ListAdd(list, holder->extSeq);
    (void)RtpJbSetHolderWords(cache, holder, h.reserved + 1u, h.value);
}

// Whether a placeholder still stands for a missing packet after the read position.
bool Pending(const RtpJitterBuffer *cache, const QueueBuffer *holder)
{
    return cache->releaseSet == 0 || RtpUtilSeqAfter(holder->extSeq, cache->releaseSeq);
}

// The first-packets guard of the reader: the first few packets wait a little for their
// neighbours, so a reordered start is still read in order.
bool Guarded(const RtpInstance *rtp)
{
    return rtp->stats.packets <= kGuardPackets &&
           RtpUtilElapsedUs(RtpUtilGetUsTime(), rtp->firstPacketTimeUs) <= kGuardUs;
}

// Whether a released read would hand a packet out now, without reading it.
bool Readable(RtpInstance *rtp)
{
    if (rtp->priorityQueue.next != nullptr) {
        return true;
    }
    RtpJitterBuffer *cache = rtp->recvCache;
    QueueBuffer *next = cache != nullptr ? NextAfterRead(cache) : nullptr;
    if (next == nullptr || Guarded(rtp)) {
        return false;
    }
    return cache->releaseSet == 0 || !RtpUtilSeqAfter(next->extSeq, RtpJbOldestRingSeq(cache));
}

// Tells the notice once a packet has become readable: after an arrival, a tick that moved the
// cache's marks and a reset that released the cache.
void NoticeIfReadable(RtpInstance *rtp)
{
    if (rtp->readableNoticed != 0) {
        return;
    }
    RtpRecvReadableFunc notice = g_readableNotice.load(std::memory_order_acquire);
    if (notice == nullptr || !Readable(rtp)) {
        return;
    }
    rtp->readableNoticed = 1;
    notice(rtp->entry->strmNo);
}

} // namespace

void RtpSetRecvReadableNotice(RtpRecvReadableFunc notice)
{
    g_readableNotice.store(notice, std::memory_order_release);
}

uint32_t RtpResetRecvCache(RtpInstance *rtp, bool toReadyList)
{
    if (rtp->recvCache != nullptr) {
        RtpResetJitterBuffer(rtp->recvCache, toReadyList ? &rtp->priorityQueue : nullptr);
        NoticeIfReadable(rtp);
    }
    return 0;
}

uint32_t RtpConfigRecvCache(RtpInstance *rtp, RtpComInstance *entry, uint32_t mode)
{
    if (mode == rtp->cacheMode) {
        return 0;
    }
    RtpDestroyJitterBuffer(&rtp->recvCache);
    rtp->cacheMode = RTP_CACHE_NULL;
    const RtpJbCallbacks callbacks = {OnGap, OnFill, OnDuplicate, OnNew, OnLate};
    const RtpJbCallbacks sorting = {nullptr, OnNew, OnDuplicate, OnNew, nullptr};
    uint32_t ret = 1;
    if (mode == RTP_CACHE_ARQ || mode == RTP_CACHE_NACK) {
        ret = RtpCreateJitterBuffer(rtp, &rtp->sendQueue, &rtp->recoveryList, &callbacks, kCacheMargin,
                                    &rtp->recvCache);
        if (ret != 0) {
            MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Enable %d failed %d", static_cast<int>(mode),
                        static_cast<int>(ret));
            return ret;
        }
    } else if (mode == RTP_CACHE_SORT || mode == RTP_CACHE_ONLY) {
        ret = RtpCreateJitterBuffer(rtp, &rtp->sendQueue, &rtp->recoveryList, &sorting, kCacheMargin,
                                    &rtp->recvCache);
        if (ret != 0) {
            MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Enable cache failed");
            return ret;
        }
    }
    if (rtp->recvCache != nullptr && rtp->recvDelayMs != 0) {
        RtpJbSetJitterLength(rtp->recvCache, rtp->recvDelayMs);
    }
    MediaProLog(MEDIAPRO_LOG_INFO, kModule, __FILE__, __LINE__, "config cache mode %d for stm %#x instance %#x",
                static_cast<int>(mode), entry->strmNo, entry->id);
    rtp->cacheMode = mode;
    return ret;
}

namespace {

uint32_t Take(RtpInstance *rtp, TransMatch *match);

// Takes another packet than the arriving one, with the arriving one's transport flags.
void TakeWith(RtpInstance *rtp, const TransMatch *match, QueueBuffer *packet)
{
    TransMatch other = *match;
    other.packet = packet;
    (void)Take(rtp, &other);
}

} // namespace

uint32_t RtpRecvData(uint32_t handle, TransMatch *match)
{
    RtpLocked l(handle);
    RtpInstance *rtp = l.rtp;
    if (rtp == nullptr) {
        RtpLogInvalid("RtpRecvData");
        return 1;
    }
    if (match == nullptr || match->packet == nullptr || match->packet->data == nullptr) {
        return 1;
    }
    QueueBuffer *buf = match->packet;
    const uint8_t *p = buf->data;
    const uint32_t len = buf->len;
    if (len < RTP_HEADER_LEN + 1u || (p[0] >> 6) != RTP_VERSION) {
        rtp->stats.errors.verifyErrors += 1;
        if (LogDue(g_badLenLogMs, kBadPacketLogMs)) {
            MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "pDataNode stEle datalen = %u, rtp ver = %u!",
                        len, len == 0 ? 0u : static_cast<uint32_t>(p[0] >> 6));
        }
        return 1;
    }
    RtpHeaderFields h;
    (void)RtpHeaderUnpack(p, len, &h);
    if ((p[0] & 0x10u) != 0 && l.entry->extCheck != 0) {
        const uint32_t extLen = len > 16u ? (uint32_t{p[14]} << 8) | p[15] : 0u;
        if (len <= 16u || len <= 16u + extLen || extLen > kExtensionMax) {
            rtp->stats.errors.verifyErrors += 1;
            if (LogDue(g_badExtLogMs, kBadPacketLogMs)) {
                MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "bad packet %#x:%u total %u > len %u",
                            h.ssrc, h.seq, extLen, kExtensionMax);
            }
            return 1;
        }
    }
    if (rtp->fixedSsrc != 0 && h.ssrc != rtp->ssrc) {
        rtp->stats.errors.fixedSsrcDrops += 1;
        return 1;
    }
    if (match->beforeDecrypt != 0) {
        return 0;
    }
    for (;;) {
        switch (JudgeSequence(rtp, h.ssrc, h.seq)) {
        case SeqVerdict::kHold:
            Hold(rtp, buf, h.ssrc, h.seq);
            return 0;
        case SeqVerdict::kConfirmGap: {
            // The withdrawn packet goes first; this one is judged again after it.
            QueueBuffer *gap = rtp->gapPacket;
            rtp->gapPacket = nullptr;
            TakeWith(rtp, match, gap);
            (void)RtpApiFreeBuffer(gap);
            continue;
        }
        case SeqVerdict::kRestart: {
            QueueBuffer *held = Restart(rtp, h.ssrc, h.seq);
            TakeWith(rtp, match, held);
            (void)RtpApiFreeBuffer(held);
            break;
        }
        case SeqVerdict::kAccept:
            break;
        }
        break;
    }
    return Take(rtp, match);
}

namespace {

// A packet the sequence state accepted: to the cache or the ready list, counted.
uint32_t Take(RtpInstance *rtp, TransMatch *match)
{
    QueueBuffer *buf = match->packet;
    const uint8_t *p = buf->data;
    const uint32_t len = buf->len;
    RtpHeaderFields h;
    (void)RtpHeaderUnpack(p, len, &h);
    const bool sameSsrc = h.ssrc == rtp->ssrc;
    const uint32_t index = sameSsrc ? RtpUtilExtendSeq(rtp->maxSeqIndex, h.seq) : h.seq;
    if (rtp->stats.packets != 0 && index == rtp->maxSeqIndex && rtp->ssrc != 0 && sameSsrc) {
        rtp->stats.errors.verifyErrors += 1;
        if (LogDue(g_duplicateLogMs, kDuplicateLogMs)) {
            MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__,
                        "estimatId = %u, seqIdx = %u, rtpSsrc = 0x%x, hdrSsrc = 0x%x", index, index, h.ssrc, h.ssrc);
        }
        return 0;
    }
    if (sameSsrc) {
        MockAfterPause(rtp, match, p, index);
    }
    buf->extSeq = index;
    const uint32_t prevMax = rtp->maxSeqIndex;
    const bool counted = rtp->stats.packets != 0;
    UpdateSession(rtp, h.ssrc, static_cast<uint8_t>(p[1] & 0x7Fu), index);
    if (rtp->recvCache != nullptr) {
        QueueBuffer *ref = RtpApiAddRef(buf);
        if (RtpAddData2SeqBuff(rtp->recvCache, ref) != 0) {
            (void)RtpApiFreeBuffer(ref);
        } else if (rtp->afterSort != nullptr) {
            rtp->afterSort(rtp->entry->owner, rtp->entry->id, ref);
        }
    } else {
        Notify(rtp, buf);
        RtpJbListAppend(&rtp->priorityQueue, RtpApiAddRef(buf));
    }
    if (sameSsrc && counted) {
        FollowGap(rtp, index, prevMax);
        // A packet of another SSRC held for a change of source is no change when the current
        // source goes on before its next number: two senders interleaved on one port. The
        // stream stays with its source; the other's packets are counted (and their log line
        // is the held line's, once a second).
        if (rtp->heldPacket != nullptr && rtp->heldSsrc != rtp->ssrc) {
            DropHeld(rtp);
            rtp->otherSourcePackets += 1;
        }
    }
    const bool first = rtp->stats.packets == 0;
    RtpCountPacket(rtp, len, len);
    if (first && rtp->lastRecvTimeUs == 0) {
        rtp->lastRecvTimeUs = RtpUtilGetUsTime();
    }
    NoticeIfReadable(rtp);
    return 0;
}

} // namespace

uint32_t RtpSetRecoverDelayLevel(uint32_t handle, uint32_t level)
{
    RtpLocked l(handle);
    if (l.rtp == nullptr) {
        RtpLogInvalid(__FUNCTION__);
        return 1;
    }
    l.rtp->recoverDelayLevel = level;
    return 0;
}

namespace {

uint32_t RecvBufferLocked(RtpInstance *rtp, QueueBuffer **out, uint32_t mode);

} // namespace

uint32_t RtpRecvBuffer(uint32_t handle, QueueBuffer **out, uint32_t mode)
{
    RtpLocked l(handle);
    RtpInstance *rtp = l.rtp;
    if (rtp == nullptr || out == nullptr) {
        return 1;
    }
    const uint32_t ret = RecvBufferLocked(rtp, out, mode);
    if (ret != 0) {
        // The reader came up empty: the next readable packet is told again.
        rtp->readableNoticed = 0;
    }
    return ret;
}

namespace {

uint32_t RecvBufferLocked(RtpInstance *rtp, QueueBuffer **out, uint32_t mode)
{
    *out = nullptr;
    rtp->stats.userCalls += 1;
    if (rtp->priorityQueue.next != nullptr) {
        QueueBuffer *p = mode == RTP_READ_PEEK ? rtp->priorityQueue.next : RtpJbListTakeFirst(&rtp->priorityQueue);
        p->forcedMark = 0;
        *out = p;
        return 0;
    }
    RtpJitterBuffer *cache = rtp->recvCache;
    if (cache == nullptr) {
        return 1;
    }
    QueueBuffer *next = NextAfterRead(cache);
    if (next == nullptr) {
        return 1;
    }
    if (Guarded(rtp)) {
        rtp->recoveryPaused = 1;
        return 1;
    }
    rtp->recoveryPaused = 0;
    if (mode == RTP_READ_PEEK) {
        *out = next;
        return 0;
    }
    const bool haveLast = cache->releaseSet != 0;
    const uint32_t last = cache->releaseSeq;
    const uint32_t mark = RtpJbOldestRingSeq(cache);
    if (haveLast) {
        if (mode == RTP_READ_RELEASED && RtpUtilSeqAfter(next->extSeq, mark)) {
            return 1;
        }
        if (mode == RTP_READ_IN_ORDER && rtp->cacheMode != RTP_CACHE_ONLY && next->extSeq != last + 1u) {
            if (RtpUtilSeqAfter(next->extSeq, mark)) {
                return 1;
            }
            QueueBuffer *holder = RtpJbRecoverOfSeq(cache, last + 1u);
            if (holder != nullptr && RtpJbGetMark(cache, last + 1u) == kRequested) {
                const uint32_t skipped = next->extSeq - last - 1u;
                rtp->stats.recoveryErrors += skipped;
                rtp->stats.windowRecovery.errors += skipped;
                RtpLog(RTP_LOG_RTP, RTP_LOG_FUNCTION, "[%s][%d] Recover error current=%u next=%u", __FUNCTION__,
                       __LINE__, last, next->extSeq);
            }
        }
    }
    Release(rtp, next, haveLast, last);
    next->forcedMark = mode == RTP_READ_FORCED ? 1 : 0;
    *out = RtpApiAddRef(next);
    return 0;
}

} // namespace

uint32_t RtpGetLatestRecvBuffer(uint32_t handle, QueueBuffer **out)
{
    RtpLocked l(handle);
    if (l.rtp == nullptr || out == nullptr) {
        return 1;
    }
    *out = RtpJbGetExactReleasePacket(l.rtp->recvCache);
    return *out == nullptr ? 1u : 0u;
}

uint32_t RtpGetRecvBuffer(uint32_t handle, RtpRecvVisitor visitor, void *user)
{
    RtpLocked l(handle);
    if (l.rtp == nullptr || visitor == nullptr || l.rtp->recvCache == nullptr) {
        return 1;
    }
    for (QueueBuffer *p = NextAfterRead(l.rtp->recvCache); p != nullptr; p = RtpJbNextPacket(p)) {
        if ((visitor(p, user) & 0xFFu) != 0) {
            break;
        }
    }
    return 0;
}

QueueBuffer *RtpPeekDataBySeqNum(uint32_t handle, uint16_t seq)
{
    RtpLocked l(handle);
    if (l.rtp == nullptr) {
        return nullptr;
    }
    RtpJitterBuffer *cache = IsReceive(handle) ? l.rtp->recvCache : l.rtp->sendCache;
    return RtpJbPacketOfSeq(cache, RtpUtilExtendSeq(l.rtp->maxSeqIndex, seq));
}

uint32_t RtpInsertBuffer(uint32_t handle, QueueBuffer *buf)
{
    RtpLocked l(handle);
    if (l.rtp == nullptr || buf == nullptr || buf->len < RTP_HEADER_LEN) {
        return 1;
    }
    buf->extSeq = RtpUtilExtendSeq(l.rtp->maxSeqIndex, static_cast<uint16_t>((buf->data[2] << 8) | buf->data[3]));
    if (RtpAddData2SeqBuffWithoutCallback(l.rtp->recvCache, buf).refused != 0) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Insert buffer error");
        return 1;
    }
    return 0;
}

void RtpDiscardRecvBuffer(uint32_t handle, uint32_t from, uint32_t to)
{
    RtpLocked l(handle);
    if (l.rtp != nullptr) {
        RtpDiscardJitterBuffer(l.rtp->recvCache, from, to);
    }
}

uint32_t RtpIsStreamCrossed(uint32_t handle, uint32_t threshold, uint32_t *crossed, uint32_t *count)
{
    RtpLocked l(handle);
    if (l.rtp == nullptr || crossed == nullptr || count == nullptr) {
        return 1;
    }
    RtpErrorBlock &e = l.rtp->stats.errors;
    *count = e.ssrcChanges - e.ssrcChangeRead;
    e.ssrcChangeRead = e.ssrcChanges;
    *crossed = *count > threshold ? 1u : 0u;
    return 0;
}

void RtpUpdateRecoverDelayAndCreateList(RtpInstance *rtp, RtpRecoveryList *list)
{
    list->count = 0;
    RtpJitterBuffer *cache = rtp->recvCache;
    if (cache == nullptr) {
        return;
    }
    QueueBuffer *start = RtpJbGetExactReleasePacket(cache);
    if (start == nullptr) {
        start = RtpJbFirstPacket(cache);
    }
    if (start == nullptr) {
        return;
    }
    if (rtp->createRecoveryList != nullptr) {
        uint32_t words[RTP_RECOVERY_HOOK_WORDS];
        const int32_t n = rtp->createRecoveryList(rtp->entry->owner, rtp->entry->id, start, words,
                                                  RTP_RECOVERY_HOOK_WORDS);
        if (n >= 0) {
            const uint32_t count = static_cast<uint32_t>(n) > RTP_RECOVERY_HOOK_WORDS ? RTP_RECOVERY_HOOK_WORDS
                                                                                      : static_cast<uint32_t>(n);
            for (uint32_t k = 0; k < count; ++k) {
                const uint32_t seq = RtpUtilExtendSeq(rtp->maxSeqIndex, static_cast<uint16_t>(words[k]));
                QueueBuffer *holder = RtpJbRecoverOfSeq(cache, seq);
                if (holder == nullptr) {
                    RtpLog(RTP_LOG_RTP, RTP_LOG_ERROR, "[%s][%d] user=%u not in recover list", __FUNCTION__, __LINE__,
                           seq);
                    continue;
                }
                RequestOne(rtp, holder, list);
            }
            return;
        }
    }
    for (QueueBuffer *holder = cache->recoverList->next; holder != nullptr; holder = RtpJbNextPacket(holder)) {
        if (Pending(cache, holder)) {
            RequestOne(rtp, holder, list);
        }
    }
}

void RtpRecoverRequest(RtpInstance *rtp)
{
    RtpRecoveryList list;
    RtpUpdateRecoverDelayAndCreateList(rtp, &list);
    RtpJitterBuffer *cache = rtp->recvCache;
    uint32_t run = 0;
    uint32_t previous = 0;
    for (QueueBuffer *holder = cache->recoverList->next; holder != nullptr; holder = RtpJbNextPacket(holder)) {
        RtpJbRecoverHolder h;
        if (!Pending(cache, holder) || RtpJbGetHolder(cache, holder, &h) != 0 || h.data != nullptr) {
            continue;
        }
        run = run != 0 && holder->extSeq == previous + 1u ? run + 1u : 1u;
        previous = holder->extSeq;
        if (run > rtp->stats.longestRun) {
            rtp->stats.longestRun = run;
        }
    }
    if (list.count == 0) {
        return;
    }
    if (rtp->cacheMode == RTP_CACHE_ARQ) {
        (void)RtcpArqReqRecovery(rtp->rtcp, &list);
    } else if (rtp->cacheMode == RTP_CACHE_NACK) {
        (void)RtcpNackReqRecovery(rtp->rtcp, rtp->entry->id, &list);
    }
}

namespace {

// The time a tick charges the receive cache's window. A tick carries all the time since the tick
// before it (a pass that slept idle, or one a busy machine ran late); the window counts that time
// from the packets it already holds, however shortly before the tick they came. Until the reader
// takes its first packet, the charge is no longer than the oldest held packet's age by its own
// arrival stamp: judged by the tick alone, a stream's first packets would run the window dry
// and be freed before the reader, in the same pass, could take them. Once the reader takes
// packets, the cache keeps what it has not taken across a dry window itself.
uint32_t CacheChargeUs(const RtpJitterBuffer *cache, uint32_t elapsedUs)
{
    const QueueBuffer *first = cache->releaseSet == 0 ? cache->dataList->next : nullptr;
    if (first == nullptr) {
        return elapsedUs;
    }
    const uint64_t ageUs = uint64_t{RtpUtilGetMsTime() - first->allocTimeMs} * 1000u;
    return ageUs < elapsedUs ? static_cast<uint32_t>(ageUs) : elapsedUs;
}

} // namespace

void RtpRecvTick(RtpInstance *rtp, uint32_t elapsedUs)
{
    RtpJitterBuffer *cache = rtp->recvCache;
    if (cache == nullptr) {
        return;
    }
    if (rtp->gapPacket != nullptr &&
        RtpUtilElapsedUs(RtpUtilGetUsTime(), rtp->lastRecvTimeUs) > RtpJbGetJitterLength(cache) * 1000u) {
        // The stream paused with the withdrawn packet still ahead of it: nothing is coming that it
        // could make late, and a sender's early packet ends its frame.
        QueueBuffer *gap = rtp->gapPacket;
        rtp->gapPacket = nullptr;
        TransMatch m{};
        m.packet = gap;
        (void)Take(rtp, &m);
        (void)RtpApiFreeBuffer(gap);
    }
    if (rtp->recoveryPaused != 0) {
        // The first packets' guard may have run out with no packet after them.
        NoticeIfReadable(rtp);
        return;
    }
    RtpFlushJitterBuffer(cache, CacheChargeUs(cache, elapsedUs));
    NoticeIfReadable(rtp);
    if (rtp->recoverCountdownUs >= elapsedUs) {
        rtp->recoverCountdownUs -= elapsedUs;
        return;
    }
    RtpRecoverRequest(rtp);
    uint32_t level = rtp->recoverDelayLevel;
    if (level == 0) {
        const uint32_t a = RtpJbLongMeanInterval(cache) / 1000u;
        const uint32_t b = RtpJbGetJitterLength(cache) / (3u * RtpGetMaxAllowRtt(rtp->entry->id));
        if (a < b) {
            level = kLevelPerInterval * a;
            level = level < b ? level : b;
            level = level < kLevelMaxMs ? level : kLevelMaxMs;
        }
    }
    rtp->recoverCountdownUs = level * 1000u;
}
