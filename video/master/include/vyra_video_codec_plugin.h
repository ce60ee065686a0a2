/*
 * The boundary between the video service and its codec plug-ins: shared libraries opened at run
 * time from the codec list and bound symbol by symbol. Both sides compile against this header,
 * so every export and every callback has one signature.
 *
 * Contract of a plug-in:
 * - It exports the symbols below with C linkage. An encoder library gives VyraVideoCodecInit,
 *   VyraVideoCodecRegisterThreadPool, VyraVideoGetCodecAbility, the five encoder operations,
 *   VyraVideoGetDotTrace, VyraVideoSetDebugTrace and VyraVideoCodecSetCapReport; a decoder
 *   library the same first three, the six decoder operations and the last three. The service
 *   binds them in a fixed order and stops at the first one missing, so a library that leaves
 *   one out loses the ones after it.
 * - Every record is owned by the service. A plug-in keeps no pointer into one after the call
 *   returns, except the handle it writes back at create and an encoder's input image until it
 *   calls the input-release callback.
 * - Callbacks are called on the plug-in's own threads. The service may delete an encoder or a
 *   decoder only through the delete operation; once it returns, the plug-in calls no callback
 *   for it any more. A software decoder asks for I-frames (decNotify) from its decode thread
 *   and hands pictures over (decDataOutProcess) from its output thread.
 * - A decoded image handed over through decDataOutProcess is given back with
 *   VyraVideoRelaseDecBuffer only after that call has returned, never from inside it: the
 *   decoder holds its hand-over lock across the call.
 * - The service unloads its plug-ins only after it has deleted every encoder and decoder and
 *   shut its codec thread pool down; at process exit it leaves them mapped. A plug-in must not
 *   leave a thread running past the delete of its last instance that could call into the
 *   service after that.
 * - VyraVideoRelaseDecBuffer answers 0 when the image was taken back and non-zero when not.
 *   VyraVideoEncOneImage answers 0 when the image was taken, 8 when it was skipped without
 *   fault, VYRA_VIDEO_ENC_IMG_DROPPED or VYRA_VIDEO_ENC_IMG_DROPPED_1 when it was dropped (the
 *   service then releases the image itself) and anything else on error.
 *
 * The records keep the field order of the original 32-bit layout; pointers take their native
 * width, so offsets behind a pointer follow from the compiler (the records never leave the
 * process). The pointer-free records keep their exact sizes.
 */
