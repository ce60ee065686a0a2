/*
 * The adaptive jitter buffer's memory block and the records its parts share: the buffer record,
 * the playout side's PCM object and the process-wide state. Everything lives in the caller's
 * block; nothing here allocates.
 */
#ifndef JBX_JB_INTERNAL_H
#define JBX_JB_INTERNAL_H

#include <stdint.h>

#include "jbx_jb_api.h"
#include "jbx_jb_delay.h"
#include "jbx_jb_delay_est.h"
#include "jbx_jb_store.h"
#include "tplc_api.h"

#define JBX_JB_RING_SAMPLES 17280
#define JBX_JB_RING_COMPACT_ROOM 5760 /* samples: compact when less room than this remains */
#define JBX_JB_MAX_MS 48
#define JBX_JB_STEP_MAX (JBX_JB_MAX_MS * 20)
#define JBX_JB_READ_MAX (JBX_JB_MAX_MS * 10)
#define JBX_JB_LOOP_ROUNDS 10
#define JBX_JB_STAT_PERIOD 1000
#define JBX_JB_TARGET_ALL (-1)     /* take what is in the decode ring */
#define JBX_JB_TARGET_CONCEAL 0    /* conceal one frame */
#define JBX_JB_FAILED_INSERTS_MAX 14
#define JBX_JB_STORED_MAX 19
/* A local source's depth: the least it held after a read is tracked in blocks; the last two blocks
 * are what it remembers of the capture's worst burst gap. In its first seconds, until it makes a
 * frame up, a block is a second (a start-up backlog goes soon); after, it is long, so a depth a
 * stall made is kept for as long as stalls keep coming, and leaves a frame at a time, a few
 * seconds apart, once a busy machine has stayed calm. */
#define JBX_JB_LOCAL_START_MS 4000
#define JBX_JB_LOCAL_START_BLOCK_MS 1000
#define JBX_JB_LOCAL_LOW_BLOCK_MS 8000
#define JBX_JB_LOCAL_CALM_MS 8000      /* no shed this soon after a made-up frame */
#define JBX_JB_LOCAL_SHED_GAP_MS 3000  /* the least time between two sheds after a stall */
#define JBX_JB_LOCAL_START_GAP_MS 100  /* the same before any stall */
/* Frames held back at the start, beyond what the first bursts bring: the capture's stalls are
 * not known yet, and the first ones come while the sound starts. Given back a frame at a time
 * once they prove unneeded. */
#define JBX_JB_LOCAL_START_FRAMES 5
#define JBX_JB_SHED_FADE_DIV 4   /* a shed's cross-fade lasts a quarter of the local frame */
#define JBX_JB_SHED_MATCH 0.9    /* the likeness a last, short cut of a surplus needs */
#define JBX_JB_SHED_TRIES 25     /* reads the last piece of a surplus waits for such a cut */

#define JBX_JB_LOG_1 1
#define JBX_JB_LOG_2 2
#define JBX_JB_LOG_4 4

typedef struct JbxPcmRing {
    int16_t data[JBX_JB_RING_SAMPLES];
    uint32_t read;
    uint32_t write;
    uint16_t level;
} JbxPcmRing;

typedef struct JbxPcmChannel {
    JbxPcmRing dec;
    JbxPcmRing stage;
    JbxPcmRing play;
    JbxPcmRing aiHistory; /* kept for the outside concealment library while it is active */
    int16_t tsmHistory[JBX_JB_STEP_MAX]; /* the last 20 ms passed to the playout ring */
    uint16_t tsmHistoryLen;
    uint8_t gap;
    uint8_t tsmPrimed;
    uint32_t tsmPrimedCount;
    uint32_t tsmTotal;      /* samples moved since the compression limit last changed */
    uint32_t tsmCompressed; /* samples cut in that time */
    uint32_t tsmShare;      /* percent */
    int32_t tsmLimit;       /* percent in use */
    uint16_t voiceLevel;
    uint32_t plcCount;
    uint32_t tsmCount;
    uint32_t tsmSamples;
} JbxPcmChannel;

