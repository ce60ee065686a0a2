// The send path of an RTP instance: producers' packets rewritten and queued, taken by the
// transport, kept in the retransmission cache and queued again on NACK and ARQ requests; the
// tick that ages the cache; the engine-wide mock-loss and resend-rate settings.
#include <atomic>
#include <cstring>

#include "rtp_instance_internal.h"
#include "rtp_jitter.h"
#include "rtp_pool.h"
#include "rtp_util.h"
#include "vyra_mediaprocess_toolkit.h"

namespace {

// Carries packets from a producer to the transport and answers requests for lost ones.
// RtpPutSendBuffer rewrites the header and appends to sendQueue; RtpSendData empties priorityQueue
// before sendQueue, hands one reference to the transport and passes its own to the send cache.
// NACK and ARQ requests meet in RtpRetransmitSeq, which puts cached packets on priorityQueue, so
// they leave through RtpSendData again. Instance state is used with RtpLocked held, while the
// debug settings are atomics shared by the instances. RtpConfigCache has to create the send cache
// first; without it sent packets are not kept and requests queue nothing.
constexpr const char *kModule = "RTP";
constexpr uint32_t kNackMaskBits = 17; // PID and the 16 bits of its BLP
constexpr uint32_t kArqMaskBits = 32;
// Set on a cached packet at its first request. RtpLiRecvArqRequest counts these marks to find what
// share of the cache has been asked for.
constexpr uint32_t kRequestedMark = 1;

// Read by every send on every instance and written by debug commands from another thread.
std::atomic<uint32_t> g_mockLossUniform{0};
std::atomic<uint32_t> g_mockLossContinuous{0};
// A percentage that holds back ARQ requests only; RtpLiRecvRtpFb answers NACKs without looking at
// it.
std::atomic<uint32_t> g_resendThreshold{RTP_RESEND_RATE_THRESHOLD_DEFAULT};
std::atomic<RtpIFrameHook> g_iframeHook{nullptr};

// The tag is the last two bytes of extra. In the terminal role RtpPutSendBuffer stores the first
// two SSRC bytes there as the producer wrote them, so the tag survives a replaced SSRC.
uint16_t SourceTagOf(const QueueBuffer *buf)
{
    uint16_t tag = 0;
    std::memcpy(&tag, buf->extra + OS_SHM_EXTRA_SIZE - sizeof(tag), sizeof(tag));
    return tag;
}

// Called when a packet is queued and again at its first send. The first sight of a sampled number
// stores the entry time, the second the exit time, so the pair gives the wait in the queue when no
// other sampled number was queued in between.
void Probe(RtpInstance *rtp, uint32_t seq16)
{
    if (seq16 % RTP_PROBE_SEQ_STEP != 0) {
        return;
    }
    if (seq16 == rtp->probeSeq) {
        rtp->probeOutTimeMs = RtpUtilGetMsTime();
    } else {
        rtp->probeSeq = seq16;
        rtp->probeInTimeMs = RtpUtilGetMsTime();
    }
}

bool MockDropped(uint32_t index)
{
    const uint32_t uniform = g_mockLossUniform.load(std::memory_order_relaxed);
    const uint32_t continuous = g_mockLossContinuous.load(std::memory_order_relaxed);
    // Above 50 % the uniform rule's step is 1 and nothing matches: kept as a no-op.
    if (uniform > 0 && index % (100u / uniform) == 1u) {
        return true;
    }
    // Drops come as one burst per hundred numbers: with 5, the numbers 200 to 204 are dropped and
    // 205 to 299 pass.
    return continuous > 0 && index % 100u < continuous;
}

uint32_t MaxRounds(const RtpInstance *rtp)
{
    return rtp->maxRetransNum == 0 ? 4u : rtp->maxRetransNum;
}

void CountRound(RtpInstance *rtp, uint32_t round, int32_t delta)
{
    // A negative delta relies on unsigned wrap: -2 becomes 0xFFFFFFFE, and adding that lowers the
    // tally by 2. Rounds beyond the array are not tallied.
    if (round < RTP_ROUNDS) {
        rtp->stats.roundTally[round] += static_cast<uint32_t>(delta);
    }
}

std::atomic<uint64_t> g_queuedAgain{0};

void QueueRetransmission(RtpInstance *rtp, uint32_t seq)
{
    QueueBuffer *data = RtpJbTakePacket(rtp->sendCache, seq);
    if (data != nullptr) {
        RtpJbListAppend(&rtp->priorityQueue, data);
        g_queuedAgain.fetch_add(1u, std::memory_order_relaxed);
    }
}

// One request for the packet of extended number seq.
void RtpRetransmitSeq(RtpInstance *rtp, uint32_t seq)
{
    // Takes no lock itself; its callers hold the instance's. A holder in the cache keeps the state
    // of each requested number: transmitCount is the round, the first word the requests answered
    // in that round, the second the time at which the round ends. A first request finds no holder
    // and creates one; later requests either use up the round's allowance or open the next round.
    RtpJitterBuffer *cache = rtp->sendCache;
    if (cache == nullptr) {
        return;
    }
    const uint32_t now = RtpUtilGetMsTime();
    const uint32_t interval = RtpRetransInterval(rtp);
    QueueBuffer *holder = RtpJbRecoverOfSeq(cache, seq);
    if (holder == nullptr) {
        QueueBuffer *data = RtpJbTakePacket(cache, seq);
        if (data == nullptr) {
            return; // aged out or never sent
        }
        RtpJbListAppend(&rtp->priorityQueue, data);
        g_queuedAgain.fetch_add(1u, std::memory_order_relaxed);
        holder = RtpAddRecover2SeqBuff(cache, seq, now + interval);
        // Without a holder the packet is still queued and tallied, but nothing remembers this
        // request.
        if (holder != nullptr) {
            holder->transmitCount = 0;
            (void)RtpJbSetHolderWords(cache, holder, 1, now + interval);
        }
        CountRound(rtp, 0, 1);
        (void)RtpJbSetMark(cache, seq, kRequestedMark);
        return;
    }
    RtpJbRecoverHolder h;
    if (RtpJbGetHolder(cache, holder, &h) != 0) {
        return;
    }
    uint32_t requests = h.reserved;
    uint32_t next = h.value;
    uint32_t round = holder->transmitCount;
    if (RtpUtilSeqAfter(now, next)) {
        // The limit on rounds holds only while no fixed interval is configured; with one, rounds
        // continue and the number wraps after 127.
        if (rtp->retransIntervalMs == 0 && round >= MaxRounds(rtp)) {
            return;
        }
        // A packet is tallied under its newest round, so the old round gives its requests back.
        // After two requests in round 0, the first one past the interval takes 2 from tally 0 and
        // adds 1 to tally 1.
        CountRound(rtp, round, -static_cast<int32_t>(requests));
        requests = 0;
        next = now + interval;
        round = (round + 1u) & 0x7Fu;
    } else if (requests >= rtp->maxRetransNum) {
        // The round's allowance is used up. With maxRetransNum at 0, each repeat that arrives
        // before the interval ends stops here.
        return;
    }
    requests += 1;
    if (round < MaxRounds(rtp)) {
        CountRound(rtp, round, 1);
    }
    holder->transmitCount = round & 0x7Fu;
    (void)RtpJbSetHolderWords(cache, holder, requests, next);
    // The request has been counted by now even if the cache no longer has the packet and nothing
    // gets queued.
    QueueRetransmission(rtp, seq);
}

void OnSendGap(void *, uint32_t firstMissing, uint32_t count)
{
    // The cache is fed by RtpSendData in sending order, so a gap here arose inside the engine and
    // not on the network.
    MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Internal packet lost seq=%u ulTotal=%u", firstMissing,
                count);
}