#ifndef VYRA_VIDEO_CODEC_PLUGIN_H
#define VYRA_VIDEO_CODEC_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
class JbxvThreadPool;
extern "C" {
#else
typedef struct JbxvThreadPool JbxvThreadPool;
#endif

/* Codec slots of the loader; VYRA_VIDEO_CODEC_TYPE_BUTT ends the range. */
typedef enum VyraVideoCodecTypes {
    VYRA_VIDEO_CODEC_TYPE_H263 = 0,
    VYRA_VIDEO_CODEC_TYPE_H264_SW = 1,
    VYRA_VIDEO_CODEC_TYPE_H264_HW = 2,
    VYRA_VIDEO_CODEC_TYPE_H265_SW = 3,
    VYRA_VIDEO_CODEC_TYPE_H265_HW = 4,
    VYRA_VIDEO_CODEC_TYPE_H265 = 5,
    VYRA_VIDEO_CODEC_TYPE_MJPEG = 6,
    VYRA_VIDEO_CODEC_TYPE_YUV = 7,
    VYRA_VIDEO_CODEC_TYPE_BUTT = 8
} VyraVideoCodecTypes;

#define VYRA_VIDEO_CODEC_SLOT_NUM 8u
#define VYRA_VIDEO_CODEC_LIB_NAME_LEN 260u
#define VYRA_VIDEO_ENC_IMG_SKIPPED 8
#define VYRA_VIDEO_ENC_IMG_DROPPED 0x11000000
#define VYRA_VIDEO_ENC_IMG_DROPPED_1 0x11000001

/* ---- Records ------------------------------------------------------------------------------- */

/* What one codec slot can do (76 bytes, forwarded unread to the main control). */
typedef struct VyraVideoCodecAbility {
    uint8_t hwEncUsable; /* byte 0: hardware encoding usable */
    uint8_t supported;   /* byte 1 */
    uint8_t rsv0[2];
    uint32_t maxMbPerSec; /* 4 */
    uint32_t maxWidth;    /* 8 */
    uint32_t minWidth;    /* 12 */
    uint32_t maxHeight;   /* 16 */
    uint32_t minHeight;   /* 20 */
    uint32_t word24;
    uint8_t byte28;
    uint8_t rsv1[3];
    uint32_t word32;
    uint32_t word36;
    uint32_t word40;
    uint16_t half44;
    uint16_t half46;
    uint32_t word48;
    uint32_t maxQp; /* 52 */
    uint32_t minQp; /* 56 */
    uint32_t word60;
    uint32_t word64;
    uint8_t bytes68[4];
    uint8_t byte72;
    uint8_t rsv2[3];
} VyraVideoCodecAbility;

/* The parameter sets of the last complete IDR a decoder saw (20 bytes). */
typedef struct VyraVideoCodecIfrmInfo {
    uint32_t spsId;
    uint32_t ppsId;
    uint32_t gapsInFrmNumAllowed;
    uint32_t bitsInFrmNum;
    uint32_t bitsInPocLsb;
} VyraVideoCodecIfrmInfo;

/* The input image of VyraVideoEncOneImage: a frame header of the capture graph. */
typedef struct tagVyraVideoCodecImgInfo {
    uint32_t imageNo;
    uint32_t rsv0[6];
    void *videoFrame; /* the graph's frame buffer; never null */
    uint32_t rsv1[2];
    uint16_t width;
    uint16_t height;
    uint32_t rsv2[3];
    uint32_t imageType;
    uint32_t rsv3[9];
    uint32_t graphOutIdx;
    uint32_t rsv4;
    void *buffer; /* the buffer object attached to the frame */
    uint32_t colorDepth;
} tagVyraVideoCodecImgInfo;

/* One piece of encoder output handed to encDataOutProcess. */
typedef struct VyraVideoCodecEncStreamInfo {
    uint8_t *pStmBuffer; /* owned by the plug-in until the callback returns */
    uint32_t stmBuffSize;
    uint32_t rsv0[2];
    uint32_t imageNo;
    uint32_t eFrameType; /* 0 P-frame, 2 I-frame, 3 parameter sets */
    uint32_t temporalLayer;
    uint32_t uvcStatWord;
    uint32_t rsv1[8];
} VyraVideoCodecEncStreamInfo;

/*
 * A decoded picture's descriptor: a decoder makes one per picture it hands out, the service passes
 * it on to the render graph's decoder input, and the render graph's return comes back to the
 * decoder through VyraVideoRelaseDecBuffer. The render graph reads the graphic buffer and writes
 * the freeze strategy; the service writes the image number of the decoder input, the codec type
 * (which picks the library that takes the picture back), the frame rate and the input port.
 */
typedef struct tagOS_S_VIDEO_CODEC_IMG_INFO {
    uint32_t imgNo;      /* the decoder input's image number */
    uint32_t genId;      /* the decoder's generation: a picture of a decoder made again is not its */
    uint32_t channel;    /* routes the return */
    uint32_t switchWord; /* 2 from the service during the hand-over asks for a switch freeze */
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t inPort;     /* the virtual input port of a wireless auxiliary stream */
    uint32_t codecType;  /* word 8 */
    int32_t unused;      /* -1 */
    void *videoFrame;    /* the OsvGraphicBuffer that carries the picture */
    uint32_t freezeStrategy[2]; /* written by the render graph */
    uint64_t outputMs;   /* the decoder's output time */
    void *decHandle;
} tagOS_S_VIDEO_CODEC_IMG_INFO;

/*
 * The notice of one decoded picture, handed to decDataOutProcess: the picture's descriptor (null:
 * no picture, only the size and colour of the stream) and what the service's format check reads.
 */
typedef struct VyraVideoDecImgNotice {
    tagOS_S_VIDEO_CODEC_IMG_INFO *picture;
    uint32_t rsv0[2]; /* 0; the low 32 bits of the output time */
    uint32_t width;
    uint32_t height;
    uint32_t rsv1[5]; /* 0, 0, 2, 1, 0 */
    uint32_t profile;
    uint32_t colorDepth;   /* VyraVideoCodecColorDepth */
    uint32_t colorGamut;   /* VyraVideoCodecColorGamut */
    uint32_t dynamicRange; /* VyraVideoCodecDynamicRange */
} VyraVideoDecImgNotice;

/* The format a decoder reports when its stream changes. */
typedef struct VyraVideoDecFormatInfo {
    uint32_t width;
    uint32_t height;
    uint32_t rsv0[4];
    uint32_t colorDepth;   /* VyraVideoCodecColorDepth */
    uint32_t colorGamut;   /* VyraVideoCodecColorGamut */
    uint32_t dynamicRange; /* VyraVideoCodecDynamicRange */
    uint32_t profile;
    uint8_t annotation;
    uint8_t rsv1[3];
} VyraVideoDecFormatInfo;

/* The statistics a decoder reports through reportDecInfo; they replace the service's counters. */
typedef struct VyraVideoDecStatInfo {
    uint32_t decFrames;
    uint32_t decErr;
    uint32_t decOk;
    uint32_t decI;
    uint32_t normalI; /* complete IDR frames */
    uint32_t okI;
    uint32_t errI;
    uint32_t errP;
    uint32_t lastDecErr; /* 0: none */
} VyraVideoDecStatInfo;

/* ---- Callbacks the service puts into the records --------------------------------------------- */

typedef int (*VyraVideoEncInputReleaseFunc)(int channel, tagVyraVideoCodecImgInfo *img);
typedef int (*VyraVideoEncDataOutFunc)(int channel, VyraVideoCodecEncStreamInfo *stream, int uvcType);
typedef int (*VyraVideoEncEventFunc)(int handle, int msg, int param);
typedef int (*VyraVideoAnnoImgOutputFunc)(int channel, int width, int height, uintptr_t buffer);
typedef uint32_t (*VyraVideoClockFunc)(void);
typedef void *(*VyraVideoGetAnnoMemFunc)(void);
typedef void (*VyraVideoRetAnnoMemFunc)(void);
typedef void *(*VyraVideoGetBufferFunc)(uint32_t bufType, uint32_t size, const char *func, uint32_t line);
typedef uint32_t (*VyraVideoReturnBufferFunc)(void *buffer, uint32_t size, uint32_t bufType, const char *func,
                                              uint32_t line);
typedef void (*VyraVideoMbReportFunc)(int mbPerSec);
typedef int (*VyraVideoRecreateSwEncFunc)(int encStrNo);
typedef int (*VyraVideoRealSizeReportFunc)(int encStrNo, int width, int height);
typedef void (*VyraVideoCapReportFunc)(int ready);

typedef int (*VyraVideoDecDataOutFunc)(int channel, VyraVideoDecImgNotice *notice);
typedef int (*VyraVideoDecNotifyFunc)(unsigned int decIdx, int errorType);
typedef int (*VyraVideoDecFinishFunc)(unsigned int decIdx, int frameType, int decSuccess);
typedef int (*VyraVideoDecFormatFunc)(int channel, VyraVideoDecFormatInfo *fmt);
typedef int (*VyraVideoDecChannelFunc)(int channel);
typedef int (*VyraVideoDecInfoFunc)(unsigned int decIdx, const VyraVideoDecStatInfo *statistics);

/* The callback group of an encoder record. */
typedef struct VyraVideoCodecEncCallback {
    VyraVideoEncInputReleaseFunc inputRelease;
    VyraVideoEncDataOutFunc encDataOutProcess; /* never null */
    VyraVideoEncEventFunc eventCallback;
    VyraVideoAnnoImgOutputFunc annoImgOutput;
    VyraVideoClockFunc getClockTime; /* never null */
    VyraVideoGetAnnoMemFunc getAnnoMem;
    uint32_t reserved;
    VyraVideoGetBufferFunc getBuffer;
    VyraVideoReturnBufferFunc returnBuffer;
    VyraVideoMbReportFunc mbReport;
    VyraVideoRecreateSwEncFunc recreateSwEnc;  /* H.264 only */
    VyraVideoRealSizeReportFunc realSizeReport; /* H.264 only */
} VyraVideoCodecEncCallback;

typedef struct VyraVideoCodecEncParam {
    uint32_t updateAfterCreate; /* 1: updateEnc right after create */
    uint32_t codecType;
    uint32_t streamKindCopy;
    uint32_t channel; /* 0..15 */
    uint32_t bufTblAddr;
    uint32_t encLocation;
    VyraVideoCodecEncCallback encCallback;
    uint32_t streamKind; /* 1 and 2 are auxiliary (content) streams */
    uint32_t width;
    uint32_t height;
    uint32_t widthAgain;
    uint32_t effWidth;
    uint32_t effHeight;
    uint32_t posX;
    uint32_t posY;
    uint32_t rcType;
    uint32_t frameRate;
    uint32_t bitRate;    /* kbit/s */
    uint32_t maxBitRate; /* bit/s */
    uint32_t rsv0;
    uint32_t svcFlag;
    uint32_t extRcOn;
    uint32_t pageDetectOn;
    uint32_t runFlag;
    uint32_t annoOn;
    uint32_t annoPageSrc;
    uint32_t modeWord0;
    uint32_t modeWord1;
    uint32_t colorGamut0;
    uint32_t colorGamut1;
    uint32_t graphLinkId;
    uint32_t cfgHandle;
    tagVyraVideoCodecImgInfo *curImage;
    int32_t qp[4]; /* min QP, max QP, then two more (never negative) */
    uint32_t iFrmInterval;
    uint32_t iFrmRequest; /* 1: an I-frame on the next update; the service clears it */
    uint32_t profile;
    uint32_t h264Level;
    uint32_t sliceMode;
    uint32_t sliceSize;
    uint32_t h264SvcFlag;
    uint32_t h265Profile;
    uint32_t h265Level;
    uint32_t h265SvcFlag;
} VyraVideoCodecEncParam;

/* The per-encoder record of the encoder operations. */
typedef struct VyraVideoEncAdaptInfo {
    uint32_t readyFlag;
    void *encHandle; /* written by the plug-in's create */
    uint32_t encNo;
    uint32_t deviceId;
    VyraVideoCodecEncParam encParam;
} VyraVideoEncAdaptInfo;

typedef struct VyraVideoCodecDecCallback {
    VyraVideoDecDataOutFunc decDataOutProcess; /* never null */
    VyraVideoDecNotifyFunc decNotify;          /* never null */
    VyraVideoDecFinishFunc reportDecFinish;    /* never null */
    VyraVideoAnnoImgOutputFunc annoImgOutput;  /* never null */
    VyraVideoClockFunc getClockTime;
    VyraVideoGetAnnoMemFunc getAnnoMem;
    VyraVideoRetAnnoMemFunc retAnnoMem;
    VyraVideoDecFormatFunc reportDecFormat;
    VyraVideoDecChannelFunc reportReCreateDone;
    VyraVideoDecInfoFunc reportDecInfo;
    VyraVideoDecChannelFunc reportDisplayError;
} VyraVideoCodecDecCallback;

typedef struct VyraVideoCodecDecParam {
    uint32_t codecType; /* rewritten to 1 or 3 when a hardware type falls back */
    uint32_t channel;   /* 0..27; wallpaper decoders 28 and up */
    uint32_t protocol;
    uint32_t streamType;
    VyraVideoCodecDecCallback decCallback;
    uint32_t rsv0;
    uint32_t isSVC;
    uint32_t maxWidth;
    uint32_t maxHeight;
    uint32_t decFreeze;
    uint32_t displayValue;
    uint32_t frameWord; /* 0xC0FF after a re-create */
    VyraVideoCodecIfrmInfo ifrmInfo;
    uint32_t prevFrameNum; /* 0xFFFFFFFF while waiting for an I-frame */
    uint32_t pocMsb;
    uint32_t prevPocLsb;
    uint32_t pocType;
    uint32_t maxPocLsb;
    uint32_t profileIdc;
    uint32_t rsv1[2];
    uint32_t flag;
    uint32_t winHandle; /* a 32-bit window id */
    uint32_t frameSeq;
    uint8_t winFlag;
    uint8_t rsv2[3];
} VyraVideoCodecDecParam;

/* The per-decoder record of the decoder operations. */
typedef struct VyraVideoDecAdaptInfo {
    void *decHandle; /* written by the plug-in's create */
    uint32_t rsv0;
    VyraVideoCodecDecParam decParam;
} VyraVideoDecAdaptInfo;

/* ---- Plug-in exports ---------------------------------------------------------------------- */

typedef int (*VyraVideoCodecInitFunc)(int maxColorDepth, uint32_t *vbTblAddr, int hwCodecType);
typedef int (*VyraVideoCodecRegisterThreadPoolFunc)(JbxvThreadPool *pool);
typedef int (*VyraVideoGetCodecAbilityFunc)(VyraVideoCodecAbility *ability);
typedef int (*VyraVideoCodecSetCapReportFunc)(VyraVideoCapReportFunc report);
typedef int (*VyraVideoEncFunc)(VyraVideoEncAdaptInfo *enc);
typedef int (*VyraVideoEncOneImageFunc)(VyraVideoEncAdaptInfo *enc, tagVyraVideoCodecImgInfo *img);
typedef int (*VyraVideoDecFunc)(VyraVideoDecAdaptInfo *dec);
typedef int (*VyraVideoDecOneStreamFunc)(VyraVideoDecAdaptInfo *dec, const uint8_t *stream, int length);
typedef uint8_t (*VyraVideoRelaseDecBufferFunc)(tagOS_S_VIDEO_CODEC_IMG_INFO *img);
typedef int (*VyraVideoGetDotTraceFunc)(int selector, int *out);
typedef int (*VyraVideoSetDebugTraceFunc)(int level);
/* The codec-buffer library's operations; no caller fixes their arguments. */
typedef int (*VyraVideoCodecBufferFunc)(void *arg);

/* The function table of one codec slot, in binding order of its members. */
typedef struct VideoCodecDynamicFun {
    VyraVideoCodecInitFunc init;
    VyraVideoCodecRegisterThreadPoolFunc regThreadPool;
    VyraVideoGetCodecAbilityFunc getAbility;
    VyraVideoCodecSetCapReportFunc setCapReport;
    VyraVideoEncFunc creEnc;
    VyraVideoEncFunc delEnc;
    VyraVideoEncFunc pauseEnc;
    VyraVideoEncFunc updateEnc;
    VyraVideoEncOneImageFunc encImage;
    VyraVideoDecFunc creDec;
    VyraVideoDecFunc delDec;
    VyraVideoDecFunc pauseDec;
    VyraVideoDecFunc updateDec;
    VyraVideoDecOneStreamFunc decStream;
    VyraVideoRelaseDecBufferFunc relaseDec;
    VyraVideoGetDotTraceFunc getDot;
    VyraVideoSetDebugTraceFunc setDebugTrace;
    VyraVideoCodecBufferFunc codecBufferCreBuffQue;
    VyraVideoCodecBufferFunc codecBufferDelBuffQue;
    VyraVideoCodecBufferFunc codecBufferDequeue;
    VyraVideoCodecBufferFunc codecBufferQueue;
    VyraVideoCodecBufferFunc codecBufferLockYuv;
    VyraVideoCodecBufferFunc codecBufferUnlockYuv;
    VyraVideoCodecBufferFunc codecBufferSetCrop;
    VyraVideoCodecBufferFunc codecBufferIsCropAndImgEqual;
    VyraVideoCodecBufferFunc codecBufferCopyYuvInBuffer;
    VyraVideoCodecBufferFunc codecBufferCopyYuvOutBuffer;
    VyraVideoCodecBufferFunc codecBufferTransformToOsImgInfo;
} VideoCodecDynamicFun;

/* The exports as a plug-in declares them. */
int VyraVideoCodecInit(int maxColorDepth, uint32_t *vbTblAddr, int hwCodecType);
int VyraVideoCodecRegisterThreadPool(JbxvThreadPool *pool);
int VyraVideoGetCodecAbility(VyraVideoCodecAbility *ability);
int VyraVideoCodecSetCapReport(VyraVideoCapReportFunc report);
int VyraVideoCreateEncoder(VyraVideoEncAdaptInfo *enc);
int VyraVideoDeleteEncoder(VyraVideoEncAdaptInfo *enc);
int VyraVideoPauseEncoder(VyraVideoEncAdaptInfo *enc);
int VyraVideoUpdateEncParam(VyraVideoEncAdaptInfo *enc);
int VyraVideoEncOneImage(VyraVideoEncAdaptInfo *enc, tagVyraVideoCodecImgInfo *img);
int VyraVideoCreateDecoder(VyraVideoDecAdaptInfo *dec);
int VyraVideoDeleteDecoder(VyraVideoDecAdaptInfo *dec);
int VyraVideoPauseDecoder(VyraVideoDecAdaptInfo *dec);
int VyraVideoUpdateDecParam(VyraVideoDecAdaptInfo *dec);
int VyraVideoDecOneStream(VyraVideoDecAdaptInfo *dec, const uint8_t *stream, int length);
uint8_t VyraVideoRelaseDecBuffer(tagOS_S_VIDEO_CODEC_IMG_INFO *img);
int VyraVideoGetDotTrace(int selector, int *out);
int VyraVideoSetDebugTrace(int level);

#ifdef __cplusplus
}

