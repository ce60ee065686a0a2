/*
 * The software H.264 encoder library: one encoder instance per handle, driven by the encoder
 * plug-in through five calls. The plug-in opens the library by name and binds the calls by name.
 *
 * An instance emits each picture's NAL units through the output callback of its init record,
 * from inside IQV264E_Encode, in decoding order, each with a 4-byte start code. SPS and PPS come
 * before every IDR picture and carry neither flag; of the picture's other units the first is
 * flagged first and the last flagged last.
 *
 * The records holding pointers are shared by the plug-in and this library only and keep named
 * fields; the control, output and frame-control records keep their byte offsets.
 */
#ifndef IQV264E_H
#define IQV264E_H

#include <stddef.h>
#include <stdint.h>

#include "libplat_h264enc_sw_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The one command of IQV264E_Control: apply the control record. */
typedef enum IQVVIDEO_ALG_CMD { IQVVIDEO_ALG_CMD_SET_PARAMS = 0 } IQVVIDEO_ALG_CMD;

/* Rate-control kinds of the control record (offset 40). */
typedef enum IQV264E_RC_TYPE {
    IQV264E_RC_VBR = 0,
    IQV264E_RC_CBR = 1,
    IQV264E_RC_QUALITY = 2
} IQV264E_RC_TYPE;

/* One NAL unit handed to the output callback; data valid during the callback only. */
typedef struct IQV264E_NAL {
    uint8_t *data;     /* start code included */
    uint32_t size;     /* bytes */
    uint32_t type;     /* nal_unit_type */
    uint32_t priority; /* temporal layer id */
    uint32_t reserved[2];
    uint32_t first;    /* 1: first NAL unit of the picture */
    uint32_t last;     /* 1: last NAL unit of the picture */
} IQV264E_NAL;

typedef void *(*IQV264E_MallocFunc)(void *context, int size);
typedef void (*IQV264E_FreeFunc)(void *context, void *block);
typedef void (*IQV264E_LogFunc)(void *context, int level, const char *format, ...);
typedef void (*IQV264E_OutputFunc)(unsigned int channel, int reserved, IQV264E_NAL *nal);

/* What IQV264E_Create is given. */
typedef struct IQV264E_INIT_PARAM {
    uint32_t channel;
    uint32_t width;
    uint32_t height;
    uint32_t word12; /* 1 */
    uint32_t word16; /* 1 */
    uint32_t word20; /* 0 */
    IQV264E_MallocFunc mallocFunc;
    IQV264E_FreeFunc freeFunc;
    IQV264E_LogFunc logFunc;
    IQV264E_OutputFunc outputFunc;
    void *reserved40;
    void *staticBlock; /* 1,024 bytes the caller keeps for the library's lifetime */
    uint32_t word48;
    uint32_t word52;
    uint32_t svcMode; /* 2: temporal layers, 1: single layer */
} IQV264E_INIT_PARAM;

/* The control record (260 bytes). Words 144 to 259 belong to the plug-in's rate feedback; the
 * library reads the rate, size, mode and QP words. */
typedef struct IQV264E_CTRL_PARAM {
    uint32_t enable;          /* 0 */
    uint32_t width;           /* 4 */
    uint32_t height;          /* 8 */
    uint32_t stride;          /* 12 */
    uint32_t bitRate;         /* 16: kbit/s */
    uint32_t maxBitRate;      /* 20: kbit/s */
    float frameRate;          /* 24 */
    uint32_t qpWord;          /* 28 */
    uint32_t word32;          /* 32 */
    uint32_t profile;         /* 36: 66, 77 or 100 */
    uint32_t rcType;          /* 40: IQV264E_RC_TYPE */
    uint32_t cabac;           /* 44 */
    uint32_t transform8x8;    /* 48 */
    uint32_t word52;          /* 52 */
    uint32_t word56;          /* 56 */
    float word60;             /* 60: 2.0 */
    uint32_t word64;          /* 64 */
    uint32_t svcOn;           /* 68 */
    uint32_t word72;          /* 72 */
    uint32_t temporalLayers;  /* 76: 3 with SVC, else 1 */
    uint32_t word80;          /* 80 */
    uint32_t word84;          /* 84 */
    uint32_t screenContent;   /* 88: 1 for an auxiliary (content) stream */
    uint32_t word92;          /* 92 */
    uint32_t word96;          /* 96 */
    uint32_t word100;         /* 100 */
    uint32_t minQp;           /* 104 */
    uint32_t maxQp;           /* 108 */
    uint32_t word112;         /* 112: 20 */
    uint32_t word116;         /* 116 */
    uint32_t word120;         /* 120: 1 */
    uint32_t word124;         /* 124: 1 */
    uint32_t word128;         /* 128 */
    uint32_t word132;         /* 132 */
    uint32_t word136;         /* 136 */
    uint32_t statisticsOff;   /* 140: 0 runs the plug-in's rate statistics */
    uint32_t rateFeedback[29]; /* 144 to 259 */
} IQV264E_CTRL_PARAM;