void OnSendFill(void *user, QueueBuffer *packet)
{
    auto *rtp = static_cast<RtpInstance *>(user);
    rtp->stats.recoveredPackets += 1;
    rtp->stats.recoveredBytes += packet->len;
    rtp->stats.recoveredBytesAlt += packet->len;
}

void OnSendConflict(void *, QueueBuffer *packet)
{
    MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Sending confilct packet seq=%u", packet->extSeq);
}

} // namespace

uint64_t RtpRetransmissionsQueued()
{
    return g_queuedAgain.load(std::memory_order_relaxed);
}

uint32_t RtpConfigCache(uint32_t handle, uint32_t mode)
{
    RtpLog(RTP_LOG_RTP, RTP_LOG_FUNCTION, "[%s][%d] %x %x", __FUNCTION__, __LINE__, handle, mode);
    RtpLocked l(handle);
    if (l.rtp == nullptr) {
        RtpLogInvalid(__FUNCTION__);
        return 1;
    }
    RtpInstance *rtp = l.rtp;
    if (RtpComDirOf(handle) == RTP_COM_DIR_RECV) {
        return RtpConfigRecvCache(rtp, l.entry, mode);
    }
    if (RtpComDirOf(handle) != RTP_COM_DIR_SEND) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Dir error");
        return 1;
    }
    if (mode == 0) {
        RtpDestroyJitterBuffer(&rtp->sendCache);
        rtp->cacheMode = 0;
        return 1;
    }
    // Repeating the current mode keeps the cache, and with it the packets a peer may still
    // request.
    if (mode == rtp->cacheMode && rtp->sendCache != nullptr) {
        return 0;
    }
    RtpDestroyJitterBuffer(&rtp->sendCache);
    // The mode stays 0 until the new cache exists, so a failed creation leaves the instance
    // switched off rather than claiming a mode it cannot serve.
    rtp->cacheMode = 0;
    const RtpJbCallbacks callbacks = {OnSendGap, OnSendFill, OnSendConflict, nullptr, nullptr};
    const uint32_t ret =
        RtpCreateJitterBuffer(rtp, &rtp->retransCacheList, &rtp->recoveryList, &callbacks, 0, &rtp->sendCache);
    if (ret != 0) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Enable Retransmit failed %u", ret);
        return ret;
    }
    RtpJbSetJitterLength(rtp->sendCache, RTP_SEND_CACHE_DELAY_MS);
    MediaProLog(MEDIAPRO_LOG_INFO, kModule, __FILE__, __LINE__, "config cache mode %d for stm %#x instance %#x",
                static_cast<int>(mode), l.entry->strmNo, handle);
    rtp->cacheMode = mode;
    return 0;
}

