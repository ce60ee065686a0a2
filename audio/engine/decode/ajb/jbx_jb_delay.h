/*
 * The adaptive jitter buffer's delay object: per stored packet it follows the packet's relative
 * network delay, its averages and the jitter of 40-packet windows, keeps the estimated total
 * delay the buffer should hold and decides when the playout side should compress.
 */
#ifndef JBX_JB_DELAY_H
#define JBX_JB_DELAY_H

#include <stdint.h>

#include "jbx_jb_delay_est.h"

#ifdef __cplusplus
extern "C" {
#endif

#define JBX_JB_NET_DELAY_UNSET 4294967295.0
#define JBX_JB_EST_UNSET ((int32_t)0x80000001)
#define JBX_JB_JITTER_WINDOW 40
#define JBX_JB_START_PHASE_MS 300

#define JBX_JB_MODE_FIXED 0
#define JBX_JB_MODE_ADAPTIVE 1

#define JBX_JB_DECISION_NONE 0
#define JBX_JB_DECISION_COMPRESS 1

/* The compress decision aims at the 99th percentile of the net delays of the last 25 s (20 ms
 * packets), or at the largest of the last 10 s when even that is lower: a long memory keeps the
 * target steady under jitter that comes in bursts, and the short one lets the delay come down
 * soon after the jitter has. Recomputed twice a second. */
#define JBX_JB_RECENT_NUM 1250
#define JBX_JB_RECENT_SHORT 500
#define JBX_JB_RECENT_MIN 50 /* fewer delays than this: the estimate is the target */
#define JBX_JB_TARGET_PERIOD 25
#define JBX_JB_TARGET_PER_MILLE 990

typedef struct JbxDelayObj {
    double aveNetDelay;
    double aveJitter;
    int32_t estDelay;
    int32_t prevEst;
    int32_t followStartEst;
    uint8_t following;
    uint32_t lastTs;
    uint32_t lastArrivalMs;
    uint32_t firstTs;
    int32_t lastNetDelay;
    uint16_t netWeight[2]; /* per mille: buffer near target, buffer well above it */
    uint16_t jitterWeight; /* per mille */
    int32_t minBufDelay;
    uint8_t startPhase;
    int32_t delayModeThreshold;
    int32_t winCount;
    int32_t winMax;
    int32_t winMin;
    int32_t curJitter;
    int32_t highCount;
    int32_t medCount;
    uint16_t lastSeq;
    int32_t storeCount;
    int32_t bufDelay;
    uint16_t aboveCount;
    uint16_t belowCount;
    int32_t site;
    int32_t decision;
    int32_t compressLimit; /* percent of audio, with a compress decision */
    int32_t recent[JBX_JB_RECENT_NUM]; /* net delays, a ring */
    int32_t recentHead;
    int32_t recentCount;
    int32_t sinceTarget;
    int32_t target; /* net delay the buffer aims at, JBX_JB_EST_UNSET until there are enough */
    int32_t scratch[JBX_JB_RECENT_NUM];
} JbxDelayObj;

/* What the store and the playout side tell the update about one stored packet. */
typedef struct JbxDelayInput {
    uint32_t arrivalMs;
    uint32_t ts;
    uint16_t seq;
    uint32_t playoutLevel; /* samples held on the playout side, per channel */
    uint32_t playoutTs;    /* the store's playout timestamp */
    uint32_t packetTime;   /* samples */
    int32_t storeCount;
    uint32_t rate; /* Hz */
    int32_t mode;
    uint8_t outOfOrder;
} JbxDelayInput;

typedef struct JbxDelayOutput {
    int32_t netDelay;
    int32_t estDelay;
    int32_t curDelay;
} JbxDelayOutput;

/* A new delay object for the concealment type (0 or 1 choose the net-delay weights; any other
 * leaves them zero, so the average keeps its first value). */
void JBX_JB_Algm_Init(JbxDelayObj *obj, JbxDelayEstimator *est, int32_t concealType, int32_t site);
/* -1 for null arguments or a rate below 1 kHz, else 0 with the outputs written. */
int32_t JBX_JB_Algm_Update(JbxDelayObj *obj, JbxDelayEstimator *est, const JbxDelayInput *in, JbxDelayOutput *out);

#ifdef __cplusplus
}
#endif

#endif /* JBX_JB_DELAY_H */