/* The picture to encode (312 bytes in its original form). */
typedef struct IQV264E_INARGS {
    uint8_t *plane[3];     /* Y, U, V */
    uint32_t forceIdr;     /* 1: this picture is an IDR picture */
    uint32_t word16;
    uint32_t zeroed[40];   /* cleared for every picture */
    uint32_t word180;
    uint32_t planeStride[3]; /* bytes per row of the planes; 0: the control record's stride */
    uint32_t reserved[32];
} IQV264E_INARGS;

/* What an encode or frame-control call reports (80 bytes). */
typedef struct IQV264E_OUTARGS {
    uint32_t word0;
    uint32_t frameType; /* 4: 3 IDR, 2 other intra, 0 inter */
    uint32_t frameSize; /* 8: bytes of the picture's NAL units */
    uint32_t word12[12];
    uint32_t qp;        /* 60: the picture's quantiser */
    uint32_t word64[4];
} IQV264E_OUTARGS;

/* Frame-control state (24 bytes). */
typedef struct IQV264E_FC_INFO {
    uint16_t half0;
    uint16_t half2;
    uint32_t word4;
    uint32_t word8;
    uint32_t word12;
    uint32_t word16;
    uint32_t word20;
} IQV264E_FC_INFO;

/* 0 and a new instance in *handle; non-zero for a bad record or no memory. */
PLAT_H264ENC_SW_API int IQV264E_Create(void **handle, IQV264E_INIT_PARAM *init);
/* Applies the control record (read during the call): 0, or non-zero for a value the library
 * cannot take. The first call sets the instance up; later calls change rate, frame rate and QP
 * range in place and re-open the encoder for a new size, profile, mode or layer count. */
PLAT_H264ENC_SW_API int IQV264E_Control(void *handle, IQVVIDEO_ALG_CMD cmd, IQV264E_CTRL_PARAM *ctrl);
/* 1: the next picture is to be dropped to keep the rate's buffer from overflowing; 0: encode.
 * Fills the output record's frame size with 1 for a drop. */
PLAT_H264ENC_SW_API int IQV264E_FrameControl(void *handle, IQV264E_OUTARGS *out, IQV264E_FC_INFO *fc);
/* Encodes one picture: 0 after its NAL units went out through the output callback. */
PLAT_H264ENC_SW_API int IQV264E_Encode(void *handle, IQV264E_INARGS *in, IQV264E_OUTARGS *out);
/* 0; non-zero for a null handle. */
PLAT_H264ENC_SW_API int IQV264E_Delete(void *handle);

#ifdef __cplusplus
}

static_assert(sizeof(IQV264E_CTRL_PARAM) == 260, "control record size");
static_assert(offsetof(IQV264E_CTRL_PARAM, bitRate) == 16, "bit rate");
static_assert(offsetof(IQV264E_CTRL_PARAM, frameRate) == 24, "frame rate");
static_assert(offsetof(IQV264E_CTRL_PARAM, profile) == 36, "profile");
static_assert(offsetof(IQV264E_CTRL_PARAM, rcType) == 40, "rate-control kind");
static_assert(offsetof(IQV264E_CTRL_PARAM, temporalLayers) == 76, "layers");
static_assert(offsetof(IQV264E_CTRL_PARAM, screenContent) == 88, "content mode");
static_assert(offsetof(IQV264E_CTRL_PARAM, minQp) == 104, "min QP");
static_assert(offsetof(IQV264E_CTRL_PARAM, maxQp) == 108, "max QP");
static_assert(offsetof(IQV264E_CTRL_PARAM, statisticsOff) == 140, "statistics switch");
static_assert(offsetof(IQV264E_CTRL_PARAM, rateFeedback) == 144, "rate feedback words");
static_assert(sizeof(IQV264E_OUTARGS) == 80, "output record size");
static_assert(offsetof(IQV264E_OUTARGS, frameType) == 4, "frame type");
static_assert(offsetof(IQV264E_OUTARGS, frameSize) == 8, "frame size");
static_assert(offsetof(IQV264E_OUTARGS, qp) == 60, "QP");
static_assert(sizeof(IQV264E_FC_INFO) == 24, "frame-control record size");
#endif

#endif