uint32_t RtpPutSendBuffer(uint32_t handle, QueueBuffer *buf, uint32_t flags)
{
    RtpLocked l(handle);
    RtpInstance *rtp = l.rtp;
    // On each return of 1 the buffer has been neither queued nor released and stays with the
    // caller; on success the queue takes over the caller's reference.
    if (rtp == nullptr || rtp->sendQueue.count > RTP_SEND_QUEUE_MAX || buf == nullptr) {
        return 1;
    }
    rtp->stats.userCalls += 1;
    RtpHeaderFields h;
    if (RtpHeaderUnpack(buf->data, buf->len, &h) != 0) {
        return 1;
    }
    const bool terminal = RtpTerminalRole();
    if (terminal) {
        // Must come before RtpHeaderPack, which may overwrite these SSRC bytes.
        std::memcpy(buf->extra + OS_SHM_EXTRA_SIZE - 2, buf->data + 8, 2);
    }
    // Unsigned subtraction carries the step across a timestamp wrap. A backward jump turns into a
    // huge step and is cut to clockRate, one second: at 90000, a step of 3000 is added as it is, a
    // step of -1 as 90000.
    uint32_t step = h.timestamp - rtp->lastUserTimestamp;
    if (step >= rtp->clockRate) {
        step = rtp->clockRate;
    }
    rtp->timestampAccumulator += step;
    rtp->lastUserTimestamp = h.timestamp;
    rtp->stats.user.packets += 1;
    rtp->stats.user.bytes += buf->len;
    rtp->stats.user.bytesAlt += buf->len;

    uint32_t index = 0;
    if (h.ssrc == rtp->userSsrc) {
        index = RtpUtilExtendSeq(rtp->userSeqIndex, h.seq);
        // Only a jump ahead counts as loss: after 10, number 13 adds 2, while 11 or a late 9 adds
        // nothing.
        if (RtpUtilSeqAfter(index, rtp->userSeqIndex + 1u)) {
            rtp->stats.user.lost += index - rtp->userSeqIndex - 1u;
        }
    } else {
        if (!terminal) {
            MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "User ssrc change from %x to %x",
                        rtp->userSsrc, h.ssrc);
        }
        rtp->stats.user.packets = 0;
        rtp->stats.user.bytes = 0;
        rtp->stats.user.bytesAlt = 0;
        rtp->stats.user.lost = 0;
        rtp->stats.user.disorder = 0;
        rtp->userSsrc = h.ssrc;
        // Numbers of a new source have no relation to the old ones, so extension starts again in
        // cycle 0 and the first number becomes the base.
        index = h.seq;
        rtp->firstSeqIndex = index;
    }
    rtp->userSeqIndex = index;

    if ((flags & RTP_PUT_RENUMBER) != 0) {
        // Output numbers then run without gaps whatever the producer's do. userSeqIndex already
        // holds the producer's own number, so its losses are still noticed.
        index = rtp->maxSeqIndex + 1u;
    }
    // The 16-bit numbers in NACK and ARQ requests are extended against this value, so it must
    // follow the numbers written to the packets, not the producer's.
    rtp->maxSeqIndex = index;
    buf->extSeq = index;
    h.seq = static_cast<uint16_t>(index);
    // Version 2, no padding, no CSRC count; the extension bit and the second byte stay.
    h.headerBits = static_cast<uint16_t>((h.headerBits & 0xFF00u) | 0x80u | (h.headerBits & RTP_BITS_EXTENSION));
    if ((flags & RTP_PUT_PAYLOAD_TYPE) != 0) {
        h.headerBits = static_cast<uint16_t>((h.headerBits & ~RTP_BITS_PT_MASK) |
                                             ((rtp->payloadType & 0x7Fu) << RTP_BITS_PT_SHIFT));
    }
    if ((flags & RTP_PUT_SSRC) != 0) {
        h.ssrc = rtp->ssrc;
    }
    if ((flags & RTP_PUT_RESTAMP) != 0) {
        h.timestamp = rtp->timestampAccumulator;
    }
    RtpHeaderPack(buf->data, &h);
    // This pair is the reference from which RtpFillSendReport works out its RTP time.
    rtp->lastSentTimestamp = h.timestamp;
    rtp->lastSentTimeUs = RtpUtilGetUsTime();
    Probe(rtp, h.seq);
    RtpJbListAppend(&rtp->sendQueue, buf);
    return 0;
}

