/* The H.264 decoder library's interface: progressive I and P slices, 8-bit 4:2:0, one slice
 * group, Baseline, Main and High profiles. One decoder context per stream, one NAL unit per
 * call, at most one picture out per call. Every allocation goes through the caller's
 * allocation callbacks and every message through its log callback; the library has no threads,
 * timers or global state of its own.
 *
 * Result codes: 0 success, 0xF020CNNN failures (class 1 handle and memory, 2 arguments,
 * 4 stream content), 0xE0204000 a slice decoded with concealment. */
#ifndef IQV264D_H
#define IQV264D_H

#include <stdint.h>

#include "libJbx_Video_H264D_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define IQV264D_OK 0x00000000u
#define IQV264D_ERR_HANDLE_NULL 0xF0201000u
#define IQV264D_ERR_HANDLE_MAGIC 0xF0201001u
#define IQV264D_ERR_MEMORY 0xF0201002u
#define IQV264D_ERR_NULL_POINTER 0xF0202000u
#define IQV264D_ERR_MALLOC_NULL 0xF0202001u
#define IQV264D_ERR_FREE_NULL 0xF0202002u
#define IQV264D_ERR_LOG_NULL 0xF0202003u
#define IQV264D_ERR_INTERVAL 0xF0202004u
#define IQV264D_ERR_STREAM_NULL 0xF0202005u
#define IQV264D_ERR_STREAM_SIZE 0xF0202006u
#define IQV264D_ERR_FREEZE 0xF0202007u
#define IQV264D_ERR_PROFILE 0xF0204001u
#define IQV264D_ERR_LEVEL 0xF0204002u
#define IQV264D_ERR_PIC_SIZE 0xF0204003u
#define IQV264D_ERR_REF_FRAMES 0xF0204005u
#define IQV264D_ERR_FIELD 0xF0204006u
#define IQV264D_ERR_WEIGHTED 0xF0204007u
#define IQV264D_ERR_SPS 0xF0204008u
#define IQV264D_ERR_PPS 0xF0204009u
#define IQV264D_ERR_NAL 0xF020400Au
#define IQV264D_ERR_SYNTAX 0xF020400Bu
#define IQV264D_ERR_NO_SPS 0xF020400Cu
#define IQV264D_ERR_NO_PPS 0xF020400Du
#define IQV264D_ERR_SLICE_NAL 0xF020400Eu
#define IQV264D_CONCEALED 0xE0204000u

/* Allocation, release and printf-style log sinks; the first argument is pUserData. Log level
 * 0 error, 1 warning, 2 information. */
typedef void *(*IQV264D_MALLOC_FXN)(void *pUserData, int32_t iSize);
typedef void (*IQV264D_FREE_FXN)(void *pUserData, void *pMem);
typedef void (*IQV264D_LOG_FXN)(void *pUserData, int32_t iLevel, const char *pFormat, ...);

/* The original interface is 32-bit; the byte offsets in the comments are its layout. Here the
 * pointers are native, the other fields keep their order and widths. */
typedef struct IQV264D_INIT_PARAM {
    void *pUserData;                /* 0 */
    int32_t iRsolutionInterval;     /* 4: at least 15, otherwise unused */
    int32_t ifFreeze;               /* 8: 0 conceal and go on, 1 stop at the first error */
    IQV264D_MALLOC_FXN mallocFxn;   /* 12 */
    IQV264D_FREE_FXN freeFxn;       /* 16 */
    IQV264D_LOG_FXN logFxn;         /* 20 */
} IQV264D_INIT_PARAM;

typedef struct IQV264D_INARGS {
    uint8_t *pStream;               /* 0 */
    int32_t iStreamSize;            /* 4: at least 6 */
    int32_t iNalMode;               /* 8: 1 one NAL unit with its start code, else search */
} IQV264D_INARGS;

typedef int32_t IQV264D_FRAME_TYPE; /* 3 IDR or parameter set, else 0 */

typedef struct IQV264D_OUTARGS {
    int32_t iBytesUsed;             /* 0 */
    int32_t iNalType;               /* 4 */
    void *pUserData;                /* 8 */
    int32_t iProfile;               /* 12 */
    int32_t iLevel;                 /* 16 */
    int32_t iRefFrames;             /* 20 */
    int32_t iWidth;                 /* 24 */
    int32_t iHeight;                /* 28 */
    int32_t iStride;                /* 32 */
    int32_t iHasPicture;            /* 36 */
    uint8_t *pY;                    /* 40 */
    uint8_t *pU;                    /* 44 */
    uint8_t *pV;                    /* 48 */
    uint8_t *pBuffer;               /* 52 */
    int32_t iPoc;                   /* 56 */
    IQV264D_FRAME_TYPE eFrameType;  /* 60 */
    int32_t iWidthInMbs;            /* 64 */
    int32_t iHeightInMbs;           /* 68 */
    uint8_t *pMbInfo;               /* 72: 6 bytes per macroblock, raster order */
    int32_t iReserved;              /* 76 */
} IQV264D_OUTARGS;

/* What the context-free parsers read from an SPS and a PPS. */
typedef struct IQV264D_STREAM_INFO {
    int32_t iProfile;
    int32_t iLevel;
    int32_t iWidth;                 /* display size */
    int32_t iHeight;
    int32_t iRefFrames;
    int32_t iEntropyCodingModeFlag;
    int32_t iTransform8x8ModeFlag;
    int32_t iScalingMatrixFlag;     /* SPS or PPS matrices present */
    int32_t iWidthInMbs;
    int32_t iHeightInMapUnits;
    int32_t iLog2MaxFrameNumMinus4;
} IQV264D_STREAM_INFO;

/* One entry of the macroblock summary (pMbInfo). */
typedef struct IQV264D_MB_INFO {
    int8_t mbType;                  /* 0..2 intra, 5..10 inter */
    uint8_t reserved;
    uint8_t data[4];                /* I_16x16: pred mode, chroma mode; P 16x16/skip: mv x, y */
} IQV264D_MB_INFO;

#ifdef __cplusplus
static_assert(sizeof(IQV264D_STREAM_INFO) == 44, "stream info is eleven int32");
static_assert(sizeof(IQV264D_MB_INFO) == 6, "macroblock summary entry is 6 bytes");
#else
_Static_assert(sizeof(IQV264D_STREAM_INFO) == 44, "stream info is eleven int32");
_Static_assert(sizeof(IQV264D_MB_INFO) == 6, "macroblock summary entry is 6 bytes");
#endif

JBX_VIDEO_H264D_API uint32_t IQV264D_Create(void **phDecoder, const IQV264D_INIT_PARAM *pstInitParam);
JBX_VIDEO_H264D_API uint32_t IQV264D_Decode(void *hDecoder, IQV264D_INARGS *pstInArgs,
                                            IQV264D_OUTARGS *pstOutArgs);
JBX_VIDEO_H264D_API uint32_t IQV264D_Delete(void *hDecoder);
JBX_VIDEO_H264D_API uint32_t IQV264D_DecodeSpsPps(const uint8_t *pSps, int32_t iSpsLen,
                                                  const uint8_t *pPps, int32_t iPpsLen,
                                                  IQV264D_STREAM_INFO *pstInfo,
                                                  IQV264D_LOG_FXN logFxn);
JBX_VIDEO_H264D_API uint32_t IQV264D_DecodeSliceHeader(const uint8_t *pNal, int32_t iNalLen,
                                                       int32_t iLog2MaxFrameNumMinus4,
                                                       int32_t *piOut, IQV264D_LOG_FXN logFxn);

#ifdef __cplusplus
}
#endif

#endif
