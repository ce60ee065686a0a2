/*
 * The engine's answers to the device inspection: one numbered item (MSG_GET_DEV_STATUS), the
 * presence of physical input and output devices (MSG_INPUT_DEV_EXIST, MSG_OUTPUT_DEV_EXIST) and
 * the ultrasound microphone check. Runs on the AUDMCTRL thread.
 *
 * The capture, playback and voice-processing tasks' state the items read is bound by those
 * tasks (AudmInspectBindReaders); a reader not bound reads as the state of a task that has not
 * started: every word 0, no input level (below any threshold).
 */
#ifndef AUDM_INSPECT_H
#define AUDM_INSPECT_H

#include <stdint.h>

#include "vyra_audio_msg.h"
#include "vyra_os_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDM_PHY_DEV_RSP_LEN 88u
#define AUDM_PHY_DEV_NAME_LEN 80u

/* The answer of MSG_INPUT_DEV_EXIST / MSG_OUTPUT_DEV_EXIST. */
typedef struct AudmPhyDevRsp {
    uint8_t found;
    uint8_t pad[3];
    uint32_t jackCount;
    char name[AUDM_PHY_DEV_NAME_LEN];
} AudmPhyDevRsp;

typedef struct AudmInspectReaders {
    uint32_t (*outputMode)(void);
    uint32_t (*needPlayDevice)(void);
    uint8_t (*spkQuiet)(void);
    uint8_t (*lineIn3A)(void);
    /* The input task's current level and gain of an equipment, in dB; 0 when it has none. */
    int32_t (*inputLevel)(uint32_t equipId, float *db);
    int32_t (*inputGain)(uint32_t equipId, float *db);
    uint32_t (*xlrWord)(void);
    uint8_t (*xlrFlag)(void);
} AudmInspectReaders;
/* Null: every reader unbound again. */
void AudmInspectBindReaders(const AudmInspectReaders *readers);

/* The value of an inspection item; -1 for an unknown item. */
int32_t AudmInspectItem(uint32_t item);
/* 0 normal (48000 Hz), 1 no entry / not in use / muted, 2 another rate. */
int32_t AudUltraMicCheck(void);
/* The physical-device answer for MSG_INPUT_DEV_EXIST or MSG_OUTPUT_DEV_EXIST (other ids: zero). */
void AudmPhyDeviceAnswer(uint32_t msgId, AudmPhyDevRsp *rsp);

/* The synchronous requests: the bus's answer result, -1 for a null request (not answered). */
int32_t AudHandleInspectStatusMsg(TagMsgBlock *osMsg, const AudSerMsg *msg);
int32_t AudPhyDeviceExit(TagMsgBlock *osMsg);

#ifdef __cplusplus
}
static_assert(sizeof(AudmPhyDevRsp) == AUDM_PHY_DEV_RSP_LEN, "physical device answer");
#endif

#endif /* AUDM_INSPECT_H */
