// Inside the codec control: the decoder channels. Their control messages on VCODEC (create,
// start, update, pause, freeze, settings, delete), the pictures and format changes the decoder
// plug-ins hand back from their own threads, the frame-rate estimate with its 100 ms timer and
// state reports, and the intake of received frames on VDECSTM with its gates.
#ifndef JBXV_CODEC_DEC_CTRL_H
#define JBXV_CODEC_DEC_CTRL_H

#include <cstddef>
#include <cstdint>

#include "jbxv_codec_ctrl.h"
#include "stmproc_records.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_vdm_interface.h"

#define JBXV_PROTO_BUTT 7u
#define JBXV_FR_UNKNOWN 0xFFFFFFFFu
#define JBXV_OS_FRAME_NOT_TAKEN 0xFFF000
#define JBXV_EC_ERR_SLOTS 5u
#define JBXV_EC_ERR_EMPTY 0x7FFFFFFFu
#define JBXV_WAUX_PORT_NUM 16u
#define JBXV_WAUX_PORT_FIRST 52u
#define JBXV_WAUX_PLUG_LEN 960u
#define JBXV_WAUX_INPORT_LEN 1104u
#define JBXV_DEC_STATE_REPORT_LEN 344u
#define JBXV_DEC_FRAME_HEAD_LEN 40u
#define JBXV_TS_TABLE_ROWS 83u

#define VID_SUB_RECREATE_DEC_DONE 0x200Fu
#define VIDEO_REPORT_DISPLAY_ABNORMAL 0x2035u
#define VIDEO_ANNOTATION_READY 0x2070u

// The head of a received frame (0x601D, buffer type 5); the frame follows at byte 40.
struct JbxvDecFrameHead {
    uint32_t decNo;      // 0
    uint32_t rsv0;       // 4
    uint32_t frameId;    // 8: matched against the FEC-failure slots, the plug-in's per-frame word
    uint32_t rsv1;       // 12
    uint32_t tsDiff;     // 16: 90 kHz units since the previous frame
    uint32_t frameNo;    // 20: 1 for the first frame
    uint16_t spsLen;     // 24
    uint16_t ppsLen;     // 26
    uint16_t vpsLen;     // 28
    uint16_t rsv2;       // 30
    uint32_t rsv3;       // 32
    uint32_t frameSeq;   // 36
};
static_assert(sizeof(JbxvDecFrameHead) == JBXV_DEC_FRAME_HEAD_LEN, "frame head size");
static_assert(offsetof(JbxvDecFrameHead, spsLen) == 24, "SPS length offset");
static_assert(offsetof(JbxvDecFrameHead, vpsLen) == 28, "VPS length offset");
static_assert(offsetof(JbxvDecFrameHead, frameSeq) == 36, "frame sequence offset");

// The 32 bytes from byte 8 of the frame head, as the protocol paths take them.
struct JbxvDecPacketInfo {
    uint32_t frameId;
    uint32_t rsv1;
    uint32_t tsDiff;
    uint32_t frameNo;
    uint16_t spsLen;
    uint16_t ppsLen;
    uint16_t vpsLen;
    uint16_t rsv2;
    uint32_t rsv3;
    uint32_t frameSeq;
};
static_assert(sizeof(JbxvDecPacketInfo) == 32, "packet information size");

// The state report sent to VSPC every two seconds or more (344 bytes); the stream processing
// fills its FEC words on the way to main control.
using JbxvDecStateReport = StmProcDecStatus;
static_assert(sizeof(JbxvDecStateReport) == JBXV_DEC_STATE_REPORT_LEN, "state report size");

// The words of the device's input-port record a wireless auxiliary input fills (1104 bytes).
struct JbxvWauxInPortInfo {
    uint32_t words[JBXV_WAUX_INPORT_LEN / 4u];
};
static_assert(sizeof(JbxvWauxInPortInfo) == JBXV_WAUX_INPORT_LEN, "input-port record size");