uint32_t RtpSendData(uint32_t handle, QueueBuffer **out)
{
    RtpLocked l(handle);
    RtpInstance *rtp = l.rtp;
    if (rtp == nullptr || out == nullptr) {
        return 1;
    }
    rtp->stats.sendCalls += 1;
    bool fromPriority = true;
    // Retransmissions go ahead of new packets, as the peer is already waiting for them.
    QueueBuffer *buf = RtpJbListTakeFirst(&rtp->priorityQueue);
    if (buf == nullptr) {
        fromPriority = false;
        buf = RtpJbListTakeFirst(&rtp->sendQueue);
    }
    if (buf == nullptr) {
        *out = nullptr;
        return 1;
    }
    // A packet coming back from the cache may carry the mark of its first sending.
    buf->dropMark = 0;
    const bool first = buf->transmitCount == 0;
    // Mock loss touches first sendings only, so a requested packet gets through. The buffer is
    // still handed out; the mark alone tells the receiver of it to drop it.
    if (first && MockDropped(buf->extSeq)) {
        buf->dropMark = 1;
    }
    const RtpIFrameHook hook = g_iframeHook.load(std::memory_order_relaxed);
    const uint32_t keyFrame = rtp->judgeKeyFrame != 0 && hook != nullptr ? hook(buf->data, buf->len) : 0u;
    if (rtp->streamNotify != nullptr) {
        buf->forcedMark = 0;
        // The callback runs with the instance lock held and before transmitCount goes up, so it
        // sees 0 for a first sending.
        rtp->streamNotify(l.entry->owner, handle, RTP_NOTIFY_SENT, buf, keyFrame,
                          fromPriority && rtp->reportRetransmissions != 0 ? 1u : 0u, SourceTagOf(buf));
    }
    if (first) {
        Probe(rtp, buf->extSeq & 0xFFFFu);
    }
    *out = RtpApiAddRef(buf);
    buf->transmitCount = (buf->transmitCount + 1u) & 0x7Fu;
    RtpCountPacket(rtp, buf->len, buf->len);
    // The transport has its own reference by now. The one taken from the queue goes to the cache,
    // or is released here when there is no cache or the cache refuses the packet.
    if (rtp->sendCache == nullptr || RtpAddData2SeqBuff(rtp->sendCache, buf) != 0) {
        (void)RtpApiFreeBuffer(buf);
    }
    return 0;
}

