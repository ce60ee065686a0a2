/*
 * The voice-processing debug commands of the engine-service debug module ("Aud"): switches and
 * tuning of the 3A stages run through IAEDebug. A handler never writes the parameter record
 * itself: it sends the change to the voice-processing task (AUD_MSG_APA_DBG_PARAM), which writes
 * the field on its own thread (AudApaDbgApplyParamChange) and applies the record.
 */
#ifndef AUDS_APA_DBG_H
#define AUDS_APA_DBG_H

#include <stdint.h>

#include "apa_param_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Offsets at and above this name an operation of the voice-processing task instead of a field:
 * the frequency-shift switch (value: the switch; the change is announced), the start of the
 * frequency-shift check and its stop (text: the reason). */
#define AUD_APA_DBG_OP_BASE 0xFFFF0000u
#define AUD_APA_DBG_OP_SF_ENABLE (AUD_APA_DBG_OP_BASE + 1u)
#define AUD_APA_DBG_OP_SF_START (AUD_APA_DBG_OP_BASE + 2u)
#define AUD_APA_DBG_OP_SF_STOP (AUD_APA_DBG_OP_BASE + 3u)
#define AUD_APA_DBG_TEXT_LEN 128u
/* Band index of channel 0's equaliser gain map := gain, then the record is applied to the
 * instance (command 24). */
#define AUD_APA_DBG_OP_EQ_GAIN (AUD_APA_DBG_OP_BASE + 4u)

typedef struct AudApaDbgParamChange {
    uint32_t offset; /* byte offset of the field in AudApaParamRecord, or an AUD_APA_DBG_OP_* */
    uint32_t width;  /* 1 or 4 bytes (0 for an operation) */
    uint32_t value;
    char text[AUD_APA_DBG_TEXT_LEN]; /* an operation's text, NUL-terminated */
    uint32_t index; /* AUD_APA_DBG_OP_EQ_GAIN: the band */
    float gain;     /* AUD_APA_DBG_OP_EQ_GAIN: the band's new gain (dB) */
} AudApaDbgParamChange;

/* Writes a change into record (the voice-processing task's own), or runs the operation it names
 * on the caller's (that task's) thread; 0, or 1 for an offset that is neither one of the fields
 * the debug commands change nor an operation. */
uint32_t AudApaDbgApplyParamChange(AudApaParamRecord *record, const AudApaDbgParamChange *change);

typedef int32_t (*AudApaDbgCmdFunc)(uint32_t argc, char **argv, void *reserved1, void *reserved2);
typedef struct AudApaDbgCmd {
    const char *name;
    AudApaDbgCmdFunc handler;
} AudApaDbgCmd;

/* The commands built here, for the "Aud" module's table; *count gets their number. */
const AudApaDbgCmd *AudApaDbgGetCmds(uint32_t *count);

/* The library's status answer (command 25) as the status command prints it: every position the
 * command reads has a name, and every list the library may export is an address with a declared
 * capacity. The answer itself keeps the parameter record's layout, whose 64-bit form has no room
 * for addresses at the old 4-byte-spaced positions, so an answer read from the library leaves
 * every address here null; a status source that exports lists sets them. */
#define AUD_APA_STATUS_ECHO_NUM 14u
#define AUD_APA_STATUS_REF_NUM 2u
#define AUD_APA_STATUS_FILTER_LEN 64u /* floats an exported filter-energy list holds */
#define AUD_APA_STATUS_EQ_BANDS 32u   /* bands an exported equaliser list holds */
#define AUD_APA_STATUS_DELAY_NUM 24u  /* entries of the delay-adjustment list */
#define AUD_APA_STATUS_CHN_NUM 24u    /* echo channels the channel lines may name */

/* One band half (low or high) of the adaptive filter, per echo channel and reference. */
typedef struct AudApaBandStatus {
    int32_t stoFCnt[AUD_APA_STATUS_ECHO_NUM][AUD_APA_STATUS_REF_NUM];
    int32_t ftoSCnt[AUD_APA_STATUS_ECHO_NUM][AUD_APA_STATUS_REF_NUM];
    int32_t adapted[AUD_APA_STATUS_ECHO_NUM][AUD_APA_STATUS_REF_NUM];
    int32_t screwedUp[AUD_APA_STATUS_ECHO_NUM][AUD_APA_STATUS_REF_NUM];
    int32_t resetCnt[AUD_APA_STATUS_ECHO_NUM][AUD_APA_STATUS_REF_NUM];
    int32_t recoverCnt[AUD_APA_STATUS_ECHO_NUM][AUD_APA_STATUS_REF_NUM];
    float leak[AUD_APA_STATUS_ECHO_NUM][AUD_APA_STATUS_REF_NUM];
    /* AUD_APA_STATUS_FILTER_LEN floats each, or null */
    const float *sFilterEnergy[AUD_APA_STATUS_ECHO_NUM][AUD_APA_STATUS_REF_NUM];
    const float *fFilterEnergy[AUD_APA_STATUS_ECHO_NUM][AUD_APA_STATUS_REF_NUM];
} AudApaBandStatus;

