// The statistics and quality records of a stream, from the snapshots of its RTP instance.
#include "strm_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "strm_bwadapt.h"
#include "strm_bwdetect.h"
#include "strm_keepalive.h"
#include "strm_model.h"
#include "strm_pass.h"
#include "strm_requests.h"
#include "strm_strategy.h"
#include "strm_task.h"
#include "strm_trace.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_rtcp.h"
#include "vyra_rtp.h"
#include "vyra_rtp_com.h"
#include "rtp_jitter.h"
#include "rtp_pool.h"
#include "rtp_util.h"

namespace {

// Subtraction that stops at zero: 3 minus 5 gives 0, not the wrapped 4294967294.
uint32_t Minus(uint32_t a, uint32_t b)
{
    return a > b ? a - b : 0u;
}

// A whole of zero, as on a stream that has no packets yet, gives 0 percent instead of a division
// by zero. The sum is done in double, so 5 of 200 gives 2.5. Nothing clamps the result: a part
// above the whole gives more than 100.
float PercentOf(uint64_t part, uint64_t whole)
{
    return whole == 0 ? 0.0f : static_cast<float>(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
}

// The 64-bit fields are byte arrays, so they may start at an address that is not aligned for a
// uint64_t. Copying the bytes avoids a misaligned store and keeps the host's byte order, which
// Get64 relies on.
void Put64(uint8_t *at, uint64_t v)
{
    std::memcpy(at, &v, sizeof(v));
}

uint64_t Get64(const uint8_t *at)
{
    uint64_t v = 0;
    std::memcpy(&v, at, sizeof(v));
    return v;
}

// Fills the counters of the snapshot; the caller holds the instance's lock.
int32_t FillSnapshot(const RtpInstance *rtp, int32_t seconds, StrmRtpSnapshot *out)
{
    const RtpStatistics &s = rtp->stats;
    // The seconds counter runs on past the size of the ring, so the number of usable slots is
    // capped: with a ring of 6, a count of 8 gives 6 slots and a count of 2 gives 2.
    out->slots = std::min(s.seconds, RTP_HISTORY_SLOTS);
    uint32_t tally[RTP_ROUNDS] = {};
    uint64_t expected = 0;
    int32_t covered = -1;
    // A negative value selects the running totals. The longest run is not filled on this path and
    // keeps the zero that StrmRtpTakeSnapshot wrote.
    if (seconds < 0) {
        out->packets = s.packets;
        out->bytes = s.bytes;
        out->bytesAlt = s.bytesAlt;
        out->lost = s.lost;
        out->disorder = s.user.disorder;
        out->recoveredPackets = s.recoveredPackets;
        out->recoveredBytes = s.recoveredBytes;
        out->recoveryErrors = s.recoveryErrors;
        // Both ends of the index range count, so a first index of 100 and a highest of 109 give 10
        // expected packets. With no packets, or a highest index below the first, this is 0 and
        // both loss percentages become 0 as well.
        expected = rtp->maxSeqIndex >= rtp->firstSeqIndex && s.packets != 0
                       ? static_cast<uint64_t>(rtp->maxSeqIndex - rtp->firstSeqIndex) + 1u
                       : 0u;
        // The round tallies are read from the ring even here. The retransmission shares of a
        // totals snapshot therefore describe just the seconds still held, while its packet and
        // loss counts come from the running totals.
        for (uint32_t slot = 0; slot < out->slots; ++slot) {
            for (uint32_t r = 0; r < RTP_ROUNDS; ++r) {
                tally[r] += s.slotRoundTally[slot][r];
            }
        }
    } else {
        // A stream younger than the requested window is measured over the slots it has. Because n
        // is then never above s.seconds, the subtraction in the loop cannot wrap.
        const uint32_t n = std::min(static_cast<uint32_t>(seconds), out->slots);
        for (uint32_t i = 1; i <= n; ++i) {
            // Walks backwards from the newest slot. With a ring of 6 and a count of 8 seconds, i =
            // 1 reads slot 1, i = 2 slot 0 and i = 3 slot 5.
            const uint32_t slot = (s.seconds - i) % RTP_HISTORY_SLOTS;
            const RtpWindowCounters &w = s.slotWindow[slot];
            const RtpWindowRecovery &r = s.slotRecovery[slot];
            out->packets += w.packets;
            out->bytes += w.bytes;
            out->bytesAlt += w.bytesAlt;
            out->lost += w.lost;
            out->recoveredPackets += r.packets;
            out->recoveredBytes += r.bytes;
            out->recoveryErrors += r.errors;
            out->disorder += r.lateOrDuplicate;
            // The run is the largest of the slots and not a sum; runs in neighbouring slots are
            // not joined here.
            out->longestRun = std::max(out->longestRun, s.slotLongestRun[slot]);
            expected += s.slotExpected[slot];
            for (uint32_t k = 0; k < RTP_ROUNDS; ++k) {
                tally[k] += s.slotRoundTally[slot][k];
            }
        }
        // With no filled slot this is 0, the same value a dead id gives. Callers that divide by
        // the covered time have to test for it, as SessionRates and StrmBuildStatRecord do.
        covered = static_cast<int32_t>(n * 1000u);
    }
    // With 200 expected, 10 lost and 8 recovered, 2 stay lost, the loss before recovery is 5.0 and
    // after it 1.0 percent. More recoveries than losses count as nothing left lost.
    out->residualLost = Minus(out->lost, out->recoveredPackets);
    out->lossBefore = PercentOf(out->lost, expected);
    out->lossAfter = PercentOf(out->residualLost, expected);
    uint64_t rounds = 0;
    for (uint32_t r = 0; r < RTP_ROUNDS; ++r) {
        rounds += tally[r];
    }
    // Each share is relative to the sum of the tallies, so tallies of 6, 3 and 1 give 60, 30 and
    // 10 percent. RTP_ROUNDS must not grow beyond the nine entries of retrans without changing the
    // fixed layout.
    for (uint32_t r = 0; r < RTP_ROUNDS; ++r) {
        out->retrans[r] = PercentOf(tally[r], rounds);
    }
    // This block does not depend on the requested seconds: a window and a totals snapshot taken
    // together carry the same extremes. They run until MediaProcessGetChrStatics clears them.
    const RtpChrBlock &c = s.chr;
    out->maxPacketStep = c.maxStep;
    // A minimum that holds all ones is reported as 0, so that it does not appear in the record as
    // a huge step; minBitrate is treated alike.
    out->minPacketStep = c.minStep == 0xFFFFFFFFu ? 0u : c.minStep;
    out->maxBitrate = c.maxBitrate;
    out->minBitrate = c.minBitrate == 0xFFFFFFFFu ? 0u : c.minBitrate;
    out->maxJitter = c.maxJitter;
    out->maxLoss = c.maxLoss;
    Put64(out->recoveredTotal, c.recoveredBytes);
    // The receive cache wins when both exist. An instance with neither keeps a marked share of 0.
    const RtpJitterBuffer *cache = rtp->recvCache != nullptr ? rtp->recvCache : rtp->sendCache;
    if (cache != nullptr) {
        const uint32_t held = RtpJbDataCount(cache);
        // The first count is widened before the addition, so the sum of the two mark kinds cannot
        // wrap in 32 bits. An empty buffer gives 0 through PercentOf.
        out->markedShare = PercentOf(static_cast<uint64_t>(RtpJbMarkCount(cache, 1)) + RtpJbMarkCount(cache, 2), held);
    }
    return covered;
}

} // namespace

int32_t StrmRtpTakeSnapshot(uint32_t rtpInstance, int32_t seconds, StrmRtpSnapshot *out)
{
    if (out == nullptr) {
        return 0;
    }
    // Cleared before the checks, so a refused call still leaves a zero snapshot. FillSnapshot also
    // depends on it, as its window path adds to the fields instead of assigning them.
    std::memset(out, 0, sizeof(*out));
    // The type must be checked before the slot's object is cast to an RtpInstance below. Zero
    // seconds is refused, and -1 is the one negative value accepted.
    if (RtpComTypeOf(rtpInstance) != RTP_COM_TYPE_RTP || seconds == 0 ||
        seconds > static_cast<int32_t>(RTP_HISTORY_SLOTS) || seconds < -1) {
        return 0;
    }
    RtpComInstance *slot = RtpComLock(rtpInstance);
    if (slot == nullptr) {
        return 0;
    }
    const auto *rtp = static_cast<const RtpInstance *>(slot->object);
    out->type = RtpComTypeOf(rtpInstance);
    out->direction = RtpComDirOf(rtpInstance);
    out->config = rtp->cacheMode & 0xFFu;
    // Runs between RtpComLock and RtpComUnlock, so the counters belong to one moment. A new return
    // added in between must unlock the slot first.
    const int32_t covered = FillSnapshot(rtp, seconds, out);
    RtpComUnlock(slot);
    return covered;
}

void StrmBuildStatRecord(const StrmRecordInputs &in, const StrmRtpSnapshot &recent, int32_t coveredMs,
                         const StrmRtpSnapshot &totals, StrmStatRecord *out)
{
    // Also sets zero48 and zero56, which nothing below writes.
    std::memset(out, 0, sizeof(*out));
    out->callRate = in.callRate;
    out->sendKbps = in.sendKbps;
    out->recvKbps = in.recvKbps;
    out->currentBandwidth = in.currentBandwidth;
    // A wiredless receive stream in its first second, with no packets so far, reports a rate of 1
    // instead of 0, whatever time is covered.
    if (in.wiredlessRecv != 0 && recent.slots <= 1 && recent.packets == 0) {
        out->payloadRate = 1;
    } else if (coveredMs > 0) {
        // Payload bytes: all bytes less the recovered ones and the 12-byte headers of the rest.
        // A recovery count above the packets would wrap in 32 bits; it gives 0 instead.
        const int64_t payload = static_cast<int64_t>(recent.bytes) - recent.recoveredBytes -
                                12 * (static_cast<int64_t>(recent.packets) - recent.recoveredPackets);
        // The rate is in bytes per second, unlike the kbit/s fields above. For 66000 bytes, 6000
        // of them recovered, in 550 packets, 50 of them recovered, the payload is 60000 - 12 * 500
        // = 54000; over 6000 ms that gives 9000. A covered time of 0 or less never gets here,
        // which keeps the divisor positive.
        out->payloadRate = payload > 0 ? static_cast<uint32_t>(payload * 1000 / coveredMs) : 0u;
    }
    // Tenths of a percent, cut and not rounded: 2.57 percent becomes 25. The losses and counts
    // from here on come from the totals, while the payload rate above comes from the recent
    // window.
    out->lossBefore10 = static_cast<uint32_t>(totals.lossBefore * 10.0f);
    out->lossAfter10 = static_cast<uint32_t>(totals.lossAfter * 10.0f);
    out->lost = totals.lost;
    out->bytesAlt = totals.bytesAlt;
    out->packets = totals.packets;
    out->rtcpState = in.rtcpState;
    // A round-trip time of 0 means unknown and is replaced by the default, so a reader cannot tell
    // an unknown time from a measured one of 60 ms.
    out->rttMs = in.rttMs != 0 ? in.rttMs : STRM_DEFAULT_RTT_MS;
    out->errorPackets = in.errorPackets;
    out->ssrcErrors = in.ssrcErrors;
    out->otherErrors = in.otherErrors;
    std::memcpy(out->jitterBuffer, in.jitterBuffer, sizeof(out->jitterBuffer));
    out->jitterMs = in.jitterMs;
    Put64(out->jitterBufferCounter, in.jitterBufferCounter);
    Put64(out->recoveredPackets, totals.recoveredPackets);
}

void StrmBuildChrRecord(const StrmRecordInputs &in, const StrmRtpSnapshot &recent, uint32_t out[STRM_CHR_WORDS])
{
    // The length is spelled out because out is a pointer here and sizeof would give the pointer's
    // size. Clearing matters beyond the unused words: words 9, 11, 13, 25 and 27 are the high
    // halves of 32-bit counts that MediaProcessGetChrStatics reads as 64-bit values.
    std::memset(out, 0, MEDIAPROCESS_CHR_LEN);
    const uint32_t rtt = in.rttMs != 0 ? in.rttMs : STRM_DEFAULT_RTT_MS;
    out[0] = rtt;
    out[1] = in.maxRttMs;
    out[2] = recent.maxPacketStep;
    out[3] = recent.minPacketStep;
    out[4] = recent.maxBitrate;
    out[5] = recent.minBitrate;
    out[6] = in.callRate;
    out[8] = recent.bytesAlt;
    out[10] = recent.recoveredBytes;
    out[12] = recent.packets;
    out[14] = in.jitterBuffer[1];
    out[16] = in.jitterBuffer[1] * 2u;
    out[18] = static_cast<uint32_t>(in.jitterBufferCounter >> 32);
    const uint64_t rb = Get64(recent.recoveredTotal);
    // Low half first: a total of 0x100000005 puts 5 in word 20 and 1 in word 21.
    out[20] = static_cast<uint32_t>(rb);
    out[21] = static_cast<uint32_t>(rb >> 32);
    // Whole percent, cut: 2.9 becomes 2.
    out[22] = static_cast<uint32_t>(recent.lossBefore);
    // The recorded maximum may lie below the loss of the present window, so the larger one is
    // taken and the maximum never reads lower than the current loss.
    out[23] = std::max(out[22], recent.maxLoss);
    out[24] = recent.residualLost;
    out[26] = recent.lost;
    out[28] = in.jitterMs;
    out[29] = recent.maxJitter;
    out[31] = in.ssrcErrors;
    out[34] = in.errorPackets;
}

namespace {

// Carries the sources across two steps: GatherSources fills the inputs and the two ids under the
// stream lock, then ReadInstance uses those ids after the lock is gone. It has to stay a plain
// type, because it is cleared with memset.
struct StreamSources {
    StrmRecordInputs inputs;
    StrmRtpSnapshot recent;
    int32_t coveredMs;
    StrmRtpSnapshot totals;
    uint32_t rtpInstance;
    uint32_t rtcpChannel;
};

// A session's rate of each direction (0 send, 1 receive): its channels' bytes x 8 / their longest
// span (kbit/s).
void SessionRates(const StrmSession &session, uint64_t rate[2])
{
    // The result is added to rate, so the caller must zero it first; UserRates uses this to sum
    // over sessions. The callers hold the stream lock and each snapshot takes an instance lock
    // inside it, so code that holds an instance lock must not then wait for the stream lock.
    uint64_t bytes[2] = {};
    int32_t span[2] = {};
    for (const StrmChannel &channel : session.channels) {
        // An entry that does not point back to this session is not in use by it, and one without
        // an instance has nothing to count.
        if (channel.session != &session || channel.rtpInstance == 0) {
            continue;
        }
        StrmRtpSnapshot snap;
        const int32_t ms = StrmRtpTakeSnapshot(channel.rtpInstance, RTP_HISTORY_SLOTS, &snap);
        const uint32_t dir = MediaProcessStrmDirection(channel.strmNo) == MEDIAPROCESS_DIR_RECV ? 1u : 0u;
        bytes[dir] += snap.bytes;
        // The channels run side by side, so their spans must not be added. Send channels with
        // 60000 bytes over 6000 ms and 15000 bytes over 3000 ms give 75000 * 8 / 6000 = 100
        // kbit/s.
        span[dir] = std::max(span[dir], ms);
    }
    for (uint32_t d = 0; d < 2; ++d) {
        // A direction without channels, or whose channels have no filled slot yet, has a span of 0
        // and must skip the division.
        if (span[d] > 0) {
            rate[d] += bytes[d] * 8u / static_cast<uint32_t>(span[d]);
        }
    }
}

// Sum over the user's sessions of each direction's rate (kbit/s).
void UserRates(const StrmUser &user, uint32_t *sendKbps, uint32_t *recvKbps)
{
    uint64_t rate[2] = {};
    for (const StrmSession &session : user.sessions) {
        SessionRates(session, rate);
    }
    *sendKbps = static_cast<uint32_t>(rate[0]);
    *recvKbps = static_cast<uint32_t>(rate[1]);
}

// Everything the records of a stream read, under the stream lock; false for an unknown stream.
bool GatherSources(uint32_t strmNo, StreamSources *src)
{
    // What is not read later stays zero, and the record builders rely on that for streams without
    // an RTP instance or RTCP channel.
    std::memset(src, 0, sizeof(*src));
    StrmLock guard;
    StrmChannel *channel = StrmGetChannel(strmNo);
    // The entry found must carry exactly this number, and both session and owner must be set,
    // since the owner is dereferenced next.
    if (channel == nullptr || channel->strmNo != strmNo || channel->session == nullptr ||
        channel->session->owner == nullptr) {
        return false;
    }
    const StrmUser &user = *channel->session->owner;
    StrmRecordInputs &in = src->inputs;
    in.callRate = user.maxBandwidth;
    UserRates(user, &in.sendKbps, &in.recvKbps);
    {
        // The detector pointer has its own lock, taken inside the stream lock and dropped at the
        // end of this block, so it covers just the test and the read.
        std::lock_guard<std::mutex> leaf(StrmBdLeafLock(&user));
        if (user.bdDetect != nullptr) {
            in.currentBandwidth = static_cast<uint32_t>(user.bdDetect->udwCurBandWidth);
        }
    }
    in.wiredlessRecv = user.appId == STRM_APP_WIREDLESS && MediaProcessStrmDirection(strmNo) == MEDIAPROCESS_DIR_RECV;
    // Only the ids leave the lock, not the channel pointer, which may be stale once the lock is
    // released. An id whose instance has gone in the meantime gives a zero snapshot.
    src->rtpInstance = channel->rtpInstance;
    src->rtcpChannel = channel->rtcpChannel;
    return true;
}

// The instance's and the RTCP channel's parts (each takes its own lock).
void ReadInstance(StreamSources *src)
{
    StrmRecordInputs &in = src->inputs;
    // Without an RTCP channel the round-trip time stays 0, which the record builders turn into the
    // default; the maximum stays 0 as it is.
    if (src->rtcpChannel != 0) {
        in.rtcpState = RtcpGetStateWord(src->rtcpChannel);
        in.rttMs = RtcpGetRtt(src->rtcpChannel);
        in.maxRttMs = RtcpGetMaxRtt(src->rtcpChannel);
    }
    if (src->rtpInstance == 0) {
        return;
    }
    // The window and the totals are taken under separate locks, so packets arriving in between may
    // be in the totals and not in the window.
    src->coveredMs = StrmRtpTakeSnapshot(src->rtpInstance, RTP_HISTORY_SLOTS, &src->recent);
    (void)StrmRtpTakeSnapshot(src->rtpInstance, -1, &src->totals);
    RtpErrorBlock errors{};
    // If the query fails, the error counts stay 0 and the rest of the record is still built. The
    // cache query below behaves the same way.
    if (RtpGetErrorInfo(src->rtpInstance, &errors) == 0) {
        in.errorPackets = errors.verifyErrors + errors.allocErrors + errors.fixedSsrcDrops;
        in.ssrcErrors = errors.ssrcChanges;
        in.otherErrors = errors.ptChanges;
    }
    RtpCacheInfo cache{};
    if (RtpGetCacheInfo(src->rtpInstance, &cache) == 0) {
        in.jitterBuffer[0] = cache.delayMs;
        in.jitterBuffer[1] = cache.held;
        in.jitterBuffer[2] = cache.highSeq;
        in.jitterBuffer[3] = cache.lowSeq;
        in.jitterMs = cache.jitterMs;
        in.jitterBufferCounter = cache.lateBytes;
    }
}

} // namespace

extern "C" {

// The buffer must hold MEDIAPROCESS_STATISTICS_LEN bytes. It is cleared before the stream is
// looked up, so an unknown stream returns all ones with a zero record, while a null buffer is
// refused untouched.
uint32_t MediaProcessGetStatistics(uint32_t strmNo, void *statistics)
{
    if (statistics == nullptr) {
        return static_cast<uint32_t>(-1);
    }
    std::memset(statistics, 0, MEDIAPROCESS_STATISTICS_LEN);
    StreamSources src;
    if (!GatherSources(strmNo, &src)) {
        return static_cast<uint32_t>(-1);
    }
    ReadInstance(&src);
    StrmStatRecord record;
    StrmBuildStatRecord(src.inputs, src.recent, src.coveredMs, src.totals, &record);
    // The record is built in a local and copied, as the caller's buffer is untyped and may not be
    // aligned for it. The header asserts that both sizes are equal.
    std::memcpy(statistics, &record, sizeof(record));
    return 0;
}

// Reading has a side effect: the maximum round-trip time and the running extremes are cleared, so
// two clients polling the same stream each see just the extremes since the other's last read.
uint32_t MediaProcessGetChrStatics(uint32_t strmNo, void *chr)
{
    if (chr == nullptr) {
        return static_cast<uint32_t>(-1);
    }
    std::memset(chr, 0, MEDIAPROCESS_CHR_LEN);
    StreamSources src;
    if (!GatherSources(strmNo, &src)) {
        return static_cast<uint32_t>(-1);
    }
    ReadInstance(&src);
    uint32_t w[STRM_CHR_WORDS];
    StrmBuildChrRecord(src.inputs, src.recent, w);
    // The largest round-trip time counts from one read to the next.
    if (src.rtcpChannel != 0) {
        (void)RtcpClearMaxRtt(src.rtcpChannel);
    }
    // Joins a word with the one after it as the high half. Adding 0ull widens that word before the
    // shift, since shifting a 32-bit value by 32 is undefined. Words 5 and 1 give 4294967301.
    const auto u64 = [&](uint32_t word) { return static_cast<unsigned long long>(w[word]) | (0ull + w[word + 1]) << 32; };
    const char *fn = __FUNCTION__;
    StrmTrace(STRM_TRACE_INFO,
              "[%-5d][%s]CHR: strmNo=0x%x rtt[%u] mRtt[%u] nLP[%llu] pT[%llu]bT[%llu] mPR[%u] maxB[%u] minPktR[%u] "
              "minB[%u]\r\n",
              __LINE__, fn, strmNo, w[0], w[1], u64(26), u64(12), u64(8), w[2], w[4], w[3], w[5]);
    StrmTrace(STRM_TRACE_INFO, "[%-5d][%s]CHR: Lost[%u] maxL[%u] rLostP[%llu] rBT[%llu] maxJ[%u] rB[%llu]\r\n",
              __LINE__, fn, w[22], w[23], u64(24), u64(10), w[29], u64(20));
    StrmTrace(STRM_TRACE_INFO,
              "[%-5d][%s]CHR: strmNo=0x%x, cryptoError=%u, ssrcError=%u, secErrorFor1s=%u, allocError=%u, "
              "errorPacketsTotal=%u\r\n",
              __LINE__, fn, strmNo, w[30], w[31], w[32], w[33], w[34]);
    StrmTrace(STRM_TRACE_INFO,
              "[%-5d][%s]CHR: strmNo=0x%x jetterBufferDepth=%u jetterBufferBytes=%u jetterBufferDiscardBytes=%u "
              "jetter=%u\r\n",
              __LINE__, fn, strmNo, w[14], w[16], w[18], w[28]);
    // The running maxima start again after each read.
    if (src.rtpInstance != 0) {
        (void)RtpClearChrInfo(src.rtpInstance);
    }
    // The copy comes from the local array, so clearing the instance's maxima just before does not
    // change what the caller gets.
    std::memcpy(chr, w, MEDIAPROCESS_CHR_LEN);
    return 0;
}

} // extern "C"

void StrmPrintBufferRecord(const StrmSession *session)
{
    if (session == nullptr) {
        return;
    }
    for (const StrmChannel &channel : session->channels) {
        if (channel.session != session || channel.strmNo == STRM_NO_FREE || channel.boundQueue == 0) {
            continue;
        }
        char text[512] = {0};
        // A queue with nothing to report writes no log line.
        if (RtpQueueReport(channel.boundQueue, text, sizeof(text)) == 0) {
            continue;
        }
        MediaProLog(MEDIAPRO_LOG_INFO, "MP", __FILE__, __LINE__, "[%s][%d]:strmNo %x, %s", __FUNCTION__, __LINE__,
                    channel.strmNo, text);
    }
}

namespace {

// An instance's dump appended after what text already holds.
uint32_t AppendInstance(uint32_t id, char *text, uint32_t size)
{
    const size_t used = std::strlen(text);
    // The tail is offered only if at least one character fits besides the terminator: with a size
    // of 100, a text of 99 characters is full and the result is 0.
    return used + 1u < size ? RtpComPrintInstance(id, text + used, size - static_cast<uint32_t>(used)) : 0u;
}

} // namespace

uint32_t StrmPrintSession(uint32_t userId, uint32_t mediaType, char *text, uint32_t size)
{
    // The media type indexes both the name table and the user's sessions, so it has to be in range
    // before either is used.
    if (text == nullptr || size == 0 || mediaType >= STRM_SESSION_NUM) {
        return 0;
    }
    // The text must be a terminated string before the first append, because AppendInstance finds
    // the end of the text with strlen.
    text[0] = '\0';
    static const char *const kMedia[STRM_SESSION_NUM] = {"audio", "video", "aux"};
    StrmLock guard;
    const StrmUser *user = StrmGetUser(userId);
    if (user == nullptr) {
        return 0;
    }
    const StrmSession *session = &user->sessions[mediaType];
    uint32_t n = RtpUtilAppendText(text, size, "\r\nuser [%u] %s session details \r\n\r\n", userId, kMedia[mediaType]);
    for (uint32_t i = 0; i < STRM_SESSION_TRANSPORTS; ++i) {
        const StrmTransportEntry &rtp = session->rtpTransports[i];
        const StrmTransportEntry &rtcp = session->rtcpTransports[i];
        if (rtp.transport != 0 || rtcp.transport != 0) {
            n += RtpUtilAppendText(text, size, "rtp:%-#10x ref %u rtcp:%-#10x ref %u \r\n", rtp.transport, rtp.refCount,
                                   rtcp.transport, rtcp.refCount);
        }
    }
    for (const StrmChannel &channel : session->channels) {
        if (channel.session != session || channel.strmNo == STRM_NO_FREE) {
            continue;
        }
        n += RtpUtilAppendText(text, size, "StrmNo=%#x\r\n", channel.strmNo);
        if (channel.rtpInstance != 0) {
            n += AppendInstance(channel.rtpInstance, text, size);
        }
    }
    for (const StrmRtcpItem &item : session->rtcpItems) {
        if (item.refCount == 0 || item.rtcpChannel == 0) {
            continue;
        }
        n += RtpUtilAppendText(text, size, "rtcp [%#x] ref %u\r\n", item.rtcpChannel, item.refCount);
        n += AppendInstance(item.rtcpChannel, text, size);
    }
    return n;
}

namespace {

const char *const kMediaNames[STRM_SESSION_NUM] = {"audio", "video", "aux"};

// The cell keeps the label and unit pointers, not the characters, so both must live until the
// table is printed; the callers pass literals.
RtpUtilDumpCell UintCell(const char *label, uint32_t v, const char *unit = nullptr)
{
    RtpUtilDumpCell c{};
    c.type = RTP_DUMP_UINT;
    c.label = label;
    c.value.u = v;
    c.unit = unit;
    return c;
}

// The value is a union, so the type has to match the member set: text for zero, hex otherwise.
RtpUtilDumpCell HexOrNone(const char *label, uint32_t v)
{
    RtpUtilDumpCell c{};
    c.type = v != 0 ? RTP_DUMP_HEX : RTP_DUMP_TEXT;
    c.label = label;
    if (v != 0) {
        c.value.u = v;
    } else {
        c.value.text = "NONE";
    }
    return c;
}

RtpUtilDumpCell FloatCell(const char *label, float v, const char *unit = nullptr)
{
    RtpUtilDumpCell c{};
    c.type = RTP_DUMP_FLOAT;
    c.label = label;
    c.value.f = v;
    c.unit = unit;
    return c;
}

// The protection of a session's send direction as the dump shows it: kind (the SRTP cipher
// after it), MKI length and SRTP security level.
void SessionProtection(const StrmSession &session, uint32_t *algorithm, uint32_t *mkiLen, uint32_t *level)
{
    MediaProcessEncryptParam param;
    std::memcpy(&param, session.encryptParam[MEDIAPROCESS_DIR_SEND], sizeof(param));
    *algorithm = param.type;
    *mkiLen = 0;
    *level = 0;
    // The cipher goes in the low byte under the kind: were the kind 2, cipher 1 would show as
    // 0x201. Other kinds are shown as they are, with MKI length and level 0. The MKI length is
    // that of the first master key.
    if (param.type == MEDIAPROCESS_CRYPTO_SRTP) {
        *algorithm = param.type << 8 | (param.srtp.encAlg & 0xFFu);
        *mkiLen = param.srtp.mkiMethod != 0 ? param.srtp.masterKey[0].mkiLen : 0u;
        *level = param.srtp.securityLevel;
    }
    // The local copy holds master keys. A plain memset of a variable about to go out of scope may
    // be dropped by the compiler; explicit_bzero is not.
    explicit_bzero(&param, sizeof(param));
}

uint32_t PrintOneUser(const StrmUser &user, char *text, uint32_t size)
{
    uint32_t n = RtpUtilAppendText(text, size, "\r\nCall Info\r\n");
    const RtpUtilDumpCell call[] = {
        UintCell("UserId", user.userId),
        UintCell("AppId", user.appId),
        UintCell("CallRate", user.maxBandwidth, "kbps"),
        UintCell("MaxRate", user.maxRate),
        UintCell("MaxRate10Ms", user.maxRate10Ms),
        UintCell("SendTickTime", user.sendTickTime, "us"),
        UintCell("SendLimitTimes", static_cast<uint32_t>(user.sendLimitTimes)),
        UintCell("EnablesendStrmNum", user.enabledStreams[MEDIAPROCESS_DIR_SEND]),
    };
    const RtpUtilDumpRow callRow{StrmAppName(user.appId), call, sizeof(call) / sizeof(call[0])};
    n += RtpUtilDumpTable(text, size, &callRow, 1);
    n += RtpUtilAppendText(text, size, "User's stream&dataQueue info:\r\n");
    // The stored count is also bounded by the table size, so the loop cannot run past the array.
    for (uint32_t i = 0; i < user.codecQueueCount && i < STRM_QUEUE_TABLE_SIZE; ++i) {
        const StrmQueueBinding &b = user.codecQueues[i];
        if (b.active != 0) {
            n += RtpUtilAppendText(text, size, " StreamNo:%-#10x queue:%-#10x dropFlag:%u \r\n", b.strmNo, b.queueId,
                                   b.dropFlag);
        }
    }
    // The newest second of the loss and rate history.
    const uint32_t slot = user.lossSeconds > 0 ? user.lossSeconds - 1u : 0u;
    // Declared outside the loop because each row keeps a pointer to its cells and the table is
    // printed after the loop. The 14 here, in the cell array below and in the row must change
    // together.
    RtpUtilDumpCell sessionCells[STRM_SESSION_NUM][14];
    RtpUtilDumpRow sessionRows[STRM_SESSION_NUM];
    for (uint32_t m = 0; m < STRM_SESSION_NUM; ++m) {
        const StrmSession &session = user.sessions[m];
        // Zeroed for each session, so the rates shown are per session and not the user's running
        // sum.
        uint64_t rate[2] = {};
        SessionRates(session, rate);
        uint32_t algorithm = 0;
        uint32_t mkiLen = 0;
        uint32_t level = 0;
        SessionProtection(session, &algorithm, &mkiLen, &level);
        const StrmLossEntry &h = user.lossHistory[m][slot];
        const RtpUtilDumpCell cells[14] = {
            UintCell("SessionRate", session.sessionRate, "kbps"),
            UintCell("RecvExt", session.ext[MEDIAPROCESS_DIR_RECV]),
            UintCell("SendExt", session.ext[MEDIAPROCESS_DIR_SEND]),
            UintCell("EnableArq", session.enableArq),
            UintCell("EnableNack", session.enableNack),
            HexOrNone("Algorithm", algorithm),
            UintCell("MkiLen", mkiLen),
            UintCell("ExternalMki", 0),
            UintCell("SecurityLevel", level),
            UintCell("TransmitRate", static_cast<uint32_t>(rate[0]), "kbps"),
            FloatCell("TransmitLoss", h.sendLossPercent, "%"),
            UintCell("ActiveChan", h.activeRecvChannels),
            UintCell("ReceiveRate", static_cast<uint32_t>(rate[1]), "kbps"),
            FloatCell("ReceiveLoss", h.recvLossPercent, "%"),
        };
        std::memcpy(sessionCells[m], cells, sizeof(cells));
        sessionRows[m] = RtpUtilDumpRow{kMediaNames[m], sessionCells[m], 14};
    }
    n += RtpUtilDumpTable(text, size, sessionRows, STRM_SESSION_NUM);
    // One row per stream, its path through the engine in the columns.
    for (const StrmSession &session : user.sessions) {
        for (const StrmChannel &channel : session.channels) {
            if (channel.session != &session || channel.strmNo == STRM_NO_FREE) {
                continue;
            }
            const bool recv = MediaProcessStrmDirection(channel.strmNo) == MEDIAPROCESS_DIR_RECV;
            // The longest text is 0x and eight digits, 11 bytes with the terminator.
            char name[16];
            std::snprintf(name, sizeof(name), "%#x", channel.strmNo);
            // Real_Bw shows the bandwidth while the channel is enabled and 0 otherwise; Invld_Pt
            // is 1 for a payload type of 0xFF. Two labels depend on the direction, so each stream
            // is printed as a table of its own.
            const RtpUtilDumpCell cells[] = {
                HexOrNone("Strm_Que", channel.boundQueue),
                UintCell("Orgn_Bw", channel.bandwidth, "kbps"),
                UintCell("Real_Bw", channel.enabled != 0 ? channel.bandwidth : 0u, "kbps"),
                UintCell("Rcvr_Rdn", channel.recvRecoveryFlag),
                HexOrNone("Rtp_Ins", channel.rtpInstance),
                HexOrNone("Rtcp_Ins", channel.rtcpChannel),
                HexOrNone(recv ? "Receive_Rtp" : "Transmit_Rtp", channel.rtpTransport),
                HexOrNone(recv ? "Receive_Rtcp" : "Transmit_Rtcp", channel.rtcpTransport),
                UintCell("Invld_Pt", channel.payloadType == 0xFFu ? 1u : 0u),
            };
            const RtpUtilDumpRow row{name, cells, sizeof(cells) / sizeof(cells[0])};
            n += RtpUtilDumpTable(text, size, &row, 1);
        }
    }
    return n;
}

} // namespace

uint32_t StrmPrintUser(uint32_t appId, char *text, uint32_t size)
{
    constexpr uint32_t kLastType = STRM_APP_TYPES - 1u;
    if (text == nullptr || size == 0) {
        return 0;
    }
    text[0] = '\0';
    // STRM_APP_INVALID is let through the range check because it selects every user in use.
    if (appId != STRM_APP_INVALID && appId > kLastType) {
        return RtpUtilAppendText(text, size, "\r\nmax user Id %u, but input %u", kLastType, appId);
    }
    // Held for the whole dump, since PrintOneUser walks the user's sessions and channels without
    // locking.
    StrmLock guard;
    if (appId != STRM_APP_INVALID) {
        const StrmUser *user = StrmGetUserByApp(appId);
        return user != nullptr ? PrintOneUser(*user, text, size)
                               : RtpUtilAppendText(text, size, "\r\nuser %u is not running", appId);
    }
    uint32_t n = 0;
    // User ids start at 1, so the last one is STRM_USER_NUM itself.
    for (uint32_t id = 1; id <= STRM_USER_NUM; ++id) {
        const StrmUser *user = StrmGetUser(id);
        if (user != nullptr) {
            n += PrintOneUser(*user, text, size);
        }
    }
    return n;
}

uint32_t StrmPrintGlobalInfo(char *text, uint32_t size)
{
    if (text == nullptr || size == 0) {
        return 0;
    }
    text[0] = '\0';
    uint32_t mode = 0;
    uint32_t perSecond = 0;
    uint32_t per10Ms = 0;
    StrgyRateLimitSettings(&mode, &perSecond, &per10Ms);
    uint32_t users = 0;
    {
        // The lock covers just the count of users; the settings are read and the text is written
        // without it.
        StrmLock guard;
        for (uint32_t id = 1; id <= STRM_USER_NUM; ++id) {
            users += StrmGetUser(id) != nullptr ? 1u : 0u;
        }
    }
    const RtpUtilDumpCell engine[] = {
        UintCell("ProductMode", MediaProcessGetProduct()),
        UintCell("H460Mode", StrmGetH460Mode()),
        UintCell("AdaptForTp", StrmAdaptForTp()),
        UintCell("AutoBandwidth", StrmAutoBandwidth()),
        UintCell("ScreenPriority", StrmScreenPriority() ? 1u : 0u),
        UintCell("UsersInUse", users),
    };
    const RtpUtilDumpCell rate[] = {
        UintCell("RateMode", mode),
        UintCell("MultiplierFor1S", perSecond, "%"),
        UintCell("MultiplierFor10Ms", per10Ms, "%"),
        UintCell("JitterLength", StrgyEngineJitterLength(), "ms"),
    };
    const RtpUtilDumpRow rows[] = {
        {"Engine", engine, sizeof(engine) / sizeof(engine[0])},
        {"Send", rate, sizeof(rate) / sizeof(rate[0])},
    };
    uint32_t n = RtpUtilAppendText(text, size, "\r\nGlobal Info\r\n");
    n += RtpUtilDumpTable(text, size, rows, sizeof(rows) / sizeof(rows[0]));
    const size_t used = std::strlen(text);
    // The same room test as in AppendInstance: a full text skips the message pool part instead of
    // passing on a size too small for any character.
    if (used + 1u < size) {
        n += StrmMsgUsagePrint(text + used, size - static_cast<uint32_t>(used));
    }
    return n;
}
