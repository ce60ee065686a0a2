/*
 * The delay estimator of the adaptive jitter buffer: inter-arrival histogram with its quantile
 * target, two peak layers and the recent delay list.
 */
#include "jbx_jb_delay_est.h"

#include <cstring>

#include "aud_wire.h"
#include "jbx_jb_internal.h"

namespace {

// 1.0 in Q30, the total the histogram bins are kept close to.
constexpr int32_t kOneQ30 = 1 << 30;

void LayerClear(JbxDelayPeakLayer *layer)
{
    // The period limit is configuration and has to survive the clear. An elapsed time of -1 means
    // no peak has been seen yet, and Tick leaves such a layer alone.
    const int32_t maxPeriod = layer->maxPeriodMs;
    std::memset(layer, 0, sizeof(*layer));
    layer->elapsedMs = -1;
    layer->maxPeriodMs = maxPeriod;
}

void LayerUpdateFound(JbxDelayPeakLayer *layer)
{
    int32_t largest = 0;
    for (int32_t i = 0; i < layer->count; ++i) {
        if (layer->peaks[i].period > largest) {
            largest = layer->peaks[i].period;
        }
    }
    // Peaks count as periodic while the time since the last one is at most twice the longest
    // stored period. With periods up to 3000 ms the flag lapses after 6000 ms without a new peak.
    layer->found = layer->count >= 2 && layer->elapsedMs >= 0 && 2 * largest >= layer->elapsedMs ? 1u : 0u;
}

// Records a peak together with the time since the previous one. That time comes from Tick, not
// from arrival times, so periods are only as good as the caller's ticks.
void LayerStore(JbxDelayPeakLayer *layer, int32_t rise, int32_t delay)
{
    if (layer->elapsedMs < 0) {
        layer->elapsedMs = 0;
        // The first peak has no predecessor, so its period is 0.
        layer->peaks[0] = {0, rise, delay};
        layer->count = 1;
    } else if (layer->elapsedMs > layer->maxPeriodMs) {
        // A peak after too long a gap is not stored and only restarts the clock. Up to twice the
        // limit the older peaks stay and can make the layer found again; beyond that they are
        // dropped.
        if (layer->elapsedMs > 2 * layer->maxPeriodMs) {
            LayerClear(layer);
        }
        layer->elapsedMs = 0;
    } else {
        if (layer->count == JBX_JB_PEAK_NUM) {
            std::memmove(&layer->peaks[0], &layer->peaks[1], sizeof(JbxDelayPeak) * (JBX_JB_PEAK_NUM - 1));
            --layer->count;
        }
        layer->peaks[layer->count++] = {layer->elapsedMs, rise, delay};
        layer->elapsedMs = 0;
    }
    LayerUpdateFound(layer);
}

// Adds a delay to the ring with the spread between it and the delays then held. Each entry keeps
// the spread of its own insertion, so maxSpread remembers a spike until the entries that saw it
// age out: delays 10, 60, 20 store spreads 0, 50, 50.
void ListAdd(JbxDelayEstimator *est, int32_t delay)
{
    if (est->listCount == JBX_JB_DELAY_LIST_NUM) {
        est->listHead = (est->listHead + 1) % JBX_JB_DELAY_LIST_NUM;
        --est->listCount;
    }
    int32_t lo = delay;
    int32_t hi = delay;
    for (int32_t i = 0; i < est->listCount; ++i) {
        const int32_t d = est->list[(est->listHead + i) % JBX_JB_DELAY_LIST_NUM].delay;
        lo = d < lo ? d : lo;
        hi = d > hi ? d : hi;
    }
    est->list[(est->listHead + est->listCount) % JBX_JB_DELAY_LIST_NUM] = {hi - lo, delay};
    ++est->listCount;
    int32_t largest = 0;
    for (int32_t i = 0; i < est->listCount; ++i) {
        const int32_t s = est->list[(est->listHead + i) % JBX_JB_DELAY_LIST_NUM].spread;
        largest = s > largest ? s : largest;
    }
    est->maxSpread = largest;
}

// Adds one inter-arrival count, in packet times, to a decaying histogram and derives baseTarget
// from its tail.
void HistogramUpdate(JbxDelayEstimator *est, int32_t count)
{
    const int32_t bin = count > JBX_JB_IAT_MAX ? JBX_JB_IAT_MAX : count;
    int64_t sum = 0;
    for (int32_t i = 0; i < JBX_JB_IAT_BINS; ++i) {
        est->iatHist[i] = static_cast<int32_t>((static_cast<int64_t>(est->iatHist[i]) * est->iatFactor) >> 15);
        if (i == bin) {
            // The bins keep the Q15 factor of their mass and the hit bin gains the rest, scaled to
            // Q30. After a reset the factor is 0, so the first count gets 32768 << 15, the whole
            // 1.0.
            est->iatHist[i] += (32768 - est->iatFactor) << 15;
        }
        sum += est->iatHist[i];
    }
    /* Back towards 1.0, no bin moving by more than a sixteenth of itself. */
    int64_t diff = kOneQ30 - sum;
    for (int32_t i = 0; i < JBX_JB_IAT_BINS && diff != 0; ++i) {
        int64_t step = est->iatHist[i] >> 4;
        if (diff < 0) {
            step = -step;
            step = step < diff ? diff : step;
        } else {
            step = step > diff ? diff : step;
        }
        est->iatHist[i] += static_cast<int32_t>(step);
        diff -= step;
    }
    // The factor goes a quarter of the way to its final value each time, so early packets weigh
    // more. Adding 3 rounds up; without it the last steps would be zero and the final value never
    // reached.
    est->iatFactor += (JBX_JB_IAT_FACTOR_Q15 - est->iatFactor + 3) >> 2;

    // The target is the smallest count whose remaining tail is within the limit. Bin 0 is summed
    // beforehand and the search starts at 1, so the target is never below one packet.
    int64_t cum = est->iatHist[0];
    int32_t k = 1;
    for (; k < JBX_JB_IAT_MAX; ++k) {
        cum += est->iatHist[k];
        if (kOneQ30 - cum <= JBX_JB_IAT_LIMIT_Q30) {
            break;
        }
    }
    est->baseTarget = k;
}

}  // namespace

