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

/* A parameter-record change sent by a debug command to AUDMAEC as a data message. */
#define AUD_MSG_APA_DBG_PARAM 3803u
#define AUD_MSG_APA_SET_ALL_PARAM 2036u /* "apply": re-applies the whole record */

/* Offsets at and above this name an operation of the voice-processing task instead of a field:
 * the frequency-shift switch (value: the switch; the change is announced), the start of the
 * frequency-shift check and its stop (text: the reason). */
#define AUD_APA_DBG_OP_BASE 0xFFFF0000u
#define AUD_APA_DBG_OP_SF_ENABLE (AUD_APA_DBG_OP_BASE + 1u)
#define AUD_APA_DBG_OP_SF_START (AUD_APA_DBG_OP_BASE + 2u)
#define AUD_APA_DBG_OP_SF_STOP (AUD_APA_DBG_OP_BASE + 3u)
#define AUD_APA_DBG_TEXT_LEN 128u

typedef struct AudApaDbgParamChange {
    uint32_t offset; /* byte offset of the field in AudApaParamRecord, or an AUD_APA_DBG_OP_* */
    uint32_t width;  /* 1 or 4 bytes (0 for an operation) */
    uint32_t value;
    char text[AUD_APA_DBG_TEXT_LEN]; /* an operation's text, NUL-terminated */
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

#ifdef __cplusplus
}
#endif

#endif /* AUDS_APA_DBG_H */
