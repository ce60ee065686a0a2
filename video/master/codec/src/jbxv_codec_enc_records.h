// Inside the codec control: the encoder channel records and the USB-camera stream records,
// each holding the plug-in record of its encoder. Encoder management and the USB-camera stream
// encoding fill and use them; the codec calls reach them by encoder index.
#ifndef JBXV_CODEC_ENC_RECORDS_H
#define JBXV_CODEC_ENC_RECORDS_H

#include <cstdint>

#include "vyra_os_sem.h"
#include "vyra_video_codec_plugin.h"

#define JBXV_ENC_NUM 12u          // encoder indices 0..11; 12 is "none"
#define JBXV_ENC_MJPEG_IDX 23u    // the web-capture MJPEG encoder's record
#define JBXV_UVC_STM_NUM 8u       // UVC_MAX_STM_NUM
#define JBXV_UVC_FIRST_ENC_IDX 15u // stream n is encoder index n + 15
#define JBXV_ENC_CFG_WORDS 82u    // the 328-byte encoder configuration
#define JBXV_ENC_CFG_STM_TYPE 8u  // word of udwStmType (byte 32)
#define JBXV_ENC_CFG_IMG_TYPE 59u // word of udwImgType (byte 236): the capture image feeding it

// Counters of an encoder channel. Plug-in threads, VENCIMG and the 100 ms timer all touch
// them: every access goes through the relaxed atomic helpers of the codec control.
struct JbxvEncStatistics {
    uint32_t tickCount;
    uint32_t ok;
    uint32_t send;
    uint32_t err;
    uint32_t iReq;
    uint32_t iSuc;
    uint32_t iReal;
    uint32_t idr;
    uint32_t pNum;
    uint32_t skip;
    uint32_t discard;
    uint32_t outFrames; // this period
    uint32_t encFr;
    uint32_t fq;
    uint32_t bits; // this period
    uint32_t encBt;
    uint32_t imgNum;
    uint32_t imgPeriod;
    uint32_t imgFr;
};

// The rate-control monitor of an encoder channel, in its field order. The buckets are fed by
// the output callbacks and drained by the monitor tick under the channel's bucket lock.
struct JbxvEncRcMonitor {
    int32_t slEncTargetFR;
    int32_t slEncTargetBitR;
    int32_t slEncMinQpI;
    int32_t slEncMaxQpI;
    int32_t slEncMinQpP;
    int32_t slEncMaxQpP;
    int32_t PreFrameBits;
    int32_t tickBudget;
    int32_t AttenuationCoeff;
    int32_t slCurRateDiff;
    int32_t slPreRateDiff;
    int32_t CurBuffRateDiff;
    int32_t PreBuffRateDiff;
    int32_t slHisRealBuff;
    int32_t slHisRefBuff;
    int32_t slPeriodHisBuff;
    uint32_t ulRcPrcTimes;
    uint32_t ulOverBitsFlag;
    int32_t slBitsPeriod;
    int32_t slPeriodFrameNum;
    int32_t slCurOverTimes;
    uint32_t ulIFrameDisMs;
    uint32_t ulRcOutRatio;
    float fLastOverRatio;
    float fMaxOverRatio;
};

#define JBXV_ENC_RING 30u

// Arrival and transfer times of input images (ms).
struct JbxvEncRunInfo {
    uint32_t transferIdx;
    uint32_t transfer[JBXV_ENC_RING];
    uint32_t diffIdx;
    uint32_t diffs[JBXV_ENC_RING];
    uint32_t timeA;
    uint32_t timeB;
};

#define JBXV_H264_SPS_MAX 48u
#define JBXV_H264_PPS_MAX 32u
#define JBXV_H265_PS_MAX 64u