extern "C" void JBX_JB_DelayEstimate_Reset(JbxDelayEstimator *est)
{
    if (est == nullptr) {
        return;
    }
    std::memset(est, 0, sizeof(*est));
    est->firstCall = 1;
    est->baseTarget = 2;
    est->packetMs = 20;
    est->maxSpread = JBX_JB_DELAY_SPREAD_INIT;
    // The limits must be set before the clears, which carry them over. A limit given through
    // SetMaxPeriod is replaced here and has to be set again after a reset.
    est->layers[0].maxPeriodMs = JBX_JB_PEAK_MAX_PERIOD_MS;
    est->layers[1].maxPeriodMs = JBX_JB_PEAK_MAX_PERIOD_L1_MS;
    LayerClear(&est->layers[0]);
    LayerClear(&est->layers[1]);
}

extern "C" int32_t JBX_JB_DelayEstimate(JbxDelayEstimator *est, int32_t delay, int32_t arrivalGapMs, uint16_t seq,
                                        uint32_t ts, uint32_t rate)
{
    if (est == nullptr || rate < 1000u) {
        return -1;
    }
    // Stored before the first-call return because the delay object reads it for the same packet.
    est->arrivalGapMs = arrivalGapMs;
    if (est->firstCall != 0u) {
        ListAdd(est, delay);
        est->firstCall = 0;
        est->lastSeq = seq;
        est->lastTs = ts;
        est->oldDelay = delay;
        return 0;
    }
    const int32_t seqGap = audwire::SeqDiff(seq, est->lastSeq);
    const int32_t tsGap = static_cast<int32_t>(ts - est->lastTs);
    const int32_t perMs = static_cast<int32_t>(rate / 1000u);
    if (seqGap > 0 && tsGap > 0) {
        // Dividing by the sequence gap keeps losses out of the packet time: 2880 samples over 3
        // packets at 48 kHz is 20 ms.
        const int32_t ms = tsGap / seqGap / perMs;
        /* A timestamp jump is no packet time. */
        if (ms > 0 && ms <= JBX_JB_PACKET_MS_MAX) {
            est->packetMs = ms;
        }
    }
    // packetMs is the divisor just below and must not be zero, even in an estimator that was
    // zeroed but not reset.
    if (est->packetMs <= 0 || est->packetMs > JBX_JB_PACKET_MS_MAX) {
        est->packetMs = 20;
    }
    int32_t count = (arrivalGapMs > 0 ? arrivalGapMs : 0) / est->packetMs;
    // Time explained by lost packets is taken off: a 65 ms gap is 3 packet times, and with two
    // packets missing it counts as 1. A late packet instead gets its distance behind the newest
    // added.
    if (seqGap > 1) {
        count -= seqGap - 1;
        count = count < 0 ? 0 : count;
    } else if (seqGap <= 0) {
        count += -seqGap;
    }
    HistogramUpdate(est, count);
    // Late and duplicate packets do not move the reference, so the next gap is measured from the
    // newest packet.
    if (seqGap > 0) {
        est->lastSeq = seq;
        est->lastTs = ts;
    }

    const int32_t p0 = est->packetMs * est->baseTarget;
    JbxJbLog(JBX_JB_LOG_4, "JBX_JB_DelayEstimate delay[%d] old[%d] rising[%d] rise[%d] target[%d] ptime[%d]",
             delay, est->oldDelay, est->rising, est->rise, est->baseTarget, est->packetMs);
    // A rise adds up over packets whose delay does not fall, and the first fall closes it. With p0
    // at 40, a rise of 100 goes to both layers, one of 300 only to layer 0, and one below 80 to
    // neither.
    if (delay < est->oldDelay) {
        if (est->rising != 0u) {
            const int32_t rise = est->rise;
            if (rise >= p0 + 78 || rise >= 2 * p0) {
                LayerStore(&est->layers[0], rise, est->riseDelay);
            }
            if (rise >= p0 + 40 && rise < p0 + 200) {
                LayerStore(&est->layers[1], rise, est->riseDelay);
            }
        }
        est->rising = 0;
        est->rise = 0;
    } else {
        est->rising = 1;
        est->rise += delay - est->oldDelay;
        est->riseDelay = delay;
    }
    est->oldDelay = delay;
    ListAdd(est, delay);
    return 0;
}

