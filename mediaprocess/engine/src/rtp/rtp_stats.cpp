// The statistics of an RTP instance: per-packet counters, the one-second window with its six
// history slots, the quality values, the report blocks, sender information and continue-lost
// items RTCP sends, what a peer's reports set, the queries of the stream layer and the reset.
#include <cstdio>
#include <cstring>

#include "rtp_instance_internal.h"
#include "rtp_jitter.h"
#include "rtp_pool.h"
#include "rtp_util.h"
#include "vyra_mediaprocess_toolkit.h"

namespace {

// Counts packets, turns the counts into one-second history and serves RTCP and the stream layer
// from both. RtpCountPacket adds to the totals and the open window; RtpStatisticsTick copies that
// window into the current slot at each tick and moves to the next slot about once a second. The
// fill methods build outgoing RTCP data from these values, while the receive methods store what
// the peer reports, which a send instance uses as its loss and jitter. The methods that take a
// handle lock the instance; those that take the instance itself expect the lock to be held.
constexpr const char *kModule = "RTP";
constexpr uint32_t kSecondUs = 1000000;

// Adding the slot count less one avoids going below zero: with six slots, slot 0 leads to 5 and
// slot 3 to 2.
uint32_t Prev(uint32_t slot)
{
    return (slot + RTP_HISTORY_SLOTS - 1u) % RTP_HISTORY_SLOTS;
}

bool IsSend(const RtpInstance *rtp)
{
    return RtpComDirOf(rtp->entry->id) == RTP_COM_DIR_SEND;
}

// Subtraction that stops at 0. Repeated packets can push the received count above the expected
// one, and a plain unsigned difference would then show billions of lost packets.
uint32_t Minus(uint32_t a, uint32_t b)
{
    return a > b ? a - b : 0u;
}

// Loss percent of the peer's last report (send) or of a completed slot (receive), truncated.
uint32_t SendLossPercent(const RtpInstance *rtp)
{
    // The top byte of lost is the fraction lost in 256ths: 64 gives 250 permille and 25 percent,
    // 13 gives 50.8 permille and 5 percent.
    const float permille = static_cast<float>(rtp->lastReportBlock.lost >> 24) * 1000.0f / 256.0f;
    return static_cast<uint32_t>(permille / 10.0f);
}

uint32_t Percent(uint32_t part, uint32_t whole)
{
    return whole == 0 ? 0u : static_cast<uint32_t>(static_cast<float>(part) * 100.0f / static_cast<float>(whole));
}

// "HH:MM:SS.mmm" of the engine's clock, written by hand: this runs for every packet.
void StampTime(RtpInstance *rtp)
{
    const uint32_t ms = RtpUtilGetMsTime();
    const uint32_t s = ms / 1000u;
    // Hours wrap at 24. A clock of 3723004 ms gives 1, 2 and 3 here and the text 01:02:03.004,
    // which takes 13 bytes with its terminator.
    const uint32_t fields[3] = {(s / 3600u) % 24u, (s / 60u) % 60u, s % 60u};
    char *t = rtp->lastPacketTime;
    for (uint32_t i = 0; i < 3; ++i) {
        *t++ = static_cast<char>('0' + fields[i] / 10u);
        *t++ = static_cast<char>('0' + fields[i] % 10u);
        *t++ = i < 2 ? ':' : '.';
    }
    const uint32_t milli = ms % 1000u;
    *t++ = static_cast<char>('0' + milli / 100u);
    *t++ = static_cast<char>('0' + milli / 10u % 10u);
    *t++ = static_cast<char>('0' + milli % 10u);
    *t = '\0';
}

template <typename F>
uint32_t WithRecord(uint32_t handle, const char *function, F f)
{
    // The lock lasts until this function returns, so f runs under it from start to end. An unknown
    // handle gives 1 without f being called.
    RtpLocked l(handle);
    if (l.rtp == nullptr) {
        RtpLogInvalid(function);
        return 1;
    }
    return f(l.rtp);
}

} // namespace

