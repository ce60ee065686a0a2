/*
 * The audio fence: which fence type may run, the control messages that select and tune it, the
 * set-up callback that creates the fence and enhancer instances, the circle and T-shape per-frame
 * callbacks, and the 30-entry vote reported to the engine manager as MSG_FENCE_VAD.
 *
 * The fence types are enabled by the automixer's capability setting (AudFenceSetTypeEnabled);
 * nothing enables them on this platform, where no fence model exists, so a fence is never
 * offered and never withholds the processed microphone signal.
 */
#ifndef AUDS_FENCE_H
#define AUDS_FENCE_H

#include <stdint.h>

#include "aud_ser_comm.h"
#include "audm_xml_apa.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_FENCE_VOTE_LEN 30u
#define AUD_FENCE_VOTE_MIN 19u
#define AUD_FENCE_ZONE_RESULT_SIZE 12u /* control command 3's record: u16 zone at 4, u16 voice at 8 */
#define AUD_FENCE_ZONE_CMD 3u

/* The enhancer setting sent with McseControl command 5. */
typedef struct AudMcseSetting {
    uint8_t switch0;
    uint8_t switch1;
    uint32_t splitNum;
    int32_t maskSplit[AUDM_MCSE_BAND_MAX];
    int32_t maskMode[AUDM_MCSE_BAND_MAX];
    float mask[AUDM_MCSE_BAND_MAX];
} AudMcseSetting;

uint32_t AudFenceIsTypeAvailable(uint32_t type);
uint32_t AudFenceGetActiveType(void);
/* The automixer's capability for fence type 1..3 (capabilities 1, 14, 15). */
void AudFenceSetTypeEnabled(uint32_t type, uint32_t enabled);
void AudsFenceInfoInit(void);
void AudsFenceSetupCallback(void);
void AudsFenceModelInit(void);
int32_t AudsCircleFenceProcess(void *frame, void *out);
int32_t AudsTFenceProcess(void *frame, void *out);
int32_t AudsMcseProcess(void *frame, void *out);
int32_t AudsMcseSlaveProcess(void *frame, void *out);
int32_t AudsMcseControl(void);
AudMcseSetting *AudsGetMcseSetting(void);
void AudsFenceReportVad(uint32_t result);
/* Adds one voted frame (zone value, voice value); votes at every 30th. */
void AudsFenceAddVote(uint16_t zone, uint16_t voice);

/* Control messages (run on the voice-processing task). */
void AudApaProSwitchFence(const AudSerMsg *msg);
void AudApaProFenceGrade(const AudSerMsg *msg);
void AudApaSetFenceType(const AudSerMsg *msg);
void AudApaSetCircleFenceRange(const AudSerMsg *msg);

/* Read by other tasks without locks. */
uint32_t AudFenceGetLastVote(void);
uint32_t AudFenceGetGrade(void);
uint32_t AudFenceIsReady(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_FENCE_H */