// The parameter sets the output callbacks keep between outputs of one encoder.
struct JbxvEncParamSets {
    uint32_t saved;
    uint32_t spsLen;
    uint8_t sps[JBXV_H264_SPS_MAX];
    uint32_t ppsLen;
    uint8_t pps[JBXV_H264_PPS_MAX];
    uint32_t zeroCount; // of the IDR slice's start code: 2 or 3
    uint32_t saved265;
    uint32_t vpsLen265;
    uint8_t vps265[JBXV_H265_PS_MAX];
    uint32_t spsLen265;
    uint8_t sps265[JBXV_H265_PS_MAX];
    uint32_t ppsLen265;
    uint8_t pps265[JBXV_H265_PS_MAX];
    uint32_t zeroCount265;
    uint16_t pacsiCounter;
    uint16_t rsv;
    uint32_t iFrameSent;
    uint32_t firstOutput;
    uint32_t keptWord; // the stream information's word at byte 28, reported in word 30
};

// An encoder channel; zeroed when freed.
struct JbxvEncMgnt {
    uint32_t created;
    uint32_t ready;
    uint32_t deleting;
    uint32_t createTime;
    uint32_t activeTime;
    uint32_t encIdx;
    uint32_t encNo;
    uint32_t inEngNo;
    uint32_t encLocation;
    uint32_t cfgWord16;
    uint32_t timeStep;
    uint32_t timeStamp;
    uint8_t deleteMode;
    uint8_t rsv[3];
    uint32_t codecType; // slot type 0..7
    uint32_t config[JBXV_ENC_CFG_WORDS];
    VyraVideoEncAdaptInfo encParams;
    JbxvEncStatistics stat;
    JbxvEncRcMonitor rc;
    JbxvEncRunInfo runInfo;
    JbxvEncRunInfo outRunInfo; // output inter-arrival times
    JbxvEncParamSets ps;
};

// A USB-camera stream; zeroed at start-up and by a stop. The counters and parameter-set stores
// are written by plug-in threads (relaxed atomic helpers for the counters).
struct JbxvCodecUvcMgnt {
    uint8_t active;
    uint8_t rsv[3];
    uint32_t stmNo;
    uint32_t channel;
    uint32_t imgNo; // also the deviceId of its encoder
    uint32_t mediaType;
    uint32_t codecType;
    VyraVideoEncAdaptInfo encParams;
    uint32_t portType;
    uint32_t encIdx;
    uint32_t psValid;
    uint32_t spsLen;
    uint8_t sps[48];
    uint32_t ppsLen;
    uint8_t pps[32];
    uint32_t vpsLen265;
    uint8_t vps265[64];
    uint32_t spsLen265;
    uint8_t sps265[64];
    uint32_t ppsLen265;
    uint8_t pps265[64];
    uint32_t inFrames;
    uint32_t outFrames;
    uint32_t iFrames;
    uint32_t psFrames;
    uint32_t pFrames;
    uint32_t encFail;
    uint32_t frameCounter;
    uint32_t ticks;
    uint32_t outBits;
    uint32_t outFr;
    uint32_t outBr;
    uint32_t twoSecCounter;
    uint32_t twoSecFigure;
    uint32_t lastCalcTime;
    uint32_t encodeTime;
    uint32_t keptWord;
    uint32_t firstOut;
};

extern "C" {
// The record of encoder index 0..11 or 23; null otherwise.
JbxvEncMgnt *JBXV_CodecGetEncMgntByIdx(uint32_t encIdx);
OsSem *JBXV_CodecGetEncSemByIdx(uint32_t encIdx);
void JBXV_CodecInitAllEncInfo(void);
// Stream record n; null for n >= 8.
JbxvCodecUvcMgnt *JbxvCodecGetUvcMgnt(uint32_t stmNo);
void JbxvCodecInitUvcInfo(void);
// The lock of stream n; null for n >= 8.
OsSem *JbxvCodecGetUvcSem(uint32_t stmNo);
uint32_t JBXV_GetCodecTaskInitFlag(void);
void JBXV_SetCodecTaskInitFlag(uint32_t value);
}

#endif