extern "C" {
// ---- VCODEC handlers ------------------------------------------------------------------------
void JBXV_CodecDealCreateDecMsg(JBXV_S_MESSAGE *msg);
void JBXV_CodecDealStartDecMsg(JBXV_S_MESSAGE *msg);
void JBXV_CodecDealUpdateDecMsg(JBXV_S_MESSAGE *msg);
void JBXV_CodecDealDeleteDecMsg(JBXV_S_MESSAGE *msg);
void JBXV_CodecDealPauseDecMsg(JBXV_S_MESSAGE *msg);
void JBXV_CodecDealSetDecNeedReportMsg(JBXV_S_MESSAGE *msg);
void JBXV_CodecDealFreezeDecMsg(JBXV_S_MESSAGE *msg);
void JBXV_CodecSetDecOutputModeMsg(JBXV_S_MESSAGE *msg);
void JBXV_CodecSetDecSecCapMsg(JBXV_S_MESSAGE *msg);
void JBXV_CodecSetDecDiscardModeMsg(JBXV_S_MESSAGE *msg);
void JBXV_CodecDealPauseOrResumeSCCDecMsg(JBXV_S_MESSAGE *msg, int isPauseDec);

int JBXV_CodecDealCreateDec(JBXV_S_MESSAGE *msg);
int JBXV_CodecCreateAppointedDec(JbxvDecMgnt *dec, const JbxvDecProcCfg *cfg);
int JBXV_CodecDealUpdateDec(JBXV_S_MESSAGE *msg);
int JBXV_CodecDealDeleteDec(JbxvDecMgnt *dec);
int JBXV_CodecDealSetDecNeedReport(JBXV_S_MESSAGE *msg);
int JBXV_CodecDealSetDecOutputMode(JBXV_S_MESSAGE *msg);
int JBXV_CodecDealSetDecSecCap(JBXV_S_MESSAGE *msg);
int JBXV_CodecDealFreezeDec(JBXV_S_MESSAGE *msg);
int JBXV_CodecGetDeciMediaParams(JbxvDecMgnt *dec);
void JBXV_UpdateDeciMediaFreeze(JbxvDecMgnt *dec);
void UpdateDecMode(int policy);
int GetDecMode(void);
int JbxvCodecNotifyWindowUpdate(unsigned decIdx, uint32_t winHandle, uint32_t displayValue, uint8_t windowFlag);
void JBXV_CodecPrintDecInfo(unsigned decIdx);
// True when width, height, colour depth or dynamic range differ from the record's reported
// values or its report flag is set (the gamut is not compared, as in the picture check).
bool JBXV_CodecDecIsNeedReport(const JbxvDecMgnt *dec, uint32_t width, uint32_t height, uint32_t colorDepth,
                               uint32_t colorGamut, uint32_t dynamicRange);

// ---- Plug-in callbacks ----------------------------------------------------------------------
// Runs on a decoder's output thread; the image goes back through VyraVideoRelaseDecBuffer only
// after this has returned, never from inside it.
int JBXV_CodecDecOutput(int channel, VyraVideoDecImgNotice *img);
int JBXV_ReportDecFormat(int channel, VyraVideoDecFormatInfo *fmt);
int JBXV_ReportReCreateDone(int channel);
int JBXV_ReportDisplayError(int channel);
int JBXV_CodecH264ReportSizeBySps(JbxvDecMgnt *dec, uint32_t widthInMbsMinus1, uint32_t heightInMapUnitsMinus1);

// ---- Frame rate, timer, freeze --------------------------------------------------------------
uint32_t JBXV_CodecGetFrameRateByTimeStampDiff(uint32_t diff, uint32_t cfgRate, uint32_t flag, uint32_t useCfg);
uint32_t JBXV_GetRealFrByCalculateFr(uint32_t rate);
void JBXV_CodecCheckDecFRByTimeStamp(JbxvDecMgnt *dec, uint32_t diff);
uint32_t JBXV_CodecChooseCorrectFrame(uint32_t decIdx);
int32_t JBXV_CodecKeepFrStable(uint32_t decIdx, uint32_t rate);
void JBXV_CodecCalculate1000msDecFrmRate(uint32_t decIdx);
void JBXV_CodecReportDecFrameRate(uint32_t decIdx);
void JBXV_CodecRecordNoDecTmCnt(uint32_t decIdx);
void JBXV_CodecRecordDecErrInfo(uint32_t decIdx);
void JXBV_CodecDealDec100MsTimer(void);

// ---- Intake -----------------------------------------------------------------------------------
void JBXV_CodecDealDecPacketMsg(JBXV_S_MESSAGE *msg);
int JBXV_CodecDecPacketByProto(unsigned decIdx, const JbxvDecPacketInfo *info, const uint8_t *frame, unsigned length);
int JBXV_CodecDealH263DecPacket(unsigned decIdx, const JbxvDecPacketInfo *info, const uint8_t *frame,
                                unsigned length);
int JBXV_CodecDealH264DecPacket(unsigned decIdx, const JbxvDecPacketInfo *info, const uint8_t *frame,
                                unsigned length);
int JBXV_CodecDealH265DecPacket(unsigned decIdx, const JbxvDecPacketInfo *info, const uint8_t *frame,
                                unsigned length);
int JBXV_CodecFindNalTypeFirstStart(const uint8_t *buffer, unsigned length, unsigned nalType, int proto,
                                    uint32_t *zeroCount);
void JBXV_CodecCheckPocContinuoues(int decIdx, JbxvDecMgnt *dec, const uint8_t *frame, int length);
int JBXV_CodecCheckFrameNumContinuoues(int decIdx, JbxvDecMgnt *dec, const uint8_t *frame, int length);
bool JBXV_CodecIsDecOutputFreeze(const JbxvDecProcCfg *cfg);
bool JBXV_CodecDecIsNeedDiscardH264EnhancdLayer(const uint8_t *frame, unsigned length);
bool JBXV_CodecDecIsNeedDiscardH265EnhancdLayer(const uint8_t *frame, unsigned length);
bool JBXV_CodecDecIsNeedDiscardH265EnhancdLayerSuper(const uint8_t *frame, unsigned length, uint32_t frameRate);
bool JBXV_CodecDecIsNeedDiscardEnhanceLayer(const JbxvDecMgnt *dec, const uint8_t *frame, unsigned length);
int JBXV_CodecIsRepeatDecoder(JbxvDecMgnt *dec, const JbxvDecPacketInfo *info, const uint8_t *frame,
                              unsigned length);
void JBXV_CodecRepeatDecoderDo(JbxvDecMgnt *dec, const JbxvDecPacketInfo *info, const uint8_t *frame,
                               unsigned length);
}