typedef struct JbxPcmObj {
    JbxPcmChannel ch[JBX_JB_MAX_CHANNELS];
    uint32_t channels;
    uint32_t frameCount;
    uint32_t totalSamples;     /* samples entering staging in the statistics period */
    uint32_t concealedSamples; /* of which concealed */
    uint8_t lastDecoded;
    uint8_t payloadType;
    int32_t mode;
    JbxRateObj *rate;
    int16_t decTarget; /* samples, or the special targets above */
    int16_t stageTarget;
    uint32_t commonOutLen;
    uint32_t localStep; /* samples moved and read per step for a local source; 0 otherwise */
    int16_t out[JBX_JB_MAX_CHANNELS * JBX_JB_READ_MAX];
    /* The decoder's output: in the object, not on the task's stack. */
    int16_t scratch[JBX_JB_MAX_CHANNELS * JBX_JB_DEC_OUT_SAMPLES];
    int16_t tsmIn[2 * JBX_JB_STEP_MAX];
    int16_t tsmOut[JBX_JB_MAX_CHANNELS][2 * JBX_JB_STEP_MAX];
    JbxDecodeFunc decode;
    void *decodeUser;
    void *aiInstance;
    uint32_t bandwidthCode;
    uint8_t aiServed;
    double aveOutLoss;
} JbxPcmObj;

/* One source's numbering as it arrives, and the offsets that carry it on where the buffer's
 * numbering stands (zero until the stream first jumps). */
typedef struct JbxStreamLine {
    uint16_t lastSeq; /* the newest packet's, as sent */
    uint32_t lastTs;
    uint32_t lastArrivalMs;
    uint16_t seqOffset;
    uint32_t tsOffset;
} JbxStreamLine;

/* The source now and the one before it, so that a packet of the old source that arrives after
 * the jump still lands where it belongs. */
typedef struct JbxStreamMap {
    uint8_t have;
    uint8_t havePrev;
    JbxStreamLine cur;
    JbxStreamLine prev;
} JbxStreamMap;

struct JbxJb {
    const JbxJb *self; /* the handle check */
    int32_t mode;
    uint32_t plcType;
    uint16_t decision;
    uint32_t channels;
    uint8_t startup;
    uint16_t startupDelayMs;
    uint32_t reads;
    uint32_t ssrc;
    uint8_t haveSsrc;
    int16_t silence[JBX_JB_MAX_CHANNELS * JBX_JB_READ_MAX];
    uint8_t initialised;
    float outLossRate;
    float tooLateRate;
    float totalLossRate;
    float blockRate;
    uint32_t tooLateTotal;
    float maxTotalLossRate;
    float maxOutLossRate;
    float blockRatio;
    uint32_t received;
    uint32_t failedInserts;
    uint32_t reinitThreshold;
    uint32_t reinitCounter;
    uint32_t checks;
    uint32_t pcmProCount;
    uint32_t blockedReads;
    uint32_t playedReads;
    uint32_t keepStatistics;
    int32_t sinceLastPacketMs;
    uint32_t userId;
    uint32_t rate;
    int32_t lastNetDelay;
    int32_t lastEstDelay;
    int32_t lastCurDelay;
    uint8_t haveEstimate;
    int64_t sumNetDelay;
    int64_t sumTotalDelay;
    uint32_t delayCount;
    int32_t curBufDelay;
    int32_t maxBufDelay;
    uint32_t prevTs;
    uint8_t havePrevTs;
    uint8_t ownsAi;
    TplcState *tplc;
    JbxDelayObj *delay;
    JbxDelayEstimator *est;
    JbxPacketStore *store;
    JbxPcmObj *pcm;
    JbxRateObj *rateObj;
    JbxStreamMap stream;
    /* A local source's frame in samples (0: a network stream), and its depth tracker: the
     * fewest samples held behind the next read after a read in the block so far and in the
     * block before, and the reads of the block so far. */
    uint32_t localFrame;
    uint32_t lowReads;
    int32_t lowCur;
    int32_t lowPrev;
    /* Reads since the buffer last made a frame up (a capture stall), since the last shed and
     * since it began, whether its start is over (its first seconds, or a frame made up), and the
     * samples still to shed. */
    uint32_t localCalm;
    uint32_t sinceShed;
    uint32_t localAge;
    uint8_t localPastStart;
    uint8_t localHold; /* reads still to hold back at the start */
    uint8_t localShedTries;
    /* The reader's steps are paced by this source's own frames: each read comes after the frame
     * it hands on has arrived, so no frame is held against a phase between the two. */
    uint8_t localPaced;
    uint32_t localShed;
};

