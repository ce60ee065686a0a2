/*
 * The microphone frequency shift and the echo-path check: the shift of the first microphone
 * channels of every 3A frame, and the check that records 24.576 s around a test sound, measures
 * the offset between what the loudspeaker played and what the microphone heard, replays the
 * recording through the echo canceller on the worker "sfthread", and chooses a mode.
 *
 * The hooks, start, stop and the setters run on the voice-processing task's thread; the worker
 * on its own. state, stop and exit are atomics; the recording is filled in states 1 and 2 only
 * and read by the worker from state 3 on (the hand-over is the state change, then the post).
 */
#ifndef AUDS_SF_H
#define AUDS_SF_H

#include <stdint.h>

#ifdef __cplusplus
#include <atomic>
#define AUDS_SF_ATOMIC_U8 std::atomic<uint8_t>
#define AUDS_SF_ATOMIC_U32 std::atomic<uint32_t>
extern "C" {
#else
#define AUDS_SF_ATOMIC_U8 uint8_t
#define AUDS_SF_ATOMIC_U32 uint32_t
#endif

#define AUDS_SF_BLOCKS 10u
#define AUDS_SF_CHN_NUM 14u
#define AUDS_SF_FRAMES 3072u
#define AUDS_SF_FRAME_LEN 384u
#define AUDS_SF_REGION_SAMPLES (AUDS_SF_FRAMES * AUDS_SF_FRAME_LEN) /* 1179648 */
#define AUDS_SF_REGIONS 17u
#define AUDS_SF_START_SOUND_FRAME 10u
#define AUDS_SF_CHOOSE_FRAME 1000u
#define AUDS_SF_STOP_SOUND_FRAME 2822u
#define AUDS_SF_COMPOUND_PROMPT 17
#define AUDS_SF_REASON_LEN 100u
#define AUDS_SF_NO_VALUE 10000.0f
#define AUDS_SF_CHECK_RISE 153u

/* Event types raised to the subscribed callback. */
#define AUDS_SF_EVENT_CONFIG 8u
#define AUDS_SF_EVENT_RESULT 9u

typedef struct AudSfStats {
    uint32_t frames;
    uint32_t snr3;
    uint32_t snr6;
    uint32_t snr12;
    uint32_t engCnt;
    uint32_t engl3;
    uint32_t engl5;
    uint32_t engm5;
    uint32_t flg;
    float lastDb;
    float engSum;
} AudSfStats;

typedef struct AudSfCtx {
    AUDS_SF_ATOMIC_U8 stop;
    uint8_t enable;
    float diffFreq;
    float tmpFreq;
    float fsResult[AUDS_SF_BLOCKS];
    float fsQuality[AUDS_SF_BLOCKS];
    AUDS_SF_ATOMIC_U32 state;
    uint32_t lastState;
    uint32_t mode;
    uint32_t testTime;
    uint32_t chosenChn;
    uint32_t frameCount;
    uint32_t lossCount;
    float echoDb;
    float noiseDb;
    float energy[AUDS_SF_CHN_NUM];
    AudSfStats stats[3];
    const char *resultText;
    const char *detailText;
    uint32_t shift[2];
    AUDS_SF_ATOMIC_U8 exit;
    float *recBuf;
    char reason[AUDS_SF_REASON_LEN];
} AudSfCtx;

/* 0, or -1 when a shift instance, the semaphore or the worker cannot be made. */
int32_t AudSfInit(void);
/* Ends the worker (joined) and deletes the shift instances. */
void AudSfDeinit(void);
AudSfCtx *AudSfGetCtx(void);
uint32_t AudSfGetState(void);
uint8_t AudSfIsEnabled(void);
void AudSfSetEnable(uint32_t enable, uint32_t notify);
/* value in thousandths of a hertz, clamped to -15000..15000. */
void AudSfSetDiffFreq(int32_t value);
void AudSfStartDetect(void);
void AudSfStopDetect(const char *reason);
/* True (1) when the 3A chain is to run this frame. frame: the 3A frame buffer. */
uint32_t AudSfProcessInput(float *frame, uint32_t echoChannels, uint32_t refChannels);
/* True (1) when the 3A output is to be delivered. */
uint32_t AudSfProcessOutput(const int16_t *out, int32_t samples, uint32_t channels);
void AudSfCountEmptyRef(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_SF_H */
