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
};

// A USB-camera stream; zeroed at start-up.
struct JbxvCodecUvcMgnt {
    uint8_t active;
    uint8_t rsv[3];
    uint32_t stmNo;
    uint32_t channel;
    uint32_t imgNo; // also the deviceId of its encoder
    uint32_t mediaType;
    uint32_t codecType;
    VyraVideoEncAdaptInfo encParams;
};

extern "C" {
// The record of encoder index 0..11 or 23; null otherwise.
JbxvEncMgnt *JBXV_CodecGetEncMgntByIdx(uint32_t encIdx);
OsSem *JBXV_CodecGetEncSemByIdx(uint32_t encIdx);
void JBXV_CodecInitAllEncInfo(void);
// Stream record n; null for n >= 8.
JbxvCodecUvcMgnt *JbxvCodecGetUvcMgnt(uint32_t stmNo);
void JbxvCodecInitUvcInfo(void);
uint32_t JBXV_GetCodecTaskInitFlag(void);
void JBXV_SetCodecTaskInitFlag(uint32_t value);
}

#endif
