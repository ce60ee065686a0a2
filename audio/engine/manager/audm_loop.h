/*
 * The audio loops of the engine manager: a local codec loop (an encoder and a decoder on site 0
 * looped by the codec side and played locally) and a remote loop (the codec side alone). The
 * kept loop type is the loop status of the diagnosis query. Runs on the AUDMCTRL thread.
 */
#ifndef AUDM_LOOP_H
#define AUDM_LOOP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AUDM_LOOP_NONE 0u
#define AUDM_LOOP_RESERVED 1u
#define AUDM_LOOP_LOCAL_CODEC 2u
#define AUDM_LOOP_REMOTE 3u

/* MSG_SET_AUDIO_LOOP data. */
typedef struct AudmAudioLoop {
    uint32_t param;
    uint32_t type;
    uint32_t protocol;
    uint32_t channels;
} AudmAudioLoop;

/* 0, -1 (refused or failed: the kept loop stays) or -3 (null record). */
int32_t AudmSetAudioLoop(const AudmAudioLoop *loop);
/* Local loop start for a protocol and channel count: 0, or 1 for a protocol without a loop. */
int32_t AudConfSetLocalLoop(uint32_t protocol, uint32_t channels);
/* Remote loop start: 0 or the send's result. */
uint32_t AudConfSetRemoteLoop(uint32_t param);
/* The kept loop type (0 at load). */
uint32_t AudmGetLoopType(void);
/* Back to the load state (tests). */
void AudmLoopReset(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDM_LOOP_H */