uint32_t RtpLiRecvRtpFb(uint32_t handle, uint32_t rtcp, uint32_t fmt, uint32_t count, const RtcpNackItem *items)
{
    RtpLocked l(handle);
    if (l.entry == nullptr) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Invaild context %x %x", handle, rtcp);
        return 1;
    }
    RtpInstance *rtp = l.rtp;
    if (rtp == nullptr || fmt != RTCP_FMT_NACK || count == 0 || items == nullptr || rtp->sendCache == nullptr) {
        return 1;
    }
    uint32_t run = 0;
    uint32_t expected = 0;
    bool havePrevious = false;
    for (uint32_t k = 0; k < count && k < RTCP_MAX_ITEMS; ++k) {
        const uint32_t start = RtpUtilExtendSeq(rtp->maxSeqIndex, items[k].pid);
        if (havePrevious && start != expected) {
            run = 0;
        }
        // Bit 0 stands for the PID, and BLP bit i moves to bit i + 1. PID 100 with BLP 0x0005
        // gives 1011 in binary: packets 100, 101 and 103, with a longest run of 2.
        const uint32_t mask = static_cast<uint32_t>(items[k].blp) * 2u + 1u;
        // The item's numbers end at its highest set bit; a clear bit below it breaks the run.
        uint32_t last = 0;
        for (uint32_t bit = 0; bit < kNackMaskBits; ++bit) {
            if ((mask & (1u << bit)) != 0) {
                last = bit;
            }
        }
        for (uint32_t bit = 0; bit <= last; ++bit) {
            if ((mask & (1u << bit)) == 0) {
                run = 0;
                continue;
            }
            RtpRetransmitSeq(rtp, start + bit);
            run += 1;
            // RtpStatisticsTick copies this value into the history slots and clears it once a
            // second.
            if (run > rtp->stats.longestRun) {
                rtp->stats.longestRun = run;
            }
        }
        // The run goes on into the next item only when it starts right after this one's last number.
        expected = start + last + 1u;
        havePrevious = true;
    }
    return 0;
}

uint32_t RtpLiRecvArqRequest(uint32_t handle, uint32_t rtcp, uint32_t firstSeq, uint32_t mask)
{
    RtpLocked l(handle);
    if (l.entry == nullptr) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Invaild context, %x %x", handle, rtcp);
        return 1;
    }
    RtpInstance *rtp = l.rtp;
    if (rtp == nullptr) {
        return 1;
    }
    const RtpJitterBuffer *own = RtpComDirOf(handle) == RTP_COM_DIR_SEND ? rtp->sendCache : rtp->recvCache;
    uint32_t ratio = 0;
    const QueueBuffer *low = RtpJbFirstPacket(const_cast<RtpJitterBuffer *>(own));
    if (low != nullptr) {
        const uint32_t span = own->dataList->prev->extSeq - low->extSeq + 1u;
        // Marked packets as a percentage of the numbers the cache spans: 30 marks over 1000 to
        // 1199 give 15. The 64-bit product keeps the multiplication from overflowing.
        ratio = span == 0 ? 0u : static_cast<uint32_t>(uint64_t{RtpJbMarkCount(own, kRequestedMark)} * 100u / span);
    }
    // The request counts as handled though nothing is sent again. A threshold of 0 stops ARQ
    // resends altogether, since a ratio of 0 already reaches it.
    if (ratio >= g_resendThreshold.load(std::memory_order_relaxed)) {
        return 0;
    }
    const uint32_t start = RtpUtilExtendSeq(rtp->maxSeqIndex, static_cast<uint16_t>(firstSeq));
    for (uint32_t bit = 0; bit < kArqMaskBits && rtp->sendCache != nullptr; ++bit) {
        if ((mask & (1u << bit)) != 0) {
            RtpRetransmitSeq(rtp, start + bit);
        }
    }
    return 0;
}

void RtpTransportTick(uint32_t handle, uint32_t elapsedUs)
{
    RtpLocked l(handle);
    RtpInstance *rtp = l.rtp;
    if (rtp == nullptr) {
        return;
    }
    RtpRecvTick(rtp, elapsedUs);
    RtpFlushJitterBuffer(rtp->sendCache, elapsedUs);
    (void)RtpUtilAddAvg(rtp->queueLengthAverage, rtp->sendQueue.count);
    // Runs last so that the slot it writes takes in what the steps above changed in the
    // statistics.
    RtpStatisticsTick(rtp, elapsedUs);
}

uint32_t RtpResendRateThreshold()
{
    return g_resendThreshold.load(std::memory_order_relaxed);
}

void RtpSetMockLossUniform(uint32_t percent)
{
    // The cap also protects MockDropped: above 100 its division would give 0, and the remainder by
    // 0 is undefined.
    g_mockLossUniform.store(percent > 100u ? 100u : percent, std::memory_order_relaxed);
}

void RtpSetMockLossContinuous(uint32_t percent)
{
    g_mockLossContinuous.store(percent > 100u ? 100u : percent, std::memory_order_relaxed);
}

void RtpSetResendRateThreshold(uint32_t percent)
{
    g_resendThreshold.store(percent, std::memory_order_relaxed);
}

void RtpSetIFrameHook(RtpIFrameHook hook)
{
    g_iframeHook.store(hook, std::memory_order_relaxed);
}