/* Pointer-free records keep their sizes; the others keep the order of their 32-bit fields. */
static_assert(sizeof(VyraVideoCodecAbility) == 76, "VyraVideoCodecAbility size");
static_assert(offsetof(VyraVideoCodecAbility, maxQp) == 52, "maxQp offset");
static_assert(offsetof(VyraVideoCodecAbility, bytes68) == 68, "bytes68 offset");
static_assert(sizeof(VyraVideoCodecIfrmInfo) == 20, "VyraVideoCodecIfrmInfo size");
static_assert(sizeof(VyraVideoDecStatInfo) == 36, "VyraVideoDecStatInfo size");
static_assert(sizeof(VyraVideoDecFormatInfo) == 44, "VyraVideoDecFormatInfo size");
static_assert(offsetof(VyraVideoDecFormatInfo, colorDepth) == 24, "format colour depth offset");
static_assert(offsetof(VyraVideoDecFormatInfo, profile) == 36, "format profile offset");
static_assert(sizeof(VideoCodecDynamicFun) == 28 * sizeof(void *), "VideoCodecDynamicFun size");
static_assert(offsetof(VideoCodecDynamicFun, setDebugTrace) == 16 * sizeof(void *), "setDebugTrace slot");
static_assert(offsetof(VideoCodecDynamicFun, codecBufferTransformToOsImgInfo) == 27 * sizeof(void *),
              "last slot");
