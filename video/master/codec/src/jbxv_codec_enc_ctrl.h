// Inside the codec control: encoder management (the twelve encoder channels, the two-message
// create, updates, deletes, rate and I-frame requests, the periodic reports), the bit-rate,
// rate-control and QP rules, and the path of one captured image into the encoder plug-in.
#ifndef JBXV_CODEC_ENC_CTRL_H
#define JBXV_CODEC_ENC_CTRL_H

#include <cstdint>

#include "jbxv_codec_enc_records.h"
#include "vyra_video_codec_plugin.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_task_msg.h"

// Messages of encoder management (the stream processor's own are in its header).
#define VIDEO_OSLINK_NOTIFY_CREATE_ENC 0x2062u
#define VIDEO_REPORT_ENCODE_ERROR 0x2033u
#define VIO_E_MSG_DISCONNECT_ENC_ENGING 0x4014u
#define VIO_E_MSG_ENC_IS_UPDATED 0x4015u
#define VIDEO_ENC_IMG 0x2044u
#define VIDEO_ENC_MJPEG_IMG 0x2045u
#define VIDEO_UVC_IMG 0x2046u

#define JBXV_ENC_CFG_LEN 328u
#define JBXV_ENC_RATE_REPORT_LEN 128u
#define JBXV_ENC_AIR_REPORT_LEN 64u
#define JBXV_IMG_MSG_LEN 136u
#define JBXV_ENC_MIN_BITRATE 10000u
#define JBXV_ENC_IDR_DISTANCE_INIT_MS 500u

#define JBXV_IMG_RET_NULL 0x80000101u
#define JBXV_IMG_RET_RELEASE_FAIL 0x80000103u
#define JBXV_IMG_RET_NORELEASE_FAIL 0x80000104u

// Word indices of the 328-byte encoder configuration.
enum JbxvEncCfgWord : uint32_t {
    kCfgEncNo = 0,
    kCfgStmNo = 1,
    kCfgInEngNo = 2,
    kCfgEncLocation = 3,
    kCfgWord16 = 4,
    kCfgCodecType = 5,
    kCfgStmType = 8,
    kCfgViFramRate = 10,
    kCfgEncProto = 11,
    kCfgIsSvc = 12,
    kCfgSvcResType = 13,
    kCfgEncFormat = 14,
    kCfgEncFrmRate = 15,
    kCfgInputFrmRate = 16,
    kCfgEncBitRate = 17,
    kCfgCallBitRate = 18,
    kCfgBitRateCopy = 19,
    kCfgLayerBitRate = 20,
    kCfgRefFrameNum = 21,
    kCfgWidth = 22,
    kCfgHeight = 23,
    kCfgDeleteMode = 26,
    kCfgH264Level = 27,
    kCfgH264Profile = 28,
    kCfgH265Level = 30,
    kCfgH265Profile = 31,
    kCfgH263Param = 34,
    kCfgIFrameInterval = 35,
    kCfgLostRate = 37,
    kCfgSecEnable = 39,
    kCfgMaxSliceSize = 44,
    kCfgPosX = 47,
    kCfgPosY = 48,
    kCfgEffW = 49,
    kCfgEffH = 50,
    kCfgCameraIdx = 53,
    kCfgMultiSliceMode = 55,
    kCfgFlowCtrlMode = 56,
    kCfgImgType = 59,
    kCfgOsLinkId = 60,
    kCfgInnerReCreate = 62,
    kCfgFlagBytes = 70, // bytes 280 and 281
    kCfgHandle = 72,
    kCfgColorGamut = 75,
    kCfgAnnotation = 78,
    kCfgAnnoPageSrc = 79,
};
static_assert(kCfgAnnoPageSrc * 4u == 316u, "last configuration word read");
static_assert(JBXV_ENC_CFG_WORDS * 4u == JBXV_ENC_CFG_LEN, "configuration size");

// Word indices of the encoder parameter record.
enum JbxvEncParamWord : uint32_t {
    kParEncNo = 0,
    kParSubEncNo = 1,
    kParEncFrmRate = 2,
    kParBitRate = 3,
    kParViEncFrmRate = 4,
    kParIFrameInterval = 5,
};

// What the QP lookups take and give.
struct JbxvEncQpQuery {
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t bitRate; // bit/s
    uint32_t stmType;
    int32_t *qpMinI;
    int32_t *qpMaxI;
    int32_t *qpMinP;
    int32_t *qpMaxP;
};

