/*
 * Records of the external bit-rate controller of screen content: the creation and update
 * record, the feedback about an encoded frame and the per-frame result. All words are 32-bit,
 * no pointers.
 */
#ifndef H264SE_EXTERNAL_RC_H
#define H264SE_EXTERNAL_RC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Codec types of the controller. */
#define EXT_RC_CODEC_H264 2u
#define EXT_RC_CODEC_H265 4u

typedef struct tagRcInitParam {
    uint32_t codecType;        /* 2 H.264, 4 H.265 */
    uint32_t profile;          /* profile_idc: key of the start-QP tables */
    uint32_t imgWidth;         /* at most 3840 */
    uint32_t imgHeight;        /* at most 2160 */
    uint32_t minIqp;
    uint32_t maxIqp;           /* at most 51 */
    uint32_t minPqp;
    uint32_t maxPqp;           /* at most 51 */
    uint32_t bitRate;          /* bit/s */
    uint32_t frameRate;        /* not 0 */
    uint32_t errFrameBytes;    /* error-frame limit, bytes; 0 none */
    uint32_t superFrameBytes;  /* super-frame limit, bytes; 0 none */
    uint32_t enableSVCRc;      /* 1: three temporal layers */
    uint32_t enablePageDetect; /* 1: page-change detection */
    uint32_t reserved14;
    uint32_t keepSkipFrame;    /* 0: a frame the skip table rejects is discarded */
    uint32_t reserved[5];
} tagRcInitParam;

typedef struct tagDoruInParam {
    uint32_t qp;
    uint32_t bits;
    int32_t isSkip;
    uint32_t checkBytes;
    uint32_t refType; /* 0 intra, 2 base layer, 3 middle layer, 5 top layer, 6 P without layers */
} tagDoruInParam;

typedef struct tagRcOutParam {
    uint32_t isDiscardImg;
    uint32_t frameType; /* 1 P, 2 I, 3 skip, 4 discarded */
    uint32_t minQP;
    uint32_t maxQP;
    uint32_t startQP;
    uint32_t targetBits;
    uint32_t motionType;
} tagRcOutParam;

/* The flat interface of the controller; a handle is the controller itself. Results 0 success,
 * 1 failure. */
typedef void *ExtRcHandle;
struct RcFrameInfo;
ExtRcHandle ExternalRcGetHandle(void);
int ExternalRcFreeHandle(ExtRcHandle rcHandle);
int ExternalRcInit(ExtRcHandle rcHandle, const tagRcInitParam *rcInit);
int ExternalRcSetIFrame(ExtRcHandle rcHandle);
int ExternalRcSetSkipFrame(ExtRcHandle rcHandle);
int ExternalRcSetPageDetect(ExtRcHandle rcHandle, uint32_t value);
int ExternalRcSetBitRate(ExtRcHandle rcHandle, uint32_t bitRate);
int ExternalRcSetFPS(ExtRcHandle rcHandle, uint32_t fps);
int ExternalRcSetIQPMin(ExtRcHandle rcHandle, uint32_t qp);
int ExternalRcSetIQPMax(ExtRcHandle rcHandle, uint32_t qp);
int ExternalRcSetPQPMin(ExtRcHandle rcHandle, uint32_t qp);
int ExternalRcSetPQPMax(ExtRcHandle rcHandle, uint32_t qp);
int ExternalRcSetLayerRc(ExtRcHandle rcHandle, uint32_t value);
int ExternalRcSetQltyEnhance(ExtRcHandle rcHandle, uint32_t value);
int ExternalRcUpdateParam(ExtRcHandle rcHandle, const tagDoruInParam *rcIn);
int ExternalRcGetResult(ExtRcHandle rcHandle, const struct RcFrameInfo *rcFrameInfo, tagRcOutParam *rcOut);

#ifdef __cplusplus
static_assert(sizeof(tagRcInitParam) == 21 * 4, "21 words");
static_assert(offsetof(tagRcInitParam, keepSkipFrame) == 15 * 4, "word 15");
static_assert(sizeof(tagDoruInParam) == 5 * 4, "5 words");
static_assert(sizeof(tagRcOutParam) == 7 * 4, "7 words");
}
#endif

#endif
