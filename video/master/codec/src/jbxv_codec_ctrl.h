// Inside the codec control: the codec tasks VCODEC, VENCIMG and VDECSTM, their shared tables,
// the decoder and wallpaper records, and the services the decoder side and the plug-in
// callbacks share (error counting, I-frame requests, format reports, colour values).
#ifndef JBXV_CODEC_CTRL_H
#define JBXV_CODEC_CTRL_H

#include <cstddef>
#include <cstdint>

#include "vyra_os_sem.h"
#include "vyra_video_codec_plugin.h"
#include "vyra_video_service.h"
#include "vyra_video_task_msg.h"

#define JBXV_FORMAT_TAB_ROWS 148u
#define JBXV_FORMAT_END 149u     // one past the last format
#define JBXV_FORMAT_UNKNOWN 145u // a size the table does not know

#define JBXV_DEC_NUM 28u          // decoder indices 0..27; 28 is "none"
#define JBXV_WALLPAPER_NUM 2u     // wallpaper locations 0 and 1
#define JBXV_WALLPAPER_DEC_IDX 28u // decoder index of wallpaper location 0
#define JBXV_WALLPAPER_CHN_BUTT 30u
#define JBXV_WALLPAPER_OS_DEC_PORT 54u
#define JBXV_DEC_ERR_WORDS 14u    // eleven counters, two spare words, the flag word
#define JBXV_DEC_ERR_FLAG_WORD 13u
#define JBXV_CODEC_CAP_LEN 1216u  // 16 abilities: encoder slots 0..7, then decoder slots 0..7
#define JBXV_DEC_FORMAT_REPORT_LEN 80u
#define JBXV_STAT_RING 30u
#define JBXV_STAT_BUCKETS 7u

// Message ids of the codec tasks.
#define VIDEO_CODEC_MAIN_CAPABILITY 0x2031u
#define VIDEO_CODEC_100MS_TIMER 0x2036u
#define VIDEO_CODEC_1000MS_TIMER 0x2037u
// The one-shot timer of a software re-create after a failed hardware create (sub id: encoder).
#define VIDEO_CODEC_SW_RECREATE_TIMER 0x2075u
#define VID_SUB_REPORT_DEC_FORMAT 0x200Eu
#define VID_SUB_REPORT_WPDEC_FORMAT 0x2012u
#define VID_SUB_DEC_REQ_IFRAME 0x2017u
#define MSG_APP_STMPROC_DEC_REPORT_IFRAME 0x601Fu
#define VIDEO_ENC_IMG_FIRST 0x2044u
#define MSG_APP_STMPROC_DEC_PACKET 0x601Du
#define MSG_APP_STMPROC_DEC_WP_STM 0x6010u
#define SWITCH_MSG_MJPEG_STREAM 0xE001u
#define OSV_E_MSG_STOP_INNER_CAMERA_SNAPSHOT 0xA018u

#define JBXV_IFRAME_REQ_GAP_MS 500u
#define JBXV_IFRAME_REPORT_GAP_MS 3000u

// The decoder configuration as the stream-processing side sends it (200 bytes).
struct JbxvDecProcCfg {
    uint32_t udwDecNo;        // 0
    uint32_t pluginWordLo;    // 4
    uint32_t streamType;      // 8
    uint32_t rsv0[7];         // 12
    uint32_t codecType;       // 40: north codec type
    uint32_t udwDecProto;     // 44: 1 H.263, 2 H.264, 3 H.265
    uint32_t rsv1;            // 48
    uint32_t svcFlag;         // 52
    uint32_t rsv2;            // 56
    uint32_t stateWord8;      // 60
    uint32_t rsv3;            // 64
    uint32_t frameRate;       // 68
    uint32_t rsv4;            // 72
    uint32_t stateWord28;     // 76
    uint32_t udwDecImgWidth;  // 80
    uint32_t udwDecImgHeight; // 84
    uint32_t rsv5[2];         // 88
    uint32_t udwSecCap;       // 96
    uint32_t rsv6[10];        // 100
    uint32_t osDecPort;       // 140
    uint32_t rsv7[5];         // 144
    uint32_t OutputMode;      // 164
    uint32_t outputValue;     // 168
    uint32_t rsv8;            // 172
    uint32_t displayValue;    // 176
    uint32_t iFrameReqSec;    // 180
    uint32_t flagWord;        // 184
    uint8_t createFlag;       // 188
    uint8_t startCleared;     // 189
    uint8_t rsv9[2];
    uint32_t winHandle;       // 192
    uint8_t winFlag;          // 196
    uint8_t rsv10[3];
};
static_assert(sizeof(JbxvDecProcCfg) == 200, "JbxvDecProcCfg size");
static_assert(offsetof(JbxvDecProcCfg, udwDecProto) == 44, "udwDecProto offset");
static_assert(offsetof(JbxvDecProcCfg, osDecPort) == 140, "OS decoder port offset");
static_assert(offsetof(JbxvDecProcCfg, winHandle) == 192, "window handle offset");

