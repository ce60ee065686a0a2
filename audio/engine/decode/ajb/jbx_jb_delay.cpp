/*
 * The delay object of the adaptive jitter buffer: net delay, its averages, the jitter window,
 * the estimated total delay and the compress decision.
 */
#include "jbx_jb_delay.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "jbx_jb_internal.h"

namespace {

/* Delays in ms stay within a day either way: far beyond any buffer, and their sums, spreads and
 * caps stay within 32 bits. */
constexpr int64_t kDelayBound = 86400000;

// Net delays are sums of sender timestamps and local clock gaps, so they are built in 64 bits and
// cut to the bound here before being stored as 32-bit values.
int32_t Bounded(int64_t v)
{
    return static_cast<int32_t>(v > kDelayBound ? kDelayBound : (v < -kDelayBound ? -kDelayBound : v));
}

// Tracks the spread of the net delay over one window of packets. Nothing but the running extremes
// changes until the window's last packet, which turns them into curJitter and moves aveJitter.
// winCount is then 0 again, and Estimate uses that to log once per window.
void JitterWindow(JbxDelayObj *d, int32_t netDelay)
{
    if (d->winCount == 0) {
        d->winMax = netDelay;
        d->winMin = netDelay;
    } else {
        d->winMax = netDelay > d->winMax ? netDelay : d->winMax;
        d->winMin = netDelay < d->winMin ? netDelay : d->winMin;
    }
    if (++d->winCount < JBX_JB_JITTER_WINDOW) {
        return;
    }
    d->winCount = 0;
    d->curJitter = d->winMax - d->winMin;
    // A window counts as high when it exceeds the average by more than 200 ms. The weight rises to
    // 500 on the fourth high window in a row, so a single spike does not drag the average up;
    // until a count is reached the previous weight stays in force.
    if (d->curJitter > 200.0 + d->aveJitter) {
        ++d->highCount;
        ++d->medCount;
        if (d->highCount > 3) {
            d->jitterWeight = 500;
        } else if (d->medCount > 2) {
            d->jitterWeight = 300;
        }
    } else if (d->curJitter > 100.0 + d->aveJitter) {
        // A medium window breaks a run of high ones but continues the medium run, so three windows
        // in a row of either kind give 300.
        d->highCount = 0;
        ++d->medCount;
        if (d->medCount > 2) {
            d->jitterWeight = 300;
        }
    } else {
        d->highCount = 0;
        d->medCount = 0;
        d->jitterWeight = 150;
    }
    // The weight is per mille. With an average of 40, a window of 100 and weight 150, the average
    // becomes 40 + 60 x 0.15 = 49.
    d->aveJitter += (d->curJitter - d->aveJitter) * d->jitterWeight / 1000.0;
    if (d->curJitter > 30) {
        JbxJbLog(JBX_JB_LOG_4,
                 "JBX_JB_Algm_Update lCurrentJitter:[%d], fAveJitter:[%0.1f] sAveJitterCoef:[%d] "
                 "iJitterFastCount:[%d] iJitterRapidCount:[%d]",
                 d->curJitter, d->aveJitter, d->jitterWeight, d->highCount, d->medCount);
    }
    // Until the first window closes prevEst stays unset, which keeps Estimate from following a
    // falling delay during those packets.
    d->prevEst = d->estDelay;
}

/* The net delay the buffer aims at (the windows count packets). The estimate rises at once with
 * every delay above it and only creeps back, so a buffer held at the estimate keeps every
 * reordered or spiking packet of the past in it for good; a percentile lets the rare one go. */
void RecentDelay(JbxDelayObj *d, int32_t netDelay)
{
    d->recent[d->recentHead] = netDelay;
    d->recentHead = (d->recentHead + 1) % JBX_JB_RECENT_NUM;
    d->recentCount = d->recentCount < JBX_JB_RECENT_NUM ? d->recentCount + 1 : JBX_JB_RECENT_NUM;
    // sinceTarget goes on counting while the ring holds too few delays, so the first target is
    // computed as soon as the minimum of 50 is reached, and the later ones 25 packets apart.
    if (++d->sinceTarget < JBX_JB_TARGET_PERIOD || d->recentCount < JBX_JB_RECENT_MIN) {
        return;
    }
    d->sinceTarget = 0;
    const int32_t n = d->recentCount;
    // nth_element reorders its input, and the ring must keep its arrival order for the short
    // window below. The first n slots are the filled ones, before the ring wraps as well as after.
    std::memcpy(d->scratch, d->recent, sizeof(int32_t) * static_cast<size_t>(n));
    // Index of the percentile, rounded up. With 50 delays it is 49, the largest; with 1250 it is
    // 1237, which leaves the 12 largest above it.
    const int32_t at = (n * JBX_JB_TARGET_PER_MILLE + 999) / 1000 - 1;
    std::nth_element(d->scratch, d->scratch + at, d->scratch + n);
    int32_t shortMax = INT32_MIN;
    const int32_t shortN = n < JBX_JB_RECENT_SHORT ? n : JBX_JB_RECENT_SHORT;
    // Walks back from the newest entry; adding the ring size keeps the index from going negative.
    for (int32_t i = 1; i <= shortN; ++i) {
        const int32_t v = d->recent[(d->recentHead - i + JBX_JB_RECENT_NUM) % JBX_JB_RECENT_NUM];
        shortMax = v > shortMax ? v : shortMax;
    }
    d->target = d->scratch[at] < shortMax ? d->scratch[at] : shortMax;
}

// Moves estDelay for one packet: up at once to a higher net delay, down with a burst that drains,
// or down 1 ms at a time towards average plus jitter. It relies on the estimator having already
// taken this same packet, since it reads that packet's arrival gap, spread and peaks.
void Estimate(JbxDelayObj *d, const JbxDelayEstimator *est, const JbxDelayInput *in, int32_t j, int32_t bufMs,
              int32_t tsGapMs, int32_t *cur)
{
    const int32_t perMs = static_cast<int32_t>(in->rate / 1000u);
    int32_t found = 0;
    int32_t spread = 0;
    int32_t peak = 0;
    JBX_JB_DelayEstimate_GetPeak(est, &found, &spread, &peak);
    const double floor = d->aveNetDelay + d->aveJitter;
    int32_t e = d->estDelay;
    // The unset estimate is a huge negative number, so the first delay to get here replaces it.
    if (j >= e) {
        d->followStartEst = e;
        e = j;
        d->following = 1;
        // The span counted in bufMs is mostly a timestamp gap here, with hardly any audio to play,
        // so the current delay is taken as the net delay alone. Decide and the caller both see the
        // changed value.
        if (bufMs > 20 && in->storeCount <= 1 && in->playoutLevel < static_cast<uint32_t>(20 * perMs)) {
            *cur = j;
            JbxJbLog(JBX_JB_LOG_4, "Tip: JBX_JB_Algorithm block start");
        }
    } else if (d->following != 0u && est->arrivalGapMs <= 0 &&
               static_cast<int64_t>(e) - d->followStartEst > static_cast<int32_t>(in->packetTime) / perMs + 10 &&
               e > floor && d->prevEst != JBX_JB_EST_UNSET && found == 0) {
        // Packets arriving in the same millisecond lower the estimate by their timestamp gap, 20
        // ms for each 20 ms packet, which is the step the net delay itself takes. It stops once
        // the estimate is within a packet time plus 10 ms of where the rise began. The 64-bit
        // difference above is needed because that start can be the unset value.
        e = Bounded(static_cast<int64_t>(e) + est->arrivalGapMs - tsGapMs);
    } else {
        d->following = 0;
        if (j < floor && e > floor && found == 0) {
            e = e - 1 < floor ? static_cast<int32_t>(floor) : e - 1;
        }
    }
    if (found == 0) {
        // Without a periodic peak the estimate is capped twice: at 40 ms over the current delay,
        // then at the net delay plus the smaller of spread + 60 and 3 x spread. A spread of 20
        // allows 60 ms, a spread of 50 allows 110 ms.
        e = e > *cur + 40 ? *cur + 40 : e;
        const int64_t s = spread;
        if (e > j + s + 60 || e > j + 3 * s) {
            e = Bounded(j + (s + 60 < 3 * s ? s + 60 : 3 * s));
        }
    } else if (d->following == 0u && peak < e && spread + j < peak) {
        e = peak;
    }
    d->estDelay = e;
    if (d->winCount == 0) {
        JbxJbLog(JBX_JB_LOG_4,
                 "JBX_JB_Algm_Update site[%d] NetDelay[%d] CurDelay[%d] EstDelay[%d] Seq[%u] Spread[%d] Peak[%d] "
                 "PeakDelay[%d] Target[%d] Follow[%d]",
                 d->site, j, *cur, e, in->seq, spread, found, peak, est->baseTarget, d->following);
    }
}

// Compares the current delay with the target, or with the estimate while there is no target.
// Compressing needs an unbroken run of packets above the margin; the caller has already advanced
// aboveCount for this packet.
void Decide(JbxDelayObj *d, const JbxDelayInput *in, int32_t bufMs, int32_t cur)
{
    const int32_t e = d->target != JBX_JB_EST_UNSET ? d->target : d->estDelay;
    if (e > cur) {
        d->decision = JBX_JB_DECISION_NONE;
        d->aboveCount = 0;
        if (d->belowCount >= 51) {
            d->belowCount = 0;
        }
        return;
    }
    d->belowCount = 0;
    // Out-of-order delivery adds the average jitter to the margin, so audio held back for
    // reordered packets is not compressed away.
    const double margin = in->outOfOrder != 0u ? d->aveJitter + 20.0 : 20.0;
    if (cur - e <= margin || bufMs <= d->delayModeThreshold) {
        d->decision = JBX_JB_DECISION_NONE;
        d->aboveCount = 0;
        return;
    }
    d->minBufDelay = bufMs < d->minBufDelay ? bufMs : d->minBufDelay;
    // With an average jitter of 40 the run must pass 54 packets, about 1.1 s of 20 ms packets. The
    // limit follows the lowest buffer level seen since the last such decision: a minimum of 100 ms
    // gives 12.
    if (d->aboveCount > d->aveJitter / 10.0 + 50.0) {
        d->decision = JBX_JB_DECISION_COMPRESS;
        d->compressLimit = d->minBufDelay <= 80 ? 10 : (d->minBufDelay <= 150 ? 12 : 15);
        d->minBufDelay = INT_MAX;
        // The count restarts, but the compress decision stands on the following packets until the
        // delay falls back within the margin or below the target.
        d->aboveCount = 0;
    } else if (d->decision != JBX_JB_DECISION_COMPRESS) {
        d->decision = JBX_JB_DECISION_NONE;
    }
}

}  // namespace

