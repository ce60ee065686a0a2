/*
 * The audio encoder manager: the sending twin of the decoder manager, one create / process /
 * control / delete interface over the codec libraries keyed by the protocol numbers of
 * acm_decoder.h, plus a raw PCM row that interleaves channels. Results are small decimal codes
 * (ACM_ENC_ERR_*).
 */
#ifndef ACM_ENCODER_H
#define ACM_ENCODER_H

#include <stdint.h>

#include "acm_decoder.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares a C interface that turns 16-bit samples into encoded bytes. AcmEnc_Create takes an
   AcmEncPara, whose embedded AcmEncInfo describes the stream, and yields the opaque handle that
   the process, control and delete calls then take. Because the return value of create is the
   handle, its result code comes out through err, while the other calls on a handle return theirs
   directly. The codes have gaps, such as 10 to 12, so a number inside the range need not have a
   name. */
#define ACM_ENC_OK 0
#define ACM_ENC_ERR_CODEC 1
#define ACM_ENC_ERR_HANDLE 2
#define ACM_ENC_ERR_MISSING 3
#define ACM_ENC_ERR_CODEC_HANDLE 4
#define ACM_ENC_ERR_NULL 5
#define ACM_ENC_ERR_INPUT 6
#define ACM_ENC_ERR_SAMPLES 7
#define ACM_ENC_ERR_OUT 8
#define ACM_ENC_ERR_COUNTER 9
#define ACM_ENC_ERR_CHANNELS 13
#define ACM_ENC_ERR_AACLD_EMPTY 15
#define ACM_ENC_ERR_PROTOCOL 16
#define ACM_ENC_ERR_CREATE 17
#define ACM_ENC_ERR_STATUS_SIZE 18
#define ACM_ENC_ERR_RATE 19
#define ACM_ENC_ERR_NO_CALLBACK 21
#define ACM_ENC_ERR_TRACE_LEVEL 22
#define ACM_ENC_ERR_TRACE_VALUE 23
#define ACM_ENC_ERR_CHANLEN 24
#define ACM_ENC_ERR_ALLOC 25
#define ACM_ENC_ERR_MEM_ADDR 26
#define ACM_ENC_ERR_MEM_SIZE 27
#define ACM_ENC_ERR_CMD 28
#define ACM_ENC_ERR_SET_PARAMS 29

#define ACM_ENC_OBJ_SIZE 512u

/* Control commands and the sub-commands of command 2 (Opus only). */
#define ACM_ENC_CMD_GET_STATUS 0u
#define ACM_ENC_CMD_SET_ENCSTATUS 2u
#define ACM_ENC_SUB_BITRATE 0u
#define ACM_ENC_SUB_FRAMELEN 1u

typedef struct AcmEncInfo {
    uint32_t enProtocol;
    uint32_t enSampleRate;
    uint32_t enTrack;
    uint32_t enBitrate;  /* kbit/s */
    uint32_t ulRsv;
    uint32_t ulObjectType;
    uint32_t ulSubFrameNum;
    uint32_t enWinType;
    uint32_t enPktMode;
    uint32_t enLatmBandMode;
    uint32_t enAacldBitrateMode;
    uint32_t ulByteOrder;
    uint32_t aulRsv[10];
} AcmEncInfo;

typedef struct AcmEncPara {
    uint32_t ulFrameLen;
    uint32_t enAllocMemMode;
    AcmMallocFunc pfMalloc;
    AcmFreeFunc pfFree;
    uint32_t ulRsv0;
    void *pObjMemAddr;
    int32_t lObjMemSize;
    uint32_t aulRsv1[4];
    AcmEncInfo stEncInfo;
} AcmEncPara;

/* Opens with the same three fields as AcmEncPara and ends with the same AcmEncInfo, but the middle
   differs: there is no pfFree, and pSelf and ulCalls are extra. The two layouts are not
   interchangeable, so neither may be cast to the other. */
typedef struct ACM_S_ENC_STATUS {
    uint32_t ulFrameLen;
    uint32_t enAllocMemMode;
    AcmMallocFunc pfMalloc;
    uint32_t ulAsGiven;
    uint32_t ulRsv;
    void *pSelf;
    uint32_t ulObjSize;
    uint32_t aulRsv[4];
    AcmEncInfo stEncInfo;
    uint32_t ulCalls;
} ACM_S_ENC_STATUS;

typedef void (*AcmEncDebugFunc)(const char *format, ...);

int32_t AcmEnc_RegDebugFunc(AcmEncDebugFunc callback);
int32_t AcmEnc_SetTrace(uint32_t level, uint32_t on);
const char *AcmEnc_GetVersion(void);
int32_t AcmEnc_GetEncNum(uint32_t row, uint32_t *count);
void *AcmEnc_Create(const AcmEncPara *para, int32_t *err);
/* Input is counted in samples and output in bytes: 480 samples at in are 960 bytes of memory. */
int32_t AcmEnc_Process(void *handle, const int16_t *in, uint32_t inSamples, uint8_t *out, uint32_t *outBytes,
                       uint32_t ignored);
/* The status pointer is untyped, so statusSize is what states the extent of the buffer behind it. */
int32_t AcmEnc_Control(void *handle, uint32_t cmd, uint32_t subCmd, void *status, uint32_t statusSize);
int32_t AcmEnc_Delete(void *handle);

#ifdef __cplusplus
}
#endif

#endif /* ACM_ENCODER_H */