// One interval statistic: a ring of samples, the last two arrival times and a histogram.
struct JbxvCodecIntervalStat {
    uint32_t index;
    uint32_t time[2];
    uint32_t samples[JBXV_STAT_RING];
    uint32_t buckets[JBXV_STAT_BUCKETS]; // >=3000, 1000-2999, 650-999, 400-649, 200-399, 100-199, 50-99 ms
    uint32_t total;
};

// A decoder channel. The words plug-in threads write (counters, the I-frame flags) are reached
// through the relaxed atomic helpers below; the rest only under the channel's semaphore. The
// semaphore lives outside the record, so a reset never touches a lock another thread holds.
struct JbxvDecMgnt {
    uint32_t bIsActive;
    uint32_t bIsDeleting;
    uint32_t createTime;
    uint32_t startFlag;
    uint32_t decIdx;
    uint32_t DecNo;
    uint32_t paramSetFlag;
    uint32_t receiving;
    uint32_t repeatFlag;
    uint32_t sccPause;
    JbxvDecProcCfg stProcCfgInfo;
    VyraVideoDecAdaptInfo decParams;
    uint32_t tick100Ms;
    uint32_t decFrames;
    uint32_t decErr;
    uint32_t decOk;
    uint32_t decI;
    uint32_t normalI;
    uint32_t okI;
    uint32_t errI;
    uint32_t errP;
    uint32_t discard;
    uint32_t lastReportTime;
    uint32_t decodeTime;
    uint32_t prevFrameNo;
    uint32_t lostFrames;
    uint32_t outCount;
    uint32_t outPeriod;
    uint32_t outFr;
    uint32_t realWidth;
    uint32_t realHeight;
    uint32_t decFr;
    uint32_t stmFr;
    uint32_t iFrmReqPending;
    uint32_t iFrmReqTime;
    uint64_t iFrmReqWallTime;
    uint32_t iFrmReportTime;
    uint32_t iFrmReportNum;
    uint32_t tsFr;
    uint32_t tsFrChanges;
    uint32_t tsFrValid;
    uint32_t freezeFlag;
    uint32_t freezeZero;
    uint32_t freezeTime;
    uint32_t idrComplete;
    uint32_t decErrCnt[JBXV_DEC_ERR_WORDS];
    uint32_t lastDecErr;
    uint64_t bytesRecv;
    uint64_t bytesIdr;
    int32_t frRing[10];
    uint32_t frSamples;
    uint32_t stableFr;
    uint32_t ulRealFr;
    int32_t smoothing[5]; // deviation flag, unstable count, repeats, accumulated and last deviation
    uint32_t noDecode[3];
    uint32_t ulPreDecErrNum;
    uint32_t ulDecErrInOneMin;
    uint32_t bNeedReport;
    uint32_t bitCount;
    uint32_t bitRate;
    uint32_t colorDepth;
    uint32_t colorGamut;
    uint32_t dynamicRange;
    uint32_t profile;
    uint32_t handOverRing[JBXV_STAT_RING];
    uint32_t handOverIdx;
    JbxvCodecIntervalStat outStat;
    JbxvCodecIntervalStat inStat;
    float statFractions[2 * JBXV_STAT_BUCKETS];
};

// A wallpaper decoder channel (the wallpaper stream decoding completes it).
struct JbxvWallpaperDecMnt {
    uint32_t bIsActive;
    uint32_t location;
    uint32_t decErrNum;
    uint32_t rsv;
    VyraVideoDecAdaptInfo decParams;
};