/* An equaliser map: band count and AUD_APA_STATUS_EQ_BANDS-entry lists (or null). */
typedef struct AudApaEqStatus {
    int32_t bandCount;
    const int32_t *freqs;
    const float *gains;
} AudApaEqStatus;

typedef struct AudApaDelayEntry {
    int32_t estDelay;
    int32_t adjustDelay;
    int32_t activeDelay;
} AudApaDelayEntry;

typedef struct AudApaStatusView {
    uint32_t echoChnNum;
    uint32_t refChnNum;
    uint8_t used32Ms;
    uint8_t dereverbAuto;
    uint8_t musicMode;
    uint8_t computeSwitch;
    uint8_t chnMute[AUD_APA_STATUS_ECHO_NUM];
    int32_t aecMode[AUD_APA_STATUS_ECHO_NUM];
    float chnGain[AUD_APA_STATUS_ECHO_NUM];
    uint64_t inCnt;
    uint64_t outCnt;
    uint32_t writeNode;
    uint32_t readNode;
    uint32_t nodeFullCnt;
    uint8_t adaptSwitch;
    uint8_t delayEstSwitch;
    uint32_t aecLevel;
    uint32_t saturateCnt;
    int32_t estDelayBlock;
    int32_t adjustDelay;
    uint32_t delayNum;
    const AudApaDelayEntry *delayTable; /* AUD_APA_STATUS_DELAY_NUM entries, or null */
    int32_t karstCnt;
    uint32_t filterLen; /* values in each filter-energy list (half of them for the high band) */
    int32_t updateFlag;
    float mdfUpdateThrd;
    float sinLowThrd;
    uint32_t convergedFlag;
    uint32_t sinVad;
    uint32_t rinVad;
    float fStoE[AUD_APA_STATUS_ECHO_NUM];
    float fFtoE[AUD_APA_STATUS_ECHO_NUM];
    int32_t chnDelay[AUD_APA_STATUS_ECHO_NUM];
    float smoothDb[AUD_APA_STATUS_ECHO_NUM];
    AudApaBandStatus lf;
    AudApaBandStatus hf;
    uint8_t nsSwitch;
    uint8_t ansmSwitch;
    uint8_t nsDynGain;
    uint8_t enhanceNoise[4];
    int32_t fanProcess;
    uint32_t ansErrCnt;
    int32_t minGain;
    int32_t motor[4]; /* pan, tilt, zoom, focus */
    uint32_t groupChnNum[4];
    uint32_t groupNum;
    uint8_t resSwitch;
    uint8_t aiResSwitch;
    int32_t aiResCnt;
    uint8_t aiDenoise;
    float aiDenoiseMask;
    int32_t aiDenoiseCnt;
    uint8_t aiDereverb;
    float rt60Result;
    float aiDereverbMask;
    int32_t aiDereverbCnt;
    int32_t switchChan[2];
    uint8_t hpSwitch;
    uint8_t eqSwitch;
    uint8_t deEsserSwitch;
    float deEsserWeight;
    float sharpness;
    AudApaEqStatus chnEq[2];
    AudApaEqStatus postEq;
    uint8_t nlpSwitch;
    uint8_t cngSwitch;
    uint8_t kalmanSwitch;
    uint8_t lpSwitch;
} AudApaStatusView;

/* Reads a status answer into view (everything zero, every address null, first). */
void AudApaStatusFromRecord(const AudApaStatusRecord *answer, AudApaStatusView *view);

/* Where the status command gets its view: by default command 25 of the instance into a zeroed
 * answer, read with AudApaStatusFromRecord. 0 on success. Null restores the default. */
typedef int32_t (*AudApaStatusSourceFunc)(uint32_t handle, AudApaStatusView *view);
void AudApaDbgSetStatusSource(AudApaStatusSourceFunc source);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_APA_DBG_H */