void RtpCountPacket(RtpInstance *rtp, uint32_t len, uint32_t lenAlt)
{
    RtpStatistics &s = rtp->stats;
    s.packets += 1;
    s.bytes += len;
    s.bytesAlt += lenAlt;
    s.window.packets += 1;
    s.window.bytes += len;
    s.window.bytesAlt += lenAlt;
    const bool send = IsSend(rtp);
    if (!send) {
        // Recovered packets are taken out of the received count, so this is the loss before
        // recovery. A send instance skips both lines: its total comes from the peer through
        // RtpLiRecvSrcList.
        s.window.lost = Minus(rtp->maxSeqIndex - s.windowBaseSeq, s.window.packets - s.windowRecovery.packets);
        // The first number counts as expected, hence the 1; the window's base is the last number
        // of the previous window and needs none. From 100 to 109 with 9 packets, 1 of them
        // recovered, 10 are expected, 8 came directly and 2 are lost.
        s.lost = Minus(rtp->maxSeqIndex - rtp->firstSeqIndex + 1u, s.packets - s.recoveredPackets);
    }
    s.chr.packets = s.packets;
    s.chr.jitterMs = rtp->jitterMs;
    if (send) {
        s.chr.lossPercent = SendLossPercent(rtp);
    } else {
        // The slot at seconds is still filling, so the one before it is used. In the first second
        // there is none yet and slot 0 stands in.
        const uint32_t p = s.seconds == 0 ? 0u : Prev(s.seconds % RTP_HISTORY_SLOTS);
        s.chr.lossPercent = Percent(s.slotWindow[p].lost, s.slotExpected[p]);
    }
    s.chr.bitrate = (s.bytesAlt - s.bytes) * 8u;
    StampTime(rtp);
}

void RtpStatisticsTick(RtpInstance *rtp, uint32_t elapsedUs)
{
    RtpStatistics &s = rtp->stats;
    const uint32_t slot = s.seconds % RTP_HISTORY_SLOTS;
    // The current slot is rewritten at each tick, so readers see the unfinished second as well.
    // This has to happen before the base and the counters are reset below, or the slot would lose
    // the second's figures.
    s.slotExpected[slot] = rtp->maxSeqIndex - s.windowBaseSeq;
    s.slotWindow[slot] = s.window;
    s.slotRecovery[slot] = s.windowRecovery;
    s.slotLongestRun[slot] = s.longestRun;
    std::memcpy(s.slotRoundTally[slot], s.roundTally, sizeof(s.roundTally));
    s.windowElapsedUs += elapsedUs;
    // Exactly one second is not enough; the window closes at the first tick beyond it.
    if (s.windowElapsedUs <= kSecondUs) {
        return;
    }
    s.windowBaseSeq = rtp->maxSeqIndex;
    s.window.lastSecondBytes = s.window.bytes;
    s.slotWindow[slot].lastSecondBytes = s.window.bytes;
    s.window.packets = 0;
    s.window.bytes = 0;
    s.window.bytesAlt = 0;
    s.window.lost = 0;
    s.window.spare = 0;
    s.windowRecovery.packets = 0;
    s.windowRecovery.bytes = 0;
    s.windowRecovery.bytesAlt = 0;
    s.windowRecovery.errors = 0;
    s.windowRecovery.lateOrDuplicate = 0;
    std::memset(s.roundTally, 0, sizeof(s.roundTally));
    s.longestRun = 0;

    RtpChrBlock &c = s.chr;
    // These refer to the slot's copies, since the live counters have just been cleared.
    const RtpWindowCounters &w = s.slotWindow[slot];
    const RtpWindowRecovery &r = s.slotRecovery[slot];
    const uint32_t step = w.packets - c.packets;
    const uint32_t bitrate = (w.bytesAlt - r.bytes) * 8u;
    // Minimums start from the largest value so that the first second sets them. RtpClearChrInfo
    // zeroes minStarted too, which starts them afresh after each clear.
    if (c.minStarted == 0) {
        c.minStep = 0xFFFFFFFFu;
        c.minBitrate = 0xFFFFFFFFu;
        c.minStarted = 1;
    }
    c.maxStep = step > c.maxStep ? step : c.maxStep;
    c.minStep = step < c.minStep ? step : c.minStep;
    c.packets = w.packets;
    c.maxBitrate = bitrate > c.maxBitrate ? bitrate : c.maxBitrate;
    c.minBitrate = bitrate < c.minBitrate ? bitrate : c.minBitrate;
    c.maxJitter = rtp->jitterMs > c.maxJitter ? rtp->jitterMs : c.maxJitter;
    // A receive instance counts what is left after recovery: 5 lost, with 4 recovered of which 1
    // was late or repeated, leaves 2. Late and repeated packets filled no gap and are therefore
    // not credited.
    const uint32_t loss = IsSend(rtp) ? SendLossPercent(rtp)
                                      : Percent(Minus(w.lost, Minus(r.packets, r.lateOrDuplicate)), s.slotExpected[slot]);
    c.maxLoss = loss > c.maxLoss ? loss : c.maxLoss;
    c.recoveredBytes = s.recoveredBytes;
    // Until the instance runs or has counted a packet, seconds stands still and the same slot is
    // written again, so idle time does not fill the history.
    if (rtp->isRunning != 0 || s.packets != 0) {
        s.seconds += 1;
    }
    // The remainder carries over, so the windows keep pace with the clock: closing at 1020000
    // leaves 20000 for the next one.
    s.windowElapsedUs -= kSecondUs;
}