/* The block in order; the outside library's instance area follows it while it is reserved. */
typedef struct JbxJbBlock {
    JbxJb record;
    TplcState tplc;
    JbxDelayObj delay;
    JbxDelayEstimator est;
    JbxPacketStore store;
    JbxPcmObj pcm;
    JbxRateObj rate;
} JbxJbBlock;

/* The log gate: printed when the process-wide level is set and not below the line's level. */
void JbxJbLog(int32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));
uint32_t JbxJbNowMs(void);
void JbxJbFreePacket(void *packet);

/* Fills the header of a packet record from the RTP packet copied right behind it (len bytes,
 * at least 12). -1 when the packet is too short for its header. */
int32_t JbxJbFillPacket(JbxPacket *packet, uint32_t len, uint32_t arrivalMs);

/* A jump of sequence number and timestamp under one SSRC (a gateway switching sources) is
 * carried on: the packet's numbers are rewritten to continue the stream the buffer plays.
 * 1 when this packet started a jump, else 0. */
int32_t JbxJbFollowStream(JbxJb *jb, JbxPacket *packet);

/* Playout side. */
static inline uint32_t JbxPcmRingLevel(const JbxPcmRing *r)
{
    return r->write - r->read;
}
static inline uint32_t JbxPcmPerMs(const JbxPcmObj *pcm)
{
    return pcm->rate->ulRate / 1000u;
}
void JbxPcmInit(JbxPcmObj *pcm, JbxRateObj *rate, int32_t mode, uint32_t channels);
/* A packet taken from the store: its delays are recorded, it is decoded into the decode ring and
 * freed. */
int32_t JbxPcmDecodeTaken(JbxJb *jb, JbxPacket *p);
/* The refill's and the read's step: a local source's frame, else 20 ms (refill) and 10 ms (read);
 * and a local source's depth tracker started afresh. */
void JbxPcmSetLocalStep(JbxJb *jb);
/* Samples held per channel in the three rings, averaged over the channels. */
uint32_t JbxPcmPlayoutLevel(const JbxPcmObj *pcm);
int32_t JbxPcmRefill(JbxJb *jb);
int32_t JbxPcmRead(JbxJb *jb, int16_t **pcm, uint32_t *samples);

/* A local source's depth (jbx_jb_local.cpp): the tracker and the start's margin afresh, and the
 * rule run after each read. */
void JbxLocalReset(JbxJb *jb);
void JbxLocalHoldDepth(JbxJb *jb);

/* The outside concealment library: each returns -1 when the library or the entry is absent. */
int32_t JbxAiPlcCreate(void **instance, void *memory);
int32_t JbxAiPlcAsyncInit(void *instance, int32_t on);
int32_t JbxAiPlcApply(void *pcm, void *user, int32_t channel);
int32_t JbxAiPlcAsyncDestroy(void *instance);
void JbxAiplcRegLog(void (*print)(const char *format, ...));

#endif /* JBX_JB_INTERNAL_H */