extern "C" {
// ---- Rate, rate-control and QP rules -------------------------------------------------------
uint32_t JBXV_CodecGetRealBitrateByTotalBitrate(uint32_t flowCtrlMode, uint32_t totalBitrate,
                                                uint32_t requestedBitrate);
uint32_t JBXV_CodecGetOverBitsTypeByCallBitRate(uint32_t callBitRate, float overRatio);
uint32_t JBXV_CodecEncIFrameDistanceByFrameRate(uint32_t frameRate, uint32_t overBitsType);
uint32_t JBXV_CodecGetOutRatioByEncBitRate(uint32_t bitRate);
int JBXV_CodecGetH264EncQpParam(uint32_t selector, uint32_t profile, JbxvEncQpQuery *query);
int JBXV_CodecGetH265EncQpParam(JbxvEncQpQuery *query);
int JBXV_CodecInitRcMonitorParam(uint32_t encIdx);
void JBXV_CodecRcMonitorTick(JbxvEncMgnt *rec);
// The debug QP overrides; all ones is none.
void JBXV_CodecSetTestQp(uint32_t minI, uint32_t maxI, uint32_t minP, uint32_t maxP);

// ---- Encoder management --------------------------------------------------------------------
int JBXV_CodecDealCreateEnc(JBXV_S_MESSAGE *msg);
int JBXV_CodecDealOslinkStartEnc(JBXV_S_MESSAGE *msg);
int JBXV_CodecCreateEncByParams(JbxvEncMgnt *rec, uint32_t *config);
int JBXV_CodecConvertConfig2EncParam(JbxvEncMgnt *rec, uint32_t *config, bool create);
int JBXV_CodecDealUpdateEnc(JBXV_S_MESSAGE *msg);
int JBXV_CodecDealDeleteEnc(JBXV_S_MESSAGE *msg);
int JBXV_CodecDealSetFrameRate(JBXV_S_MESSAGE *msg);
int JBXV_CodecDealSetBitRate(JBXV_S_MESSAGE *msg);
int JBXV_CodecDealFastUpdate(JBXV_S_MESSAGE *msg);
int JBXV_CodecDealSetIFrameInterval(JBXV_S_MESSAGE *msg);
int JBXV_CodecDealSetSecEncParam(JBXV_S_MESSAGE *msg);
int JBXV_CodecDealEncStartFlag(JBXV_S_MESSAGE *msg);
void JBXV_CodecFastUpdateRsp(uint32_t encIdx, uint32_t requested);
void JBXV_CodecResetForceIdr(JbxvEncMgnt *rec);
uint32_t JBXV_CodecGetReadyEncIdxByEncNo(uint32_t encNo);
uint32_t JBXV_CodecGetEncNoByImgNo(uint32_t imgNo);
uint32_t JBXV_CodecGetEncImgNoByIdx(uint32_t encIdx);
uint32_t JBXV_CodecSetTimeStepByIdx(uint32_t encIdx, uint32_t step);
void JBXV_CodecDeInitEncInfo(uint32_t encIdx);
uint32_t JBXV_CodecGetIsAuxDelay(void);
void JBXV_CodecSetIsAuxDelay(uint32_t value);
int32_t JBXV_CodecGetTestValue(uint32_t n);
void JBXV_CodecSetTestValue(uint32_t n, int32_t value);
int JBXV_CodecCallback(int hHandle, int eMsg, int param);
int JBXV_ReportExMacblockPerSec(int excess);
int JBXV_CodecRecreateSWEnc(int encStrNo);
int JBXV_CodecRealSizeReport(int encStrNo, int width, int height);
uint32_t JBXV_ComputeEncCapability(void);
void VyraVideoJudgeEncLocationAndUpdate(uint32_t location, uint32_t idx);
void JBXV_CodecPrintEncInfo(uint32_t encIdx);
int JBXV_CodecReportEncFrmRate(uint32_t encIdx);
void JXBV_CodecDealEnc100MsTimer(void);
void JXBV_CodecDealAirEnc100MsTimer(void);
void JXBV_CodecDealEnc1000MsTimer(void);

// ---- One image -----------------------------------------------------------------------------
void JBXV_CodecDealEncImgMsg(JBXV_S_MESSAGE *msg);
int JBXV_CodecEncOneImg(JBXV_S_MESSAGE *msg);
int JBXV_CodecEncReturnImgBuf(void *header, uint32_t release);
int JBXV_EncReleaseInputBuffer(int encIdx, tagVyraVideoCodecImgInfo *frame);
void JBXV_CodecDealEncMjpegImgMsg(JBXV_S_MESSAGE *msg);
void JBXV_CodecRefreshEncBrAndFr(JbxvEncMgnt *rec);
uint32_t JBXV_CodecGetActiveEncNoByImgNo(uint32_t imgNo);
uint32_t JBXV_CodecCalcEncImgMsgTransfer(JbxvEncRunInfo *ring, uint32_t value);
void JBXV_CodecCalcEncImgTimeDiff(JbxvEncRunInfo *ring);
void JBXV_CodecCalcEncStmTimeDiff(JbxvEncRunInfo *ring);
bool JBXV_Codec_IsFrameSkip(uint32_t inFR, uint32_t outFR, uint32_t count);
void JBXV_CodecRecordEncInputImgInfo(JbxvEncMgnt *rec);
// Hands a captured frame back to the capture graph's node of that image number: 0, or 1.
int JBXV_ReleaseOsInputBuffer(uint32_t imgNo, tagVyraVideoCodecImgInfo *frame);
}

// The encoder part of VCODEC's dispatch: true when it handled the message. The timer ids run
// their encoder step and answer false, so the timers' other work goes on.
bool JbxvCodecEncMsgCtrl(JBXV_S_MESSAGE *msg);

// The switches of the per-image path: encode nothing, record transfer times.
uint32_t JbxvCodecEncCloseFlag();
uint32_t JbxvCodecEncRunTimeFlag();

// The bucket lock of a channel: the output callbacks feed the buckets the monitor drains.
void JbxvCodecEncAddBits(JbxvEncMgnt *rec, uint32_t bits);

// ---- Seams for the tests ------------------------------------------------------------------
// Whether a node start is remembered for that link id, and with which image number.
bool JbxvCodecSeamLinkMapFind(uint32_t linkId, uint32_t *imgNo);
void JbxvCodecSeamLinkMapClear();
uint32_t JbxvCodecSeamIdrPending(uint32_t encIdx);
// The switches of the per-image path.
void JbxvCodecSeamSetCloseEnc(uint32_t value);
void JbxvCodecSeamSetRunTime(uint32_t value);

#endif