uint32_t RtpFillSource(uint32_t handle, RtcpReportBlock *block)
{
    RtpLocked l(handle);
    if (l.entry == nullptr) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Invaild context ");
        return 1;
    }
    RtpInstance *rtp = l.rtp;
    if (rtp == nullptr || RtpComDirOf(handle) != RTP_COM_DIR_RECV) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Invaild rtp instance");
        return 1;
    }
    if (block == nullptr) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "memset_s failed!");
        return 1;
    }
    std::memset(block, 0, sizeof(*block));
    const RtpStatistics &s = rtp->stats;
    // The fraction lost of the interval since the previous block (RFC 3550 A.3): what was
    // expected and what came since then; a late or repeated packet can make it negative: 0.
    const uint32_t expected = s.packets == 0 ? 0u : rtp->maxSeqIndex - rtp->firstSeqIndex + 1u;
    const uint32_t received = s.packets;
    // Both priors are replaced at each call, so each block covers just the time since the previous
    // one, and a second caller would shorten the interval of the first. RtpResetStatisticsLocked
    // clears the priors together with the packet count they are compared with.
    const uint32_t expectedInterval = expected - rtp->expectedPrior;
    const uint32_t receivedInterval = received - rtp->receivedPrior;
    rtp->expectedPrior = expected;
    rtp->receivedPrior = received;
    const int64_t lostInterval = static_cast<int64_t>(expectedInterval) - static_cast<int64_t>(receivedInterval);
    // The fraction is in 256ths: 100 expected and 95 received give 5 * 256 / 100 = 12. An interval
    // with nothing expected is 0, which also avoids dividing by zero.
    const uint32_t fraction =
        expectedInterval == 0 || lostInterval <= 0
            ? 0u
            : static_cast<uint32_t>((static_cast<uint64_t>(lostInterval) << 8) / expectedInterval);
    // Losing the whole interval gives 256, which would not fit the top byte of the field.
    const uint32_t capped = fraction > 255u ? 255u : fraction;
    block->ssrc = rtp->ssrc;
    // Fraction and cumulative loss share one word, so the count is cut to its low 24 bits to keep
    // it out of the fraction.
    block->lost = (capped << 24) | (s.lost & 0xFFFFFFu);
    block->extHighSeq = rtp->maxSeqIndex;
    block->jitter = RtcpJitterToUnits(rtp->clockRate, rtp->jitterMs);
    block->lsr = RtcpNtpMiddle(rtp->lastSr.u.sr.info.ntpMsw, rtp->lastSr.u.sr.info.ntpLsw);
    // A time of 0 means that no sender report has come; RtpLiRecvSR keeps 0 free for that.
    block->dlsr = rtp->lastSrTimeMs == 0 ? 0u : RtcpDlsr(RtpUtilElapsedMs(RtpUtilGetMsTime(), rtp->lastSrTimeMs));
    return 0;
}