// The colour words of a decoded picture's information, as the decoder side hands them over.
struct JbxvDecImgColorInfo {
    uint32_t rsv[7];
    uint32_t colorDepth;   // 28
    uint32_t colorGamut;   // 32
    uint32_t dynamicRange; // 36
};
static_assert(offsetof(JbxvDecImgColorInfo, colorDepth) == 28, "decoded colour depth offset");

// The report VCODEC sends to VSPC when a decoder's format changes (80 bytes).
struct JbxvDecFormatReport {
    uint32_t decNo;
    uint32_t rsv0[5];
    uint32_t format;
    uint32_t realWidth;
    uint32_t realHeight;
    uint32_t zero9;
    uint32_t frameRate;
    uint32_t zero11;
    uint32_t rsv1[4];
    uint32_t localCpuId;
    uint32_t colorDepth;
    uint32_t colorGamut;
    uint32_t dynamicRange;
};
static_assert(sizeof(JbxvDecFormatReport) == JBXV_DEC_FORMAT_REPORT_LEN, "decoder format report size");
static_assert(offsetof(JbxvDecFormatReport, localCpuId) == 64, "report CPU id offset");

// Words plug-in threads and the codec tasks share: relaxed atomics, no ordering implied.
inline uint32_t JbxvAtomicLoad(const uint32_t &w)
{
    return __atomic_load_n(&w, __ATOMIC_RELAXED);
}
inline void JbxvAtomicStore(uint32_t &w, uint32_t v)
{
    __atomic_store_n(&w, v, __ATOMIC_RELAXED);
}
inline void JbxvAtomicAdd(uint32_t &w, uint32_t v = 1u)
{
    (void)__atomic_fetch_add(&w, v, __ATOMIC_RELAXED);
}