extern "C" void JBX_JB_DelayEstimate_Tick(JbxDelayEstimator *est, int32_t ms)
{
    if (est == nullptr || ms <= 0) {
        return;
    }
    for (JbxDelayPeakLayer &layer : est->layers) {
        if (layer.elapsedMs >= 0) {
            /* Saturate: a site idle for weeks must not wrap into "just seen". */
            layer.elapsedMs = layer.elapsedMs > INT32_MAX - ms ? INT32_MAX : layer.elapsedMs + ms;
            // Checked on each tick so that the found flag lapses even when no further peak
            // arrives.
            LayerUpdateFound(&layer);
        }
    }
}

extern "C" void JBX_JB_DelayEstimate_GetPeak(const JbxDelayEstimator *est, int32_t *found, int32_t *spread,
                                             int32_t *peakDelay)
{
    int32_t f = 0;
    // Takes the largest delay over the layers whose peaks are periodic. Starting from 0 means
    // peaks with negative net delays are reported as 0.
    int32_t p = 0;
    if (est != nullptr) {
        for (const JbxDelayPeakLayer &layer : est->layers) {
            if (layer.found == 0u) {
                continue;
            }
            f = 1;
            for (int32_t i = 0; i < layer.count; ++i) {
                p = layer.peaks[i].delay > p ? layer.peaks[i].delay : p;
            }
        }
    }
    if (found != nullptr) {
        *found = f;
    }
    if (spread != nullptr) {
        *spread = est != nullptr ? est->maxSpread : 0;
    }
    if (peakDelay != nullptr) {
        *peakDelay = p;
    }
}

extern "C" int32_t JBX_JB_DelayEstimate_SetMaxPeriod(JbxDelayEstimator *est, int32_t layer, int32_t periodMs)
{
    // Only layer 0 is adjustable; another layer or a period that is not positive is refused with
    // nothing changed.
    if (est == nullptr || layer != 0 || periodMs <= 0) {
        return -1;
    }
    est->layers[0].maxPeriodMs = periodMs;
    return 0;
}