uint32_t RtpFillSendReport(uint32_t handle, uint32_t *ssrc, RtcpSenderInfo *info)
{
    RtpLocked l(handle);
    if (l.rtp == nullptr || RtpComDirOf(handle) != RTP_COM_DIR_SEND || ssrc == nullptr || info == nullptr) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Invaild rtp instance");
        return 1;
    }
    *ssrc = l.rtp->ssrc;
    RtpUtilGetNtpTime(&info->ntpMsw, &info->ntpLsw);
    // The RTP time of that moment: the newest packet's timestamp moved on by the time since.
    const uint64_t sinceUs = RtpUtilElapsedUs(RtpUtilGetUsTime(), l.rtp->lastSentTimeUs);
    // With a 90000 clock, a report made 20 ms after the newest packet was queued adds 20000 *
    // 90000 / 1000000 = 1800 units.
    info->rtpTimestamp = l.rtp->lastSentTimestamp +
                         static_cast<uint32_t>(sinceUs * l.rtp->clockRate / 1000000u);
    // RtpSendData counts a packet each time it hands one out, so both totals include
    // retransmissions.
    info->packetCount = l.rtp->stats.packets;
    info->octetCount = l.rtp->stats.bytes;
    return 0;
}

uint32_t RtpFillContinueLostNum(uint32_t handle, RtcpCtlnItem *item)
{
    return WithRecord(handle, __FUNCTION__, [&](RtpInstance *rtp) {
        if (item == nullptr) {
            return 1u;
        }
        // The current slot may have only just begun, so the previous one is considered too; a run
        // found right before the change of second is still reported.
        const uint32_t slot = rtp->stats.seconds % RTP_HISTORY_SLOTS;
        const uint32_t a = rtp->stats.slotLongestRun[slot];
        const uint32_t b = rtp->stats.slotLongestRun[Prev(slot)];
        item->ssrc = rtp->ssrc;
        item->count = a > b ? a : b;
        return 0u;
    });
}

uint32_t RtpRecvContinueLostNum(uint32_t handle, uint32_t count)
{
    return WithRecord(handle, __FUNCTION__, [&](RtpInstance *rtp) {
        const uint32_t c = count & 0xFFu;
        // The peer's value joins the maximum of the open window and reaches the slots with the
        // next tick. A smaller value changes nothing.
        rtp->stats.longestRun = c > rtp->stats.longestRun ? c : rtp->stats.longestRun;
        return 0u;
    });
}

uint32_t RtpLiRecvSrcList(uint32_t handle, const RtcpReportBlock *block)
{
    return WithRecord(handle, __FUNCTION__, [&](RtpInstance *rtp) {
        if (block == nullptr) {
            MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "memcpy_s failed!");
            return 1u;
        }
        // The peer measured this jitter, and the old value is passed along with the clock rate to
        // the conversion. On a send instance, RtpCountPacket copies the result into the quality
        // block.
        rtp->jitterMs = RtcpJitterToMs(block->jitter, rtp->clockRate, rtp->jitterMs);
        rtp->stats.lost = block->lost & 0xFFFFFFu;
        // Kept whole: the send side's loss percent and the short text both read the fraction from
        // it later.
        rtp->lastReportBlock = *block;
        return 0u;
    });
}