extern "C" {
// ---- Tables -------------------------------------------------------------------------------
// A north codec type of the service's interface as a codec slot; 8 for an unknown type.
uint32_t JBXV_CodecTypeTransform(int northType);
// The width (height) of a resolution format; 0 for a format without a row or past the end.
uint32_t JBXV_CodecGetWidthByFormatTable(uint32_t format);
uint32_t JBXV_CodecGetHeightByFormatTable(uint32_t format);
// The format of the first row with that exact size; 145 when none has it.
uint32_t JBXV_CodecGetFormatByWH(uint32_t width, uint32_t height);
// Coded sizes some decoders report turned into their display size: 0, or 1 for a null pointer.
int JBXV_CodecAdjustSpecialDecFormat(uint32_t *realWidth, uint32_t *realHeight);

// ---- Tasks --------------------------------------------------------------------------------
int JBXV_CODECTask(TASK_INFO *self);
int JBXV_CODECHandler(TagMsgBlock *msg);
int JBXV_ENCIMGTask(TASK_INFO *self);
int JBXV_ENCIMGHandler(TagMsgBlock *msg);
int JBXV_DECSTMTask(TASK_INFO *self);
int JBXV_DECSTMHandler(TagMsgBlock *msg);

void JBXV_CodecTaskInit(void);
void JBXV_CodecMsgCtrl(JBXV_S_MESSAGE *msg);
void JBXV_EncImgMsgCtrl(JBXV_S_MESSAGE *msg);
void JBXV_DecStmMsgCtrl(JBXV_S_MESSAGE *msg);
int JBXV_CodecStartMediaResource(JBXV_S_MESSAGE *msg);
void JBXV_CodecStartMediaResourceMsg(JBXV_S_MESSAGE *msg);
int JBXV_CodecCreateTimer(void);
int JBXV_CodecDeleteTimer(void);
// A channel (encoder, decoder, USB-camera stream) now exists: the 100 ms and 1000 ms ticks are
// armed if they were asleep. They put themselves to sleep again once no channel is left.
void JbxvCodecTimerWant(void);
void JBXV_CodecNewHandler(void);
void JBXV_GetCodecCapability(void);
void JBXV_CodecDeal100MsTimerMsg(JBXV_S_MESSAGE *msg);
void JBXV_CodecDeal1000MsTimerMsg(JBXV_S_MESSAGE *msg);
void JBXV_ReportHardEncodeCapReady(int ready);
// The end of VCODEC: its timers go; once no encoder or decoder exists any more in a plug-in,
// the codec thread pool is shut down and the codec libraries are unloaded. While one exists
// they stay loaded, also at process exit.
void JbxvCodecTaskExit(void);

uint32_t JBXV_CodeciMediaGetInitFlag(void);
void JBXV_CodeciMediaSetInitFlag(uint32_t value);
JbxvThreadPool *Jbxv_GetCodecThreadPool(void);
uint32_t JBXV_CodecGetIsRepeatDec(void);
void JBXV_CodecSetIsRepeatDec(uint32_t value);
uint32_t JBXV_CodecGetRepeatDecPort(void);
void JBXV_CodecSetRepeatDecPort(uint32_t value);
uint32_t JBXV_GetCodecRecvFullIFrameFlag(uint32_t decIdx);
void JBXV_SetCodecRecvFullIFrameFlag(uint32_t decIdx, uint32_t value);
// The decoder number's complete-I-frame entry (g_ulJbxvRecvFullIFrame); the depacketiser clears
// it when it finds lost packets of the stream.
uint32_t JBXV_CodecGetRecvFullIFrame(uint32_t decNo);
void JBXV_CodecSetRecvFullIFrame(uint32_t decNo, uint32_t value);
void *JBXV_CodecGetWallpaperStmCfg(void);
int JBXV_GetWallpaperFileInfo(int which, char **out);

// ---- Decoder records and shared services --------------------------------------------------
JbxvDecMgnt *JBXV_CodecGetDecMgntByIdx(uint32_t decIdx);
OsSem *JBXV_CodecGetDecSemByIdx(uint32_t decIdx);
void JBXV_CodecDeInitDecInfo(uint32_t decIdx);
void JBXV_CodecInitAllDecInfo(void);
uint32_t JBXV_CodecGetDecIdxByDecNo(int decNo);
JbxvWallpaperDecMnt *JBXV_GetWallpaperDecMnt(int location);
uint32_t JbxvCodecGetWallpaperLocByDecIdx(uint32_t decIdx);
uint32_t JbxvCodecGetDecIdxByWallpaperLoc(int location);
uint32_t JbxvCodecGetOsDecportByWallpaperLoc(int location);
bool JbxvIsWallpaperDecoder(int decIdx);
void JbxvCodecInitWallpaperInfo(void);

int JBXV_CodecRePortDecFormat(JbxvDecMgnt *dec, int subId);
int JBXV_CodecRePortWallpaperDecFormat(int streamNumber);
void JBXV_CodecReportDecError(uint32_t decIdx, int errorType);
// Also called from a software decoder's decode thread (its I-frame requests).
int JBXV_DecNotifyError(unsigned int decIdx, int errorType);
void JBXV_WallpaperDecNotifyError(uint32_t channel, int errorType);
void JBXV_CodecIFrameReq(int decIdx, int bError);
void JBXV_CodecDecReportIFrame(int decIdx);
int JBXV_ReportDecFinish(unsigned int decIdx, int frameType, int decSuccess);
int JbxvReportVpDecInfo(unsigned int decIdx, const VyraVideoDecStatInfo *info);
int JBXV_CodecAnnoImgNotifyOutput(int channel, int width, int height, uintptr_t buffer);
void JBXV_CodecCalcDecImgSendTime(uint32_t *ring, uint32_t *index, uint32_t value);
void JBXV_CodecCalcDecImgTimeDiff(JbxvCodecIntervalStat *stats);
void JBXV_CodecCalcDecStmTimeDiff(JbxvCodecIntervalStat *stats);
int JBXV_CodecHandleColorInfo(int decNo, const JbxvDecImgColorInfo *info, uint32_t *outColorDepth,
                              uint32_t *outColorGamut, uint32_t *outDynamicRange);
int JBXV_CodecHandleFmtInfo(int decNo, const VyraVideoDecFormatInfo *info, uint32_t *outColorDepth,
                            uint32_t *outColorGamut, uint32_t *outDynamicRange);
}

// ---- Seams for the tests ------------------------------------------------------------------
// The codec control's clock in ms (wraps at 2^32); null restores the run-time clock.
uint32_t JbxvCodecNow();
void JbxvCodecSeamSetClock(uint32_t (*clock)());
// Forgets the task-initialised flag, so the next init runs again.
void JbxvCodecSeamResetInit();
// What the 100 ms and 1000 ms timer handlers have run.
uint32_t JbxvCodecSeamTimerRuns(uint32_t which);
// Whether the 100 ms (0) or 1000 ms (1) tick is armed.
bool JbxvCodecSeamTimerArmed(uint32_t which);

#endif
