/*
 * The software H.265 decoder library: one decoder instance per handle, driven by the decoder
 * plug-in through three calls that it binds by name. Each IQV265D_DecodeAU call takes a buffer of
 * Annex B NAL units (start codes included, normally one unit) and gives out at most one decoded
 * picture, whose planes belong to the instance and stay valid until its next call.
 *
 * A picture is complete when the stream shows that it ended: the first slice of the next
 * picture, an access unit delimiter, an end of sequence or of bitstream, or a call with
 * uiEndOfStream set, which drains the pictures still held, one per call. Only 8-bit 4:2:0 streams
 * are decoded. A picture built from a missing or damaged reference is never put out: the call
 * that completes it answers IQV265D_ERR_DAMAGED (told apart from a picture held for reordering
 * once the stream has shown that it puts its pictures out as soon as they are complete).
 *
 * The records hold pointers and are shared by the plug-in and this library only: they keep named
 * fields in the order of their original 32-bit words, pointers at their native width.
 */
#ifndef IQV265D_H
#define IQV265D_H

#include <stddef.h>
#include <stdint.h>

#include "libplat_h265dec_sw_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes: 0 success; 0xF040 1NNN handle and memory, 2NNN arguments, 4NNN stream content.
 * The plug-in asks the sender for an I-frame on every code from IQV265D_ERR_STREAM on. */
#define IQV265D_OK 0u
#define IQV265D_ERR_HANDLE 0xF0401001u     /* null or foreign handle */
#define IQV265D_ERR_MEMORY 0xF0401002u     /* an allocation failed */
#define IQV265D_ERR_ARGUMENT 0xF0402001u   /* null record, null stream with a length, bad init values */
#define IQV265D_ERR_STREAM 0xF0404001u     /* the stream could not be decoded */
#define IQV265D_ERR_DAMAGED 0xF0404002u    /* decoded with concealment (a missing reference or set) */
#define IQV265D_ERR_TOO_LARGE 0xF0404003u  /* a picture larger than the instance's maximum */
#define IQV265D_ERR_FORMAT 0xF0404004u     /* not 8-bit 4:2:0 */

typedef void *(*IQV265D_MallocFunc)(void *context, int size);
typedef void (*IQV265D_FreeFunc)(void *context, void *block);
typedef void (*IQV265D_LogFunc)(void *context, int level, const char *format, ...);

/* What IQV265D_Create is given. The callbacks get the channel id, widened, as their context. */
typedef struct IQV265D_INIT_PARAM {
    uint32_t uiChannelId;
    uint32_t uiMaxWidth;           /* pictures larger than this are refused (IQV265D_ERR_TOO_LARGE) */
    uint32_t uiMaxHeight;
    uint32_t uiThreadCount;        /* 1: decoded on the caller's thread; more: worker threads */
    uint32_t uiOutputOnComplete;   /* 1: a picture comes out of the call that completes it */
    uint32_t uiChromaFormat;       /* 1: 4:2:0, the only one taken */
    uint32_t uiStartCodeUnits;     /* 1: the stream holds Annex B start-code units */
    uint32_t uiBitDepth;           /* 8, the only one taken */
    uint32_t uiDisableDeblocking;  /* 0 */
    uint32_t uiDisableSao;         /* 0 */
    uint32_t uiCheckSeiHash;       /* 1: a picture whose SEI checksum fails counts as damaged */
    uint32_t uiReserved;           /* 0 */
    IQV265D_MallocFunc pfnMalloc;  /* picture memory and the instance record; never null */
    IQV265D_FreeFunc pfnFree;      /* never null */
    IQV265D_LogFunc pfnLog;        /* may be null */
} IQV265D_INIT_PARAM;

/* One call's input. */
typedef struct IH265DEC_INARGS {
    const uint8_t *pStream; /* may be null with uiStreamLen 0 */
    uint32_t uiStreamLen;
    uint32_t uiTimeStampLow;  /* handed back with the picture */
    uint32_t uiTimeStampHigh;
    uint32_t uiNalMode;       /* 1: whole NAL units */
    uint32_t uiEndOfStream;   /* 1: no more data; the pictures still held come out */
} IH265DEC_INARGS;

/* Picture types of eFrameType: from the picture's NAL unit type, an IRAP picture is I and every
 * other picture P. */
#define IH265DEC_FRAME_I 0u
#define IH265DEC_FRAME_P 1u
#define IH265DEC_FRAME_B 2u
#define IH265DEC_FRAME_NONE 3u /* no picture came out of the call */

/* One call's output; the caller clears it. */
typedef struct IH265DEC_OUTARGS {
    uint32_t uiChannelId;         /* 0 */
    uint32_t uiBytesUsed;         /* 1: bytes of the input taken (all of it) */
    uint32_t uiHasPicture;        /* 2 */
    uint32_t uiPictureCount;      /* 3: pictures put out so far */
    uint32_t eFrameType;          /* 4 */
    uint32_t uiNalUnitType;       /* 5: of the picture's slices */
    uint32_t uiDecWidth;          /* 6: display size (conformance window applied) */
    uint32_t uiDecHeight;         /* 7 */
    uint32_t uiYStride;           /* 8 */
    uint32_t uiUVStride;          /* 9 */
    uint32_t uiBitDepth;          /* 10 */
    uint32_t uiChromaFormat;      /* 11: 1 for 4:2:0 */
    uint32_t uiTemporalId;        /* 12 */
    uint32_t uiFullRange;         /* 13 */
    uint32_t uiColourPrimaries;   /* 14 */
    uint32_t uiTransfer;          /* 15 */
    uint32_t uiMatrix;            /* 16 */
    uint32_t uiTimeStampLow;      /* 17: of the call that brought the picture's first slice */
    uint32_t uiTimeStampHigh;     /* 18 */
    uint32_t uiDamaged;           /* 19: 1 when the picture was concealed */
    uint32_t auiReserved[4];      /* 20..23 */
    uint8_t *pucOutYUV[3];        /* 24..26: Y, U, V */
} IH265DEC_OUTARGS;

/* Makes an instance; *handle is set only on success. */
PLAT_H265DEC_SW_API uint32_t IQV265D_Create(void **handle, const IQV265D_INIT_PARAM *init);
/* Decodes one buffer. The output's planes are the instance's until its next call. */
PLAT_H265DEC_SW_API uint32_t IQV265D_DecodeAU(void *handle, const IH265DEC_INARGS *in, IH265DEC_OUTARGS *out);
/* Ends an instance and frees everything it holds. */
PLAT_H265DEC_SW_API uint32_t IQV265D_Delete(void *handle);

#ifdef __cplusplus
}
#endif

#endif