uint32_t RtpLiRecvSR(uint32_t handle, uint32_t rtcp, const RtcpReportBody *sr)
{
    RtpLocked l(handle);
    if (l.rtp == nullptr || sr == nullptr) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Invaild context %lx %lx",
                    static_cast<unsigned long>(handle), static_cast<unsigned long>(rtcp));
        return 1;
    }
    l.rtp->lastSr = *sr;
    const uint32_t now = RtpUtilGetMsTime();
    // 0 stands for no report yet in RtpFillSource, so a report arriving at clock value 0 is stored
    // as 1 ms.
    l.rtp->lastSrTimeMs = now == 0 ? 1u : now;
    return 0;
}

uint32_t RtpGetRecoverInfo(uint32_t handle, uint32_t *out, uint32_t n)
{
    RtpLocked l(handle);
    if (l.rtp == nullptr || out == nullptr || n == 0) {
        return 0;
    }
    const RtpStatistics &s = l.rtp->stats;
    // Looks at n slots with the unfinished one included, but not at more than have been filled or
    // than exist. In second 1 with n at 3, back is 1 and the result is 2, the number of slots
    // examined.
    uint32_t back = s.seconds < n - 1u ? s.seconds : n - 1u;
    back = back < RTP_HISTORY_SLOTS - 1u ? back : RTP_HISTORY_SLOTS - 1u;
    uint32_t best = 0;
    for (uint32_t k = 0; k <= back; ++k) {
        // back never exceeds seconds, so this subtraction cannot go below zero.
        const uint32_t v = s.slotLongestRun[(s.seconds - k) % RTP_HISTORY_SLOTS];
        best = v > best ? v : best;
    }
    *out = best;
    return back + 1u;
}

uint32_t RtpGetCacheInfo(uint32_t handle, RtpCacheInfo *out)
{
    return WithRecord(handle, __FUNCTION__, [&](RtpInstance *rtp) {
        if (out == nullptr) {
            return 1u;
        }
        std::memset(out, 0, sizeof(*out));
        out->cacheMode = rtp->cacheMode;
        out->jitterMs = rtp->jitterMs;
        // The receive cache has precedence. With neither cache present, the fields below keep the
        // zeros from the memset.
        const RtpJitterBuffer *cache = rtp->recvCache != nullptr ? rtp->recvCache : rtp->sendCache;
        if (cache != nullptr) {
            out->delayMs = RtpJbGetJitterLength(cache);
            out->held = RtpJbDataCount(cache);
            out->highSeq = RtpJbNewestRingSeq(cache);
            out->lowSeq = RtpJbOldestRingSeq(cache);
            out->latePackets = cache->latePackets;
            out->lateBytes = cache->lateBytes;
        }
        return 0u;
    });
}

uint32_t RtpGetQPktInfo(uint32_t handle, RtpQueueInfo *out)
{
    RtpLocked l(handle);
    if (l.rtp == nullptr || out == nullptr) {
        MediaProLog(MEDIAPRO_LOG_ERROR, kModule, __FILE__, __LINE__, "Invaild pstRtp");
        return 1;
    }
    out->length = l.rtp->sendQueue.count;
    // RtpTransportTick adds one sample of the queue length per tick. Clearing them after the read
    // makes largest and smallest cover the time since the previous query, so two callers would
    // take samples from each other.
    out->largest = RtpUtilGetAvgMax(l.rtp->queueLengthAverage);
    out->smallest = RtpUtilGetAvgMin(l.rtp->queueLengthAverage);
    RtpUtilClearAvg(l.rtp->queueLengthAverage);
    return 0;
}

uint32_t RtpGetErrorInfo(uint32_t handle, RtpErrorBlock *out)
{
    return WithRecord(handle, __FUNCTION__, [&](RtpInstance *rtp) {
        if (out == nullptr) {
            return 1u;
        }
        *out = rtp->stats.errors;
        return 0u;
    });
}

