/*
 * The glue through which the audio input task uses an adaptive jitter buffer: register the
 * allocation, free and print functions once, create a two-channel buffer for a rate code with an
 * output callback that turns a packet back into PCM, add RTP packets, take 10 ms blocks.
 * Results are the 0xEE00000n family; 0xEE000006 asks the caller to build the buffer again.
 */
#ifndef ACM_AJB_H
#define ACM_AJB_H

#include <stdint.h>

#include "acm_codec_ops.h"
#include "jbx_jb_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ACM_AJB_SUCCESS 0xEE000000u
#define ACM_AJB_ERR_NULL_OBJ 0xEE000001u
#define ACM_AJB_ERR_NULL_PTR 0xEE000002u
#define ACM_AJB_ERR_FAILED 0xEE000003u
#define ACM_AJB_ERR_MEMORY 0xEE000004u
#define ACM_AJB_REINIT 0xEE000006u

#define ACM_AJB_USER_ID 119u
#define ACM_AJB_RATE_CODES 8u

#define ACM_AJB_TRACE_ERR 0u
#define ACM_AJB_TRACE_WARN 1u
#define ACM_AJB_TRACE_INFO 2u

typedef void (*AcmAjbPrintFunc)(const char *format, ...);

struct AcmAjb;
/* One packet back to PCM: the RTP packet (null when lost), its length, the planar output and
 * its per-channel sample count, the lost flag. 0 when samples were written. */
typedef int32_t (*AcmAjbOutputFunc)(struct AcmAjb *object, const uint8_t *packet, uint32_t length, int16_t *out,
                                    uint32_t *outSamples, uint32_t lost);

typedef struct AcmAjb {
    uint32_t enRate; /* sample-rate code, 0 8000 .. 5 48000 Hz */
    void *pMemory;
    JbxJb *pHandle;
    AcmAjbOutputFunc pfOutput;
    uint32_t ulDecodeCnt;
} AcmAjb;

uint32_t AcmAjb_RegCallback(AcmCodecAllocFunc alloc, AcmCodecFreeFunc release, AcmAjbPrintFunc print);
AcmAjb *AcmAjb_Create(uint32_t rate, AcmAjbOutputFunc output);
uint32_t AcmAjb_Delete(AcmAjb *object);
uint32_t AcmAjb_AddPacket(AcmAjb *object, const uint8_t *packet, uint32_t length);
uint32_t AcmAjb_GetData(AcmAjb *object, int16_t **pcm, uint32_t *samples);
uint32_t AcmAjb_GetPackNum(AcmAjb *object, uint32_t *count);
/* For an input captured on this machine: plays from the second packet and hands out frameSamples
 * per AcmAjb_GetData, holding what the capture's recent worst burst gap needs and one frame: it
 * grows at once on a stall and sheds slowly, through short cross-fades (JBX_JB_SetLocalSource). */
uint32_t AcmAjb_SetLocalSource(AcmAjb *object, uint32_t frameSamples);
/* Whether such an input's reads are paced by its own frames: it then plays from the first packet
 * and holds no frame beyond what its bursts and stalls need (JBX_JB_SetLocalPaced). */
uint32_t AcmAjb_SetLocalPaced(AcmAjb *object, uint32_t paced);
uint32_t AcmAjb_GetStatus(AcmAjb *object, JbxRunParams *status);
uint32_t AcmAjb_GetDecodeCnt(AcmAjb *object, uint32_t *count);
uint32_t AcmAjb_SetTrace(uint32_t level, uint32_t on);

#ifdef __cplusplus
}
#endif

#endif /* ACM_AJB_H */
