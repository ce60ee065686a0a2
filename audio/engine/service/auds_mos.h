/*
 * The voice-quality task AUDVQE: per channel (left/right encoder input, left/right loudspeaker
 * output) it resamples 8 ms frames to 16 kHz, counts speech frames with the voice-activity
 * detector, collects 9 s windows and hands windows with enough speech to the quality model,
 * keeping rings of the last 30 scores. The same module holds the filter state records of the
 * capture and playback high-pass filters.
 */
#ifndef AUDS_MOS_H
#define AUDS_MOS_H

#include <stdint.h>

#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_MOS_CHN_NUM 4u
#define AUD_MOS_WINDOW_SAMPLES 144000u /* 9 s at 16 kHz */
#define AUD_MOS_VAD_RESULTS 600u
#define AUD_MOS_RING_LEN 30u
#define AUD_MOS_SPEECH_FRAMES 337u     /* a window needs more speech frames than this */
#define AUD_MOS_SPEECH_PROB 0.7f
#define AUD_MOS_POOR_OVR 3.4f
#define AUD_MOS_IN_SAMPLES 384u        /* 8 ms at 48 kHz */
#define AUD_MOS_OUT_SAMPLES 128u       /* 8 ms at 16 kHz */

typedef struct AudMosChnDesc {
    uint32_t queId;
    uint32_t index;
    const char *name;
} AudMosChnDesc;

typedef struct AudMosScore {
    float sig;
    float bak;
    float ovr;
} AudMosScore;

typedef struct AudMosChnInfo {
    float window[AUD_MOS_WINDOW_SAMPLES]; /* samples / 32 */
    uint8_t enable;                       /* written through AudMosSetChnEnable only */
    uint32_t sampleCount;
    uint32_t ringIndex;
    uint32_t speechFrames;
    int16_t vadFrame[256];
    uint32_t vadFill;
    float vadResults[AUD_MOS_VAD_RESULTS];
    uint32_t vadCount;
    uint32_t speechWindows;
    uint32_t quietWindows;
    uint32_t modelState; /* 0 idle, 1 data pushed, 2 scoring started */
    AudMosScore score;
    float sigRing[AUD_MOS_RING_LEN];
    float bakRing[AUD_MOS_RING_LEN];
    float ovrRing[AUD_MOS_RING_LEN];
} AudMosChnInfo;

typedef struct AudMosInfo {
    AudMosChnInfo chn[AUD_MOS_CHN_NUM];
    void *model[3];    /* the quality model's slots */
    uint32_t modelInit;
    void *vad;         /* the detector, made on first use */
} AudMosInfo;

/* The estimator record (lives for the library's life). */
AudMosInfo *AudMosGetInfo(void);
/* Channel 0..3, null above. */
const AudMosChnDesc *AudMosGetChnDesc(uint32_t index);
/* Switches a channel on or off; switching off also zeroes its window and counters. Safe from
 * any thread: it waits for a node being processed on that channel to finish. */
void AudMosSetChnEnable(uint32_t index, uint32_t enable);
uint32_t AudMosIsChnEnabled(uint32_t index);
/* Clears the whole record of a channel (window, counters and the score rings) and sets its enable
 * flag, under the channel's lock, so that the estimator never sees a half-cleared record. */
void AudMosClearChn(uint32_t index, uint32_t enable);
/* Runs the estimator over every enabled channel's queued nodes. */
void AudMosDetectMos(void);

int AudVQEMsgHandler(TagMsgBlock *osMsg);
int AudVQETaskEntry(OsTaskInfo *self);

/* Filter state records: {i32 type, i32 tag, six float state words}. */
typedef struct IIRFilterState {
    int32_t type;
    int32_t tag;
    float state[6];
} IIRFilterState;
#ifdef __cplusplus
static_assert(sizeof(IIRFilterState) == 32, "filter state record");
#endif
IIRFilterState *IIRFilterCreate(int32_t type, int32_t tag);
uint32_t IIRFilterDelete(IIRFilterState *record);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_MOS_H */
