/*
 * The audio decoder manager: one create / process / control / delete interface over the codec
 * libraries, keyed by the protocol number, with the memory of each decoder channel taken through
 * the caller's allocator or placed in the caller's memory, packets split into codec frames,
 * multi-channel output reordered and the common packet-loss concealment. Results are small
 * decimal codes (ACM_DEC_ERR_*). Records keep their field order; pointers are native, so sizes
 * are taken with sizeof.
 */
#ifndef ACM_DECODER_H
#define ACM_DECODER_H

#include <stdarg.h>
#include <stdint.h>

#include "acm_codec_ops.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Protocol numbers. */
enum {
    AUD_E_PROTOCOL_G711U = 0, AUD_E_PROTOCOL_G711A = 1, AUD_E_PROTOCOL_G722_48K = 2, AUD_E_PROTOCOL_G722_56K = 3,
    AUD_E_PROTOCOL_G722_64K = 4, AUD_E_PROTOCOL_G7231 = 5, AUD_E_PROTOCOL_G728 = 6, AUD_E_PROTOCOL_G729 = 7,
    AUD_E_PROTOCOL_G729A = 8, AUD_E_PROTOCOL_AAC_LD = 9, AUD_E_PROTOCOL_AAC_LC = 10, AUD_E_PROTOCOL_QVA_LD = 11,
    AUD_E_PROTOCOL_ARM = 12, AUD_E_PROTOCOL_G7221_C = 13, AUD_E_PROTOCOL_G7221_B24 = 14,
    AUD_E_PROTOCOL_G7221_B32 = 15, AUD_E_PROTOCOL_G719 = 16, AUD_E_PROTOCOL_OPUS = 17, AUD_E_PROTOCOL_PCM = 18,
    AUD_E_PROTOCOL_BUTT = 19
};

/* Codec rows. */
enum {
    ACM_ROW_G711U = 0, ACM_ROW_G711A = 1, ACM_ROW_G722 = 2, ACM_ROW_AACLD = 3, ACM_ROW_G7221C = 4, ACM_ROW_G729A = 5,
    ACM_ROW_OPUS = 6, ACM_ROW_PCM = 7, ACM_ROW_G719 = 8, ACM_ROW_NUM = 9, ACM_ROW_NONE = 0xFF
};

/* Result codes of the decoder manager. */
#define ACM_DEC_OK 0
#define ACM_DEC_ERR_CODEC 1
#define ACM_DEC_ERR_HANDLE 2
#define ACM_DEC_ERR_NULL 4
#define ACM_DEC_ERR_PACKTIME 6
#define ACM_DEC_ERR_OUT 7
#define ACM_DEC_ERR_COUNTER 8
#define ACM_DEC_ERR_CHANNELS 13
#define ACM_DEC_ERR_AACLD_FRAME 14
#define ACM_DEC_ERR_PROTOCOL 16
#define ACM_DEC_ERR_RATE 17
#define ACM_DEC_ERR_CREATE 19
#define ACM_DEC_ERR_STATUS_SIZE 20
#define ACM_DEC_ERR_AACLD_32K_PLC 22
#define ACM_DEC_ERR_CMD 23
#define ACM_DEC_ERR_CHANLEN 24
#define ACM_DEC_ERR_NO_CALLBACK 25
#define ACM_DEC_ERR_TRACE_LEVEL 26
#define ACM_DEC_ERR_MISSING 28
#define ACM_DEC_ERR_ALLOC 29
#define ACM_DEC_ERR_MEM_SIZE 30
#define ACM_DEC_ERR_MEM_ADDR 31
#define ACM_DEC_ERR_PLC_CREATE 36
#define ACM_DEC_ERR_PLC_MEM 37
#define ACM_DEC_ERR_PLC_MDCT_MEM 38
#define ACM_DEC_ERR_PLC_DELETE 39

#define ACM_MEM_AUTO 0u
#define ACM_MEM_MANUAL 1u