extern "C" void JBX_JB_Algm_Init(JbxDelayObj *obj, JbxDelayEstimator *est, int32_t concealType, int32_t site)
{
    if (obj == nullptr) {
        return;
    }
    // This also zeroes delayModeThreshold, so a threshold has to be set after this call.
    std::memset(obj, 0, sizeof(*obj));
    obj->aveNetDelay = JBX_JB_NET_DELAY_UNSET;
    obj->aveJitter = 40.0;
    obj->estDelay = JBX_JB_EST_UNSET;
    obj->prevEst = JBX_JB_EST_UNSET;
    obj->followStartEst = JBX_JB_EST_UNSET;
    obj->target = JBX_JB_EST_UNSET;
    if (concealType == 0) {
        obj->netWeight[0] = 2;
        obj->netWeight[1] = 20;
    } else if (concealType == 1) {
        obj->netWeight[0] = 5;
        obj->netWeight[1] = 10;
    }
    obj->jitterWeight = 300;
    // The largest int lets the first buffer level seen become the minimum.
    obj->minBufDelay = INT_MAX;
    obj->startPhase = 1;
    obj->curJitter = 40;
    obj->site = site;
    JBX_JB_DelayEstimate_Reset(est);
}

extern "C" int32_t JBX_JB_Algm_Update(JbxDelayObj *obj, JbxDelayEstimator *est, const JbxDelayInput *in,
                                      JbxDelayOutput *out)
{
    // A rate of at least 1000 keeps perMs from being zero in the divisions below and in Estimate.
    if (obj == nullptr || est == nullptr || in == nullptr || out == nullptr || in->rate < 1000u) {
        return -1;
    }
    JbxDelayObj *d = obj;
    const int32_t perMs = static_cast<int32_t>(in->rate / 1000u);
    d->lastSeq = in->seq;
    d->storeCount = in->storeCount;
    ++d->aboveCount;
    ++d->belowCount;
    // The first packet is only the reference point: its net delay is 0 and later delays are
    // relative to it. No average, window or decision is touched.
    if (d->aveNetDelay == JBX_JB_NET_DELAY_UNSET) {
        d->aveNetDelay = 0.0;
        d->lastTs = in->ts;
        d->lastArrivalMs = in->arrivalMs;
        d->firstTs = in->ts;
        out->netDelay = d->lastNetDelay;
        out->estDelay = 0;
        out->curDelay = d->lastNetDelay;
        JBX_JB_DelayEstimate(est, 0, 0, in->seq, in->ts, in->rate);
        return 0;
    }
    // Unsigned subtraction followed by the signed cast survives a wrap of the clock or timestamp
    // and gives a negative gap for a reordered packet. Arriving 35 ms after a packet 20 ms older
    // in timestamp adds 15 ms to the net delay.
    const int32_t arrivalGap = static_cast<int32_t>(in->arrivalMs - d->lastArrivalMs);
    const int32_t tsGapMs = static_cast<int32_t>(in->ts - d->lastTs) / perMs;
    /* The timestamps are the sender's: a stream that jumps can push the sum anywhere. */
    const int32_t j = Bounded(static_cast<int64_t>(arrivalGap) - tsGapMs + d->lastNetDelay);
    JbxJbLog(JBX_JB_LOG_4,
             "JBX_JB_Algm_Update: 001 site[%d] CurrentTs[%u] LastPacketTs[%u] ReceiveTime[%u] LastArriveTime[%u] "
             "CurrentNetDelay[%d] LastPacketNetDelay[%d]\r\n",
             d->site, in->ts, d->lastTs, in->arrivalMs, d->lastArrivalMs, j, d->lastNetDelay);
    d->lastTs = in->ts;
    d->lastArrivalMs = in->arrivalMs;
    d->lastNetDelay = j;
    JBX_JB_DelayEstimate(est, j, arrivalGap, in->seq, in->ts, in->rate);

    // Audio in the store beyond the playout point, without one packet time; a packet behind that
    // point counts as none. At 48 kHz, 480 samples in playout and a timestamp 2880 ahead with
    // 960-sample packets give (480 + 1920) / 48 = 50 ms.
    const int64_t ahead = static_cast<int64_t>(static_cast<int32_t>(in->ts - in->playoutTs)) - in->packetTime;
    const int32_t bufMs = static_cast<int32_t>((static_cast<int64_t>(in->playoutLevel) + (ahead > 0 ? ahead : 0)) /
                                               perMs);
    d->bufDelay = bufMs;
    // The average moves faster while the buffer is well above its usual need. JitterWindow may
    // change aveJitter, so this choice uses the value from before this packet.
    const uint16_t w = bufMs > 40.0 + d->aveJitter ? d->netWeight[1] : d->netWeight[0];
    d->aveNetDelay += (j - d->aveNetDelay) * w / 1000.0;
    JitterWindow(d, j);
    RecentDelay(d, j);

    int32_t cur = Bounded(static_cast<int64_t>(j) + bufMs);
    Estimate(d, est, in, j, bufMs, tsGapMs, &cur);

    if (d->startPhase != 0u) {
        // Measured in timestamps, not packets: 14400 samples at 48 kHz. The packet that ends the
        // phase already goes through Decide below.
        if (static_cast<int32_t>(in->ts - d->firstTs) / perMs >= JBX_JB_START_PHASE_MS) {
            d->startPhase = 0;
            d->jitterWeight = 150;
        } else {
            d->decision = JBX_JB_DECISION_NONE;
            JbxJbLog(JBX_JB_LOG_4, "Tip1: ajbdecision = %d,bufdelay = %d", d->decision, bufMs);
        }
    }
    // In fixed mode Decide never runs, so the decision stays at none while the delays are still
    // tracked and reported.
    if (d->startPhase == 0u && in->mode == JBX_JB_MODE_ADAPTIVE) {
        Decide(d, in, bufMs, cur);
    }
    out->netDelay = j;
    out->estDelay = d->estDelay;
    out->curDelay = cur;
    return 0;
}