uint32_t RtpClearChrInfo(uint32_t handle)
{
    return WithRecord(handle, __FUNCTION__, [](RtpInstance *rtp) {
        // One field has to outlive the clear. A full reset through RtpResetStatisticsLocked does
        // not save it.
        const uint64_t kept = rtp->stats.chr.kept;
        std::memset(&rtp->stats.chr, 0, sizeof(rtp->stats.chr));
        rtp->stats.chr.kept = kept;
        return 0u;
    });
}

namespace {

RtpJitterBuffer *OwnCache(RtpInstance *rtp)
{
    return IsSend(rtp) ? rtp->sendCache : rtp->recvCache;
}

} // namespace

uint32_t RtpUpdateJitterWindow(uint32_t handle, uint32_t *windowUs, uint32_t *meanUs)
{
    return WithRecord(handle, __FUNCTION__, [&](RtpInstance *rtp) {
        if (windowUs == nullptr || meanUs == nullptr) {
            return 1u;
        }
        RtpJitterBuffer *cache = OwnCache(rtp);
        // windowUs works both ways: a nonzero value on entry sets the rate window, 0 leaves it
        // alone, and in either case it returns holding the cache's mean interval.
        if (*windowUs != 0) {
            RtpJbSetRateWindow(cache, *windowUs);
        }
        *windowUs = RtpJbMeanInterval(cache);
        *meanUs = RtpJbLongMeanInterval(cache);
        return 0u;
    });
}

uint32_t RtpGetInstanceCounters(uint32_t handle, uint32_t *windowUs, uint32_t *meanUs)
{
    return WithRecord(handle, __FUNCTION__, [&](RtpInstance *rtp) {
        if (windowUs == nullptr || meanUs == nullptr) {
            return 1u;
        }
        // The reading half of RtpUpdateJitterWindow: the values passed in are ignored and
        // overwritten, and the rate window stays as it is.
        RtpJitterBuffer *cache = OwnCache(rtp);
        *windowUs = RtpJbMeanInterval(cache);
        *meanUs = RtpJbLongMeanInterval(cache);
        return 0u;
    });
}

uint32_t RtpUpdateStatisticRecord(uint32_t handle)
{
    return WithRecord(handle, __FUNCTION__, [](RtpInstance *rtp) {
        // Makes room at index 0 for the newest record; the oldest drops off the end. Source and
        // destination overlap, which memmove permits and memcpy does not.
        std::memmove(&rtp->statisticHistory[1], &rtp->statisticHistory[0],
                     sizeof(rtp->statisticHistory) - sizeof(rtp->statisticHistory[0]));
        rtp->statisticHistory[0] = rtp->stats.user;
        return 0u;
    });
}

void RtpResetStatisticsLocked(RtpInstance *rtp)
{
    // The caller must hold the instance lock, as RtpResetStatistics does. Sequence positions such
    // as maxSeqIndex and firstSeqIndex belong to the instance, not to its statistics, and are not
    // assigned here.
    RtpStatistics &s = rtp->stats;
    rtp->expectedPrior = 0;
    rtp->receivedPrior = 0;
    s.packets = 0;
    s.bytes = 0;
    s.bytesAlt = 0;
    s.lost = 0;
    s.reserved = 0;
    s.recoveredPackets = 0;
    s.recoveredBytes = 0;
    s.recoveredBytesAlt = 0;
    s.recoveryErrors = 0;
    s.reserved2 = 0;
    s.user.packets = 0;
    s.user.bytes = 0;
    s.user.bytesAlt = 0;
    s.user.lost = 0;
    s.user.disorder = 0;
    // Everything from the window to the quality block, the slots and their second included.
    auto *from = reinterpret_cast<uint8_t *>(&s.windowElapsedUs);
    // The range depends on the order of the fields in RtpStatistics: one moved in between
    // windowElapsedUs and chr gets cleared as well, and one moved out no longer does.
    auto *to = reinterpret_cast<uint8_t *>(&s.chr) + sizeof(s.chr);
    std::memset(from, 0, static_cast<size_t>(to - from));
    s.userCalls = 0;
    // The two counts of SSRC changes carry on through a reset, while the other error counters
    // start again from 0.
    const uint32_t changes = s.errors.ssrcChanges;
    const uint32_t read = s.errors.ssrcChangeRead;
    std::memset(&s.errors, 0, sizeof(s.errors));
    s.errors.ssrcChanges = changes;
    s.errors.ssrcChangeRead = read;
    const bool send = IsSend(rtp);
    if (send) {
        RtpResetJitterBuffer(rtp->sendCache, nullptr);
    } else {
        (void)RtpResetRecvCache(rtp, true);
    }
    // The send cache was created on these two lists, so they are emptied only after the cache
    // itself has been reset.
    RtpFreeList(&rtp->retransCacheList);
    RtpFreeList(&rtp->recoveryList);
    RtpFreeList(&rtp->sendQueue);
    // A receive instance's ready list now holds what its cache still had for the reader.
    if (send) {
        RtpFreeList(&rtp->priorityQueue);
    }
}