/* Offsets past pointers: the 32-bit offset plus four bytes per pointer before, plus alignment. */
static_assert(offsetof(VyraVideoEncAdaptInfo, encParam) == 24, "encParam offset");
static_assert(offsetof(VyraVideoEncAdaptInfo, encParam.encCallback) == 48, "encCallback offset");
static_assert(offsetof(VyraVideoEncAdaptInfo, encParam.streamKind) == 144, "stream kind offset");
static_assert(offsetof(VyraVideoEncAdaptInfo, encParam.curImage) == 248, "current image offset");
static_assert(offsetof(VyraVideoEncAdaptInfo, encParam.h265SvcFlag) == 308, "last encoder word");
static_assert(sizeof(VyraVideoEncAdaptInfo) == 312, "VyraVideoEncAdaptInfo size");
static_assert(offsetof(VyraVideoDecAdaptInfo, decParam) == 16, "decParam offset");
static_assert(offsetof(VyraVideoDecAdaptInfo, decParam.decCallback) == 32, "decCallback offset");
static_assert(offsetof(VyraVideoDecAdaptInfo, decParam.ifrmInfo) == 148, "I-frame information offset");
static_assert(offsetof(VyraVideoDecAdaptInfo, decParam.winFlag) == 212, "window flag offset");
static_assert(sizeof(VyraVideoDecAdaptInfo) == 216, "VyraVideoDecAdaptInfo size");
static_assert(offsetof(tagVyraVideoCodecImgInfo, videoFrame) == 32, "videoFrame offset");
static_assert(offsetof(tagVyraVideoCodecImgInfo, width) == 48, "image width offset");
static_assert(offsetof(tagVyraVideoCodecImgInfo, colorDepth) == 120, "colour depth offset");
static_assert(offsetof(VyraVideoCodecEncStreamInfo, imageNo) == 20, "stream image number offset");
static_assert(offsetof(tagOS_S_VIDEO_CODEC_IMG_INFO, codecType) == 32, "decoded picture codec type offset");
static_assert(offsetof(tagOS_S_VIDEO_CODEC_IMG_INFO, videoFrame) == 40, "decoded picture buffer offset");
static_assert(offsetof(tagOS_S_VIDEO_CODEC_IMG_INFO, freezeStrategy) == 48, "decoded picture freeze offset");
#endif

#endif
