/*
 * The engine's packet-loss concealment library for decoded 16-bit PCM: one instance per decoder
 * channel, fed every frame, good (mode 1) or lost (mode 0), returning the PCM to play. Type 0 is
 * the common time-domain concealment (8, 16, 32, 48 kHz, frames up to 30 ms; output delayed by
 * one frame); type 2 conceals AAC-LD frames from the codec's unwindowed inverse-transform output
 * (48 kHz, N = 480 or 512, 2N values in, N out, delayed by 2N). The other types are refused.
 * Working memory comes from the caller (manual) or the library (auto), in exactly the sizes
 * APLC_GetWorkingMemSize reports.
 */
#ifndef APLC_API_H
#define APLC_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define APLC_OK 0
#define APLC_ERR_NULL ((int32_t)0xC00A0000u)       /* null pointer or missing argument */
#define APLC_ERR_RATE ((int32_t)0xC00A0001u)       /* sample rate */
#define APLC_ERR_FRAME ((int32_t)0xC00A0002u)      /* frame length or input length */
#define APLC_ERR_SUBFRAMES ((int32_t)0xC00A0003u)  /* channels per call not 1 */
#define APLC_ERR_TYPE ((int32_t)0xC00A0004u)       /* concealment type, or control 1 on a type other than 2 */
#define APLC_ERR_MEMSIZE ((int32_t)0xC00A0005u)    /* caller memory of another size */
#define APLC_ERR_HEAP ((int32_t)0xC00A0006u)       /* out of heap */
#define APLC_ERR_CMD ((int32_t)0xC00A0007u)        /* control command */
#define APLC_ERR_ALLOCMODE ((int32_t)0xC00A0008u)  /* allocation mode */
#define APLC_ERR_MAGIC ((int32_t)0xC00A0009u)      /* not an instance */
#define APLC_ERR_CODECINFO ((int32_t)0xC00A000Au)  /* codec parameter record */
#define APLC_ERR_MODE ((int32_t)0xC00A000Cu)       /* apply mode */
#define APLC_ERR_NO_INSTANCE (-3)                  /* a type routine called without an instance */

/* Concealment types. */
#define APLC_TYPE_COMMON 0u
#define APLC_TYPE_SPLITBAND 1u
#define APLC_TYPE_AACLD 2u
#define APLC_TYPE_T960 3u
#define APLC_TYPE_T20MS 4u
#define APLC_TYPE_T512 5u

/* Allocation modes. */
#define APLC_MEM_MANUAL 0u /* the caller's memory */
#define APLC_MEM_AUTO 1u   /* the library's */

/* Apply modes. */
#define APLC_FRAME_LOST 0
#define APLC_FRAME_GOOD 1

/* Control commands. */
#define APLC_CTRL_GET_INFO 0
#define APLC_CTRL_SET_FRAMELEN 1

typedef int32_t (*APLC_CodecOpA)(const int16_t *historyEnd, const int16_t *concealed, uint32_t length, void *codecState);
typedef int32_t (*APLC_CodecOpB)(const int16_t *lower, const int16_t *upper, uint32_t length, int16_t *out,
                                 uint16_t *outLen, void *codecState);

typedef struct APLC_PARAMS {
    uint32_t size;                     /* sizeof(APLC_PARAMS) */
    uint32_t udwWorkingRate;           /* Hz */
    uint16_t uwFrameLen;               /* samples per call per channel */
    uint16_t uwSubFrames;              /* channels per call: 1 */
    uint32_t emCodecPT;                /* APLC_TYPE_* */
    uint32_t emAllocMemMode;           /* APLC_MEM_* */
    void *pMemBase;                    /* manual: working memory */
    uint16_t uwAllocalMemSizeByManual; /* manual: its size */
    void *pIMDCTMemBase;               /* manual, transform types: transform memory */
    int32_t sdwIMDCTMemBaseLen;        /* manual, transform types: its size */
    void *pvCodecState;                /* split-band type: the codec's state */
    APLC_CodecOpA pfnCodecOpA;
    APLC_CodecOpB pfnCodecOpB;
    void *pvCodecInfo;                 /* transform types 3 and 4: the codec's parameter record */
} APLC_PARAMS;

/* What control command 0 fills. */
typedef struct APLC_INFO {
    uint32_t type;
    uint32_t rate;
    uint16_t frameLen;
    uint16_t channels;
} APLC_INFO;

int32_t APLC_GetWorkingMemSize(uint32_t type, uint16_t frameLen, uint16_t subFrames, uint32_t rate, uint16_t *memSize,
                               uint32_t *imdctSize);
void *APLC_Create(const APLC_PARAMS *params, int32_t *err);
int32_t APLC_Apply(void *handle, int32_t mode, const int16_t *in, uint16_t inLen, int16_t *out, uint16_t *outLen);
int32_t APLC_Delete(void *handle);
int32_t APLC_Control(void *handle, int32_t cmd, void *arg);
/* "iVoxel", the release number and a line break; null if it cannot be formed. */
const char *APLC_GetVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* APLC_API_H */
