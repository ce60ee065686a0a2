/*
 * The adaptive jitter buffer's delay estimator: an inter-arrival histogram that gives the base
 * target (packets), two layers of recurring delay peaks, and the spread of the recent delays.
 * All integer arithmetic: histogram bins are Q30 probabilities, the forgetting factor is Q15.
 * The record lives in the buffer's memory block; it allocates nothing.
 */
#ifndef JBX_JB_DELAY_EST_H
#define JBX_JB_DELAY_EST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JBX_JB_IAT_BINS 65
#define JBX_JB_IAT_MAX 64
#define JBX_JB_IAT_FACTOR_Q15 32748
#define JBX_JB_IAT_LIMIT_Q30 53687091 /* 1/20 */
#define JBX_JB_PEAK_NUM 8
#define JBX_JB_PEAK_LAYERS 2
#define JBX_JB_PEAK_MAX_PERIOD_MS 10000
#define JBX_JB_PEAK_MAX_PERIOD_L1_MS 40000
#define JBX_JB_DELAY_LIST_NUM 50
#define JBX_JB_DELAY_SPREAD_INIT 40
#define JBX_JB_PACKET_MS_MAX 120 /* the longest audio packet */

typedef struct JbxDelayPeak {
    int32_t period; /* ms since the previous peak of the layer */
    int32_t height; /* the rise, ms */
    int32_t delay;  /* the delay at the top, ms */
} JbxDelayPeak;

typedef struct JbxDelayPeakLayer {
    JbxDelayPeak peaks[JBX_JB_PEAK_NUM];
    int32_t count;
    int32_t elapsedMs; /* since the last peak; -1 none */
    int32_t maxPeriodMs;
    uint8_t found;
} JbxDelayPeakLayer;

typedef struct JbxDelayEntry {
    int32_t spread;
    int32_t delay;
} JbxDelayEntry;

typedef struct JbxDelayEstimator {
    uint8_t firstCall;
    int32_t iatHist[JBX_JB_IAT_BINS]; /* Q30 */
    int32_t iatFactor;                /* Q15 */
    int32_t baseTarget;               /* packets */
    int32_t packetMs;
    int32_t arrivalGapMs;
    uint16_t lastSeq;
    uint32_t lastTs;
    int32_t oldDelay;
    uint8_t rising;
    int32_t rise;
    int32_t riseDelay;
    /* The recent delays as a fixed ring: the oldest goes when it is full. */
    JbxDelayEntry list[JBX_JB_DELAY_LIST_NUM];
    int32_t listHead;
    int32_t listCount;
    int32_t maxSpread;
    JbxDelayPeakLayer layers[JBX_JB_PEAK_LAYERS];
} JbxDelayEstimator;

void JBX_JB_DelayEstimate_Reset(JbxDelayEstimator *est);
/* One stored packet: its net delay (ms), the arrival gap to the previous packet (ms), its RTP
 * sequence number and timestamp, the sampling rate in Hz. 0, or -1 for a null estimator or
 * a rate below 1 kHz. */
int32_t JBX_JB_DelayEstimate(JbxDelayEstimator *est, int32_t delay, int32_t arrivalGapMs, uint16_t seq, uint32_t ts,
                             uint32_t rate);
/* Playout time passed: the layers' elapsed times advance. */
void JBX_JB_DelayEstimate_Tick(JbxDelayEstimator *est, int32_t ms);
/* Peak state: found (0/1), the largest spread of the recent delays, the largest delay stored
 * with the peaks of a layer that found a pattern (0 without one). */
void JBX_JB_DelayEstimate_GetPeak(const JbxDelayEstimator *est, int32_t *found, int32_t *spread, int32_t *peakDelay);
/* The layer's maximum period (layer 0 is settable); -1 for a bad layer or period. */
int32_t JBX_JB_DelayEstimate_SetMaxPeriod(JbxDelayEstimator *est, int32_t layer, int32_t periodMs);

#ifdef __cplusplus
}
#endif

#endif /* JBX_JB_DELAY_EST_H */