#define ACM_DEC_HEAD_SIZE 512u

typedef AcmCodecAllocFunc AcmMallocFunc;
typedef AcmCodecFreeFunc AcmFreeFunc;

typedef struct AcmDecInfo {
    uint32_t enProtocol;
    uint32_t enSampleRate;   /* sample-rate index */
    uint32_t enTrack;        /* channels 1..6 */
    uint32_t enBitrate;      /* kbit/s */
    uint32_t bEnablePlc;
    float fPackTimeLen;      /* ms */
    uint32_t ulObjectType;
    uint32_t ulSubFrameNum;
    uint32_t enWinType;
    uint32_t enPktMode;
    uint32_t enLatmBandMode;
    uint32_t ulByteOrder;    /* G.722.1C: 0 = big-endian words, swapped */
    uint32_t aulRsv[12];
} AcmDecInfo;

typedef struct AcmDecPara {
    uint32_t ulFrameLen;
    uint32_t enAllocMemMode;
    AcmMallocFunc pfMalloc;
    AcmFreeFunc pfFree;
    uint32_t ulRsv0;
    void *pObjMemAddr;
    int32_t lObjMemSize;
    uint32_t aulRsv1[6];
    void *pMemBase[3];
    int32_t lPlcBaseMemSize;
    void *pIMDCTMemBase[3];
    int32_t lPlcMdctMemSize;
    AcmDecInfo stDecInfo;
} AcmDecPara;

typedef struct AcmDecMemInfo {
    const AcmCodecOps *pOps;
    void *pObjAddr;
    int32_t lObjMemSize;
    uint32_t ulRsv3;
    int32_t lPersistMemSize;
    uint32_t ulRsv5;
    int32_t lSize6;
    uint32_t ulRsv7;
    int32_t lSize8;
    void *pPlcBase[3];
    int32_t lPlcBaseMemSize;
    void *pPlcMdct[3];
    int32_t lPlcMdctMemSize;
} AcmDecMemInfo;

typedef struct ACM_S_DEC_STATUS {
    uint32_t ulFrameLen;
    uint32_t enAllocMemMode;
    AcmMallocFunc pfMalloc;
    AcmFreeFunc pfFree;
    AcmDecMemInfo stMemInfo;
    AcmDecInfo stDecInfo;
    uint32_t aulRsv[8];
} ACM_S_DEC_STATUS;

/* The lost-frame information: the flag, and the concealment instance of the raw PCM row. */
typedef struct AcmDecLostInfo {
    uint32_t ulLost;
    uint32_t ulPlcIndex;
} AcmDecLostInfo;

typedef void (*AcmDecDebugFunc)(const char *module, const char *file, uint32_t line, const char *format, va_list args);

int32_t AcmDec_RegDebugFunc(AcmDecDebugFunc callback);
int32_t AcmDec_SetTrace(uint32_t level, uint32_t on);
const char *AcmDec_GetVersion(void);
int32_t AcmDec_GetDecNum(uint32_t row, uint32_t *count);
void *AcmDec_Create(const AcmDecPara *para, int32_t *err);
/* One packet, or one lost packet (lost->ulLost set; pass the byte count of the packet it stands
 * for, which sets the frames to conceal). The Opus row writes straight into out, which must hold
 * 120 ms of the stream's channels; the other rows decode into the object's work buffer and
 * write at most its content. */
int32_t AcmDec_Process(void *handle, const uint8_t *in, uint32_t inBytes, int16_t *out, uint32_t *outSamples,
                       const AcmDecLostInfo *lost);
int32_t AcmDec_Control(void *handle, uint32_t cmd, uint32_t ignored, void *status, uint32_t statusSize);
int32_t AcmDec_Delete(void *handle);
uint32_t AcmGetCycles(void);
/* The codec row of a protocol, ACM_ROW_NONE when it has none. */
uint32_t AcmProtocolRow(uint32_t protocol);

#ifdef __cplusplus
}
#endif

#endif /* ACM_DECODER_H */