// VCODEC's 100 ms timer: the decoder work, unless a test holds it.
void JbxvCodecDecTimerTick();
// A picture of a wallpaper decoder (channel 28 or 29) to the render graph.
extern "C" int JBXV_CodecWallpaperDecOutput(VyraVideoDecImgNotice *img, uint32_t channel);
// The wallpaper decoders' create (Param1 stream number, Param2 location, sub id OS decoder port)
// and delete (sub id location).
extern "C" int JBXV_CodecDealCreateWallpaperDec(JBXV_S_MESSAGE *msg);
extern "C" int JBXV_CodecDealDeleteWallpaperDec(JBXV_S_MESSAGE *msg);
extern "C" void JBXV_CodecDealCreateWallpaperMsg(JBXV_S_MESSAGE *msg);
extern "C" void JBXV_CodecDealDeleteWallpaperMsg(JBXV_S_MESSAGE *msg);

#define JBXV_WALLPAPER_PATH_LEN 256u
#define JBXV_WALLPAPER_PATH_MAX 260u
#define JBXV_WALLPAPER_MAX_FRAMES 500u
// The largest wallpaper file read into memory.
#define JBXV_WALLPAPER_FILE_CAP (64u * 1024u * 1024u)
extern "C" {
// The two paths (Param1, 256 + 256 bytes, Param2 their length); both locations loaded.
int JBXV_CodecDealSetWallpaper(JBXV_S_MESSAGE *msg);
void JBXV_CodecDealSetWallpaperMsg(JBXV_S_MESSAGE *msg);
int JBXV_CodecLoadWallpaper(unsigned location);
uint32_t JbxvGetFileSize(const char *path, unsigned maxLength);
int JBXV_CodecReadFileSafety(const char *path, void *buffer, unsigned length);
// Splits an H.265 elementary-stream file (at most the cap) into its pictures as the wallpaper
// decoding does and gives their number; the data is not kept. 0, or 1 for an unreadable file.
int JBXV_CodecCountWallpaperFrames(const char *path, uint32_t *frameNum);
// The next frame of a location (sub id) decoded; Param1 0 restarts at frame 1.
int JBXV_CodecDealDecOneFrameWPStm(JBXV_S_MESSAGE *msg);
void JBXV_CodecDealDecOneFrameWPStmMsg(JBXV_S_MESSAGE *msg);
}
// Loads started, finished, buffers freed; and a reset of both streams and the set flag.
uint32_t JbxvCodecSeamWallpaperStat(uint32_t which);
void JbxvCodecSeamResetWallpaper();

// The FEC-failure slots of a decoder number (five frame identifiers, 0x7FFFFFFF empty); the
// stream-processing side posts into them.
uint32_t *JbxvCodecDecEcErrSlots(uint32_t decNo);
// The decoder discard mode (0, 1 or 2).
uint32_t JbxvCodecGetDecDiscardMode();

// A frame going to decoder channel (0..29) appended to the channel's dump file while the debug
// shell's saving of received streams is on.
void JbxvCodecSaveDecRawStm(uint32_t channel, const uint8_t *frame, uint32_t length);

// ---- Seams for the tests ------------------------------------------------------------------
// The debug shell's switch for saving received streams (0 off).
void JbxvCodecSeamSetSaveDecStm(uint32_t value);
// The VCODEC timer message leaves the decoder work out while held, so that a test drives the
// 100 ms handler itself.
void JbxvCodecSeamHoldDecTimer(bool hold);
// Forgets the freeze policy read and the "msgCVFree" note, as at process start.
void JbxvCodecSeamResetDecMode();
// The wireless-auxiliary input table entry of a port (52..67): in use, decoder number.
bool JbxvCodecSeamWauxEntry(uint32_t port, uint32_t *decNo);
// Clears the wireless-auxiliary table and the per-number intake state.
void JbxvCodecSeamResetDecSide();

#endif