uint32_t RtpResetStatistics(uint32_t handle)
{
    return WithRecord(handle, __FUNCTION__, [](RtpInstance *rtp) {
        RtpResetStatisticsLocked(rtp);
        return 0u;
    });
}

uint32_t RtpChannelLogPrint(uint32_t handle, char *text, uint32_t size)
{
    return WithRecord(handle, __FUNCTION__, [&](RtpInstance *rtp) {
        // A text too long for size is cut off and still terminated by snprintf, and the result is
        // 0 in that case too.
        if (text == nullptr || size == 0) {
            return 1u;
        }
        const RtpStatistics &s = rtp->stats;
        (void)std::snprintf(text, size, "pktNum[%u] pktBt[%u] pktLost[%u] rcvNum[%u] rcvBt[%u] rcvLost[%u] FS[%u] VE[%u] Que[%u]",
                            s.packets, s.bytesAlt, s.lost, s.recoveredPackets, s.recoveredBytes, s.recoveryErrors,
                            rtp->firstSeqIndex, s.errors.verifyErrors, rtp->sendQueue.count);
        return 0u;
    });
}

uint32_t RtpPrintShortText(uint32_t handle, char *text, uint32_t size, uint8_t *notable)
{
    constexpr uint32_t kRecentSlots = 3;
    constexpr uint32_t kNotableRttMs = 60;
    constexpr uint32_t kNotableJitterMs = 20;
    if (notable != nullptr) {
        *notable = 0;
    }
    // Leaves before shortTextShown is touched, so a call without a buffer does not use up the
    // changes the next line should show.
    if (text == nullptr || size == 0) {
        return 0;
    }
    uint32_t strmNo = 0;
    uint32_t shown[5] = {};
    uint32_t last[5] = {};
    float loss = 0.0f;
    uint32_t lossCount = 0;
    uint32_t runs[kRecentSlots] = {};
    uint32_t runCount = 0;
    uint32_t jitter = 0;
    uint32_t rateKbps = 0;
    uint32_t transport = 0;
    char lastPacket[sizeof(RtpInstance::lastPacketTime)] = {};
    {
        // What the line needs from the instance is copied inside this block. The lock is released
        // at its end, so the formatting and the call to RtpGetRtt run without it.
        RtpLocked l(handle);
        RtpInstance *rtp = l.rtp;
        if (rtp == nullptr) {
            return 0;
        }
        const RtpStatistics &st = rtp->stats;
        strmNo = l.entry->strmNo;
        // The order matters to the text below: 0 and 1 go into E, 2 and 3 into R, 4 into S.
        const uint32_t now[5] = {st.errors.verifyErrors, st.errors.ssrcChanges, st.recoveredPackets,
                                 st.recoveryErrors, st.userCalls};
        // The old values must be read before the new ones replace them. Their difference decides
        // which parts are printed, so each call shows what has changed since the one before it.
        std::memcpy(last, rtp->shortTextShown, sizeof(last));
        std::memcpy(shown, now, sizeof(shown));
        std::memcpy(rtp->shortTextShown, now, sizeof(now));
        if (IsSend(rtp)) {
            // The peer's last report: its fraction lost and its cumulative count.
            loss = static_cast<float>(rtp->lastReportBlock.lost >> 24) * 100.0f / 256.0f;
            lossCount = rtp->lastReportBlock.lost & 0xFFFFFFu;
        } else {
            uint32_t expected = 0;
            const uint32_t filled = st.seconds < RTP_HISTORY_SLOTS ? st.seconds : RTP_HISTORY_SLOTS;
            for (uint32_t k = 0; k < filled; ++k) {
                // Starts at the second that closed last, because seconds itself points at the slot
                // still filling. The sums weigh each slot by its traffic: 3 lost of 600 expected
                // shows as 0.50.
                const uint32_t slot = (st.seconds - 1u - k) % RTP_HISTORY_SLOTS;
                lossCount += st.slotWindow[slot].lost;
                expected += st.slotExpected[slot];
            }
            loss = expected != 0 ? static_cast<float>(lossCount) * 100.0f / static_cast<float>(expected) : 0.0f;
        }
        // Limited to the seconds recorded so far, so a young instance prints fewer than three runs
        // and the index cannot go below zero.
        const uint32_t filled = st.seconds < kRecentSlots ? st.seconds : kRecentSlots;
        for (uint32_t k = 0; k < filled; ++k) {
            runs[runCount++] = st.slotLongestRun[(st.seconds - 1u - k) % RTP_HISTORY_SLOTS];
        }
        jitter = rtp->jitterMs;
        if (st.seconds != 0) {
            // Bytes of the last closed window in kilobits: 125000 bytes show as 1000. A window can
            // last slightly longer than a second, so this is approximate.
            rateKbps = st.slotWindow[(st.seconds - 1u) % RTP_HISTORY_SLOTS].bytes * 8u / 1000u;
        }
        transport = rtp->transport;
        std::memcpy(lastPacket, rtp->lastPacketTime, sizeof(lastPacket));
        lastPacket[sizeof(lastPacket) - 1] = '\0';
    }
    // The round trip is the RTCP instance's, read without this instance's lock.
    const uint32_t rtt = RtpGetRtt(handle);
    uint32_t n = RtpUtilAppendText(text, size, " %#x", strmNo);
    // Counters that stand still are left out, which keeps the line of a quiet stream short.
    if (shown[0] != last[0] || shown[1] != last[1]) {
        n += RtpUtilAppendText(text, size, " E[%u,%u]", shown[0], shown[1]);
    }
    if (shown[2] != last[2] || shown[3] != last[3]) {
        n += RtpUtilAppendText(text, size, " R[%u,%u]", shown[2], shown[3]);
    }
    if (shown[4] != last[4]) {
        n += RtpUtilAppendText(text, size, " S[%u]", shown[4]);
    }
    n += RtpUtilAppendText(text, size, " loss %.2f %u", static_cast<double>(loss), lossCount);
    n += RtpUtilAppendText(text, size, " ctln");
    for (uint32_t k = 0; k < runCount; ++k) {
        n += RtpUtilAppendText(text, size, " %u", runs[k]);
    }
    n += RtpUtilAppendText(text, size, " rtt %u jit %u rl %u", rtt, jitter, rateKbps);
    if (transport != 0) {
        n += RtpUtilAppendText(text, size, " tp %u", transport);
    }
    if (lastPacket[0] != '\0') {
        n += RtpUtilAppendText(text, size, " lp %s", lastPacket);
    }
    // One of these is enough: loss above zero, a round trip over 60 ms or jitter over 20 ms.
    // Exactly 60 or 20 does not count.
    if (notable != nullptr) {
        *notable = (loss > 0.0f || rtt > kNotableRttMs || jitter > kNotableJitterMs) ? 1 : 0;
    }
    return n;
}
