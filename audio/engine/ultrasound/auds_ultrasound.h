/*
 * The ultrasound task AUDULTRASOUND: it loads a projection code into the sender context that the
 * output task plays, and listens for codes in the ultrasound microphone's frames (queue 339) that
 * the input task forwards.
 *
 * The sender context is shared with the output task: this task generates into bufGenerated under
 * genLock and then sets changed; the output task copies bufGenerated under the same lock
 * (AudsUltraCopyGenerated), so a copy never sees half of a period. The receive state's activation
 * switches are also written by the device monitor task (AudsUltraNoteActivation).
 */
#ifndef AUDS_ULTRASOUND_H
#define AUDS_ULTRASOUND_H

#include <stdint.h>

#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
#include <atomic>
#include <mutex>

#define AUDS_ULTRA_BUF_SAMPLES 42000
#define AUDS_ULTRA_BUF_BYTES (AUDS_ULTRA_BUF_SAMPLES * 2)
#define AUDS_ULTRA_FRAME_SAMPLES 384
#define AUDS_ULTRA_MAX_IN_FRAME 480
#define AUDS_ULTRA_HOP_SAMPLES 4608

#define MST_SET_ULTRASOUND_DETECT 1280
#define AUDS_ULTRA_PROJECTION_INFO_LEN 16
#define IAE_EVENT_ULTRA_CODE_INSPECT 10
#define IAE_EVENT_HIGH_FRE_EXIST 11
#define AUDS_ULTRA_MIC_EQUIP_ID 79

struct AudsUltraSendCtx {
    int16_t *bufGenerated;
    int16_t *bufPlaying;
    int32_t periodSamples;
    std::atomic<uint8_t> codeSet;
    std::atomic<uint8_t> sendConfig;
    int32_t playPos;
    int16_t frame[AUDS_ULTRA_FRAME_SAMPLES];
    char code[9];
    std::atomic<uint8_t> changed;
    std::atomic<uint8_t> quietChanged;
    std::mutex genLock; /* generation into bufGenerated against the output task's copy */
};

struct AudsUltraInfo {
    int16_t *ring;
    int32_t ringPos;
    uint8_t firstFill;
    int16_t timer;
    int16_t failCount;
    std::atomic<int16_t> hasSuccess;
    uint8_t initialPhaseDone;
    int16_t holdoff;
    char code[9];
    char lastCode[9];
    std::atomic<uint8_t> scanActive;
    std::atomic<uint8_t> highFreActive;
    std::atomic<uint8_t> inspectActive;
    uint8_t findConfig;
    std::atomic<uint8_t> resetRequest;
    std::atomic<uint32_t> framesTaken; /* frames taken from queue 339, for the debug commands and tests */
    std::atomic<uint32_t> hops;        /* hops since the task started */
};

AudsUltraSendCtx *AudsUltraGetCtx(void);
AudsUltraInfo *AudsUltraGetInfo(void);

/* Called on the task's thread with each window handed to the detector and the detector's result
 * (0: a code read), before the report; for the debug commands and tests, which need to see what a
 * scan that hears nothing was given. Null (the default) calls nothing. */
using AudsUltraWindowHook = void (*)(const int16_t *window, int32_t samples, int32_t result);
void AudsUltraSetWindowHook(AudsUltraWindowHook hook);

extern "C" {
#endif

int AudUltraSoundTaskEntry(OsTaskInfo *self);
int AudUltraSoundMsgHandler(TagMsgBlock *msg);

/* The device monitor (re)activated or deactivated the ultrasound microphone; fromUltra when this
 * task asked for it (the high-frequency check), otherwise a scan. */
void AudsUltraNoteActivation(uint32_t fromUltra, uint32_t activate);
/* The output task's copy of a new period: when changed is set, copies periodSamples samples of
 * bufGenerated into dst (room for maxSamples), clears changed and returns the count; else 0. */
int32_t AudsUltraCopyGenerated(int16_t *dst, int32_t maxSamples);
/* Frees the buffers and clears both records (end of the task, and tests). */
void AudsUltraReset(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_ULTRASOUND_H */
