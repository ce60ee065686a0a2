// Bodies of client control messages with a fixed layout: the capability record of 20004, the
// BYOM and audio parameter record of 20014 and the encoder parameters of 20007.
#ifndef PROJECTION_CLIENT_CTRL_FRAME_RECORDS_H
#define PROJECTION_CLIENT_CTRL_FRAME_RECORDS_H

#include <cstddef>
#include <cstdint>

// The 20004 and 20014 records are little-endian on the wire and are sent as they lie in memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "control records are sent in host order");

struct CtrlCustomPicFormat {
    uint32_t udwFrameRate;
    uint16_t uwMaxCustomPicWidth;
    uint16_t uwMaxCustomPicHeight;
    uint16_t uwMinCustomPicWidth;
    uint16_t uwMinCustomPicHeight;
};
static_assert(sizeof(CtrlCustomPicFormat) == 12, "custom picture format");

struct CtrlH264Cap {
    uint8_t isExist;
    uint8_t h264Profile;
    uint8_t spare1[2];
    uint16_t h264Level;
    uint8_t spare2[2];
    uint32_t h264FrameRate;
    uint8_t ucH264CustomMaxMBPS;
    uint8_t ucH264CustomMaxFS;
    uint16_t uwH264CustomMaxMBPS;
    uint16_t uwH264CustomMaxFS;
    uint8_t spare3[2];
};
static_assert(sizeof(CtrlH264Cap) == 20, "H.264 capability");
static_assert(offsetof(CtrlH264Cap, h264Level) == 4 && offsetof(CtrlH264Cap, h264FrameRate) == 8 &&
                  offsetof(CtrlH264Cap, uwH264CustomMaxMBPS) == 14 && offsetof(CtrlH264Cap, uwH264CustomMaxFS) == 16,
              "H.264 capability layout");

// Bits of the picture-format byte at offset 8.
enum CtrlPicFormatBit : uint8_t {
    CTRL_CAP_H261_QCIF = 0x01,
    CTRL_CAP_H261_CIF = 0x02,
    CTRL_CAP_H263_SQCIF = 0x04,
    CTRL_CAP_H263_QCIF = 0x08,
    CTRL_CAP_H263_CIF = 0x10,
    CTRL_CAP_H263_CIF4 = 0x20,
    CTRL_CAP_H263_16CIF = 0x40,
    CTRL_CAP_RESERVE1 = 0x80,
};

// Body of 20004 (the media capabilities the client submits); also what the media side hands
// out as the capability record. Unnamed bytes stay zero.
struct CtrlMediaCapRecord {
    uint32_t udwBandwidth;
    uint32_t udwFrameRate;
    uint8_t picFormatBits;      // CtrlPicFormatBit
    uint8_t bNonstdMultiPic;    // bits 0-1
    uint8_t bIsCustomPicFormat;
    uint8_t nCustomPicFormat;   // entries of aCustomPicFormat used
    CtrlCustomPicFormat aCustomPicFormat[32];
    uint8_t bH264SVC;
    uint8_t ucH264Num;
    uint8_t spare1[2];
    CtrlH264Cap stH264Cap[4];
    uint32_t udwReverseCtrl;
    struct {
        char version[16];
        uint32_t width;
        uint32_t height;
        uint32_t frameRate;
        uint8_t spare[16];
    } stDataCap;
    struct {
        uint8_t isExist;
        uint8_t h265PayLoad;
        uint8_t h265ProfileSpace;
        uint8_t h265ProfileId;
        uint8_t h265TierFlag;
        uint8_t h265MaxTileRows;
        uint8_t h265MaxTileCols;
        uint8_t spare;
        uint16_t h265LevelId;
        uint16_t h265MaxFps;
        uint32_t h265MaxBR;
        uint32_t h265MaxLumaPS;
        uint32_t h265MaxLumaSR;
    } stH265Cap;
    struct {
        uint8_t isExist;
        uint8_t spare;
        uint16_t ucFrameRate;
    } stMouseCap;
    struct {
        uint8_t bH264HwSVC;
        uint8_t ucH264HwNum;
        uint8_t spare[2];
        CtrlH264Cap stH264CapHw[4];
    } stH264HwCap;
};
static_assert(sizeof(CtrlMediaCapRecord) == 640, "20004 capability record");
static_assert(offsetof(CtrlMediaCapRecord, picFormatBits) == 8 && offsetof(CtrlMediaCapRecord, nCustomPicFormat) == 11 &&
                  offsetof(CtrlMediaCapRecord, aCustomPicFormat) == 12 && offsetof(CtrlMediaCapRecord, bH264SVC) == 396 &&
                  offsetof(CtrlMediaCapRecord, ucH264Num) == 397 && offsetof(CtrlMediaCapRecord, stH264Cap) == 400 &&
                  offsetof(CtrlMediaCapRecord, udwReverseCtrl) == 480 && offsetof(CtrlMediaCapRecord, stDataCap) == 484 &&
                  offsetof(CtrlMediaCapRecord, stDataCap.width) == 500 &&
                  offsetof(CtrlMediaCapRecord, stDataCap.frameRate) == 508 &&
                  offsetof(CtrlMediaCapRecord, stH265Cap) == 528 &&
                  offsetof(CtrlMediaCapRecord, stH265Cap.h265MaxTileCols) == 534 &&
                  offsetof(CtrlMediaCapRecord, stH265Cap.h265LevelId) == 536 &&
                  offsetof(CtrlMediaCapRecord, stH265Cap.h265MaxFps) == 538 &&
                  offsetof(CtrlMediaCapRecord, stH265Cap.h265MaxBR) == 540 &&
                  offsetof(CtrlMediaCapRecord, stH265Cap.h265MaxLumaSR) == 548 &&
                  offsetof(CtrlMediaCapRecord, stMouseCap) == 552 &&
                  offsetof(CtrlMediaCapRecord, stMouseCap.ucFrameRate) == 554 &&
                  offsetof(CtrlMediaCapRecord, stH264HwCap) == 556 &&
                  offsetof(CtrlMediaCapRecord, stH264HwCap.stH264CapHw) == 560,
              "20004 capability record layout");

// Body of 20014: the negotiated BYOM receive parameters and the audio parameters. Unnamed bytes
// stay zero.
struct CtrlByomParamRecord {
    uint32_t videoCodecType;
    uint8_t spare1[13];
    uint8_t profile;
    uint16_t level;
    uint32_t width;
    uint32_t height;
    uint8_t spare2[24];
    uint32_t fecs;
    uint8_t spare3[888];
    uint32_t bandwidth;
    uint8_t spare4[424];
    uint32_t audioFormat;
    uint32_t audioBitRate;
    uint32_t audioSampleRate;
    uint32_t audioPayloadType;
    uint32_t audioChannels;
    uint8_t spare5[24];
};
static_assert(sizeof(CtrlByomParamRecord) == 1416, "20014 parameter record");
static_assert(offsetof(CtrlByomParamRecord, profile) == 17 && offsetof(CtrlByomParamRecord, level) == 18 &&
                  offsetof(CtrlByomParamRecord, width) == 20 && offsetof(CtrlByomParamRecord, height) == 24 &&
                  offsetof(CtrlByomParamRecord, fecs) == 52 && offsetof(CtrlByomParamRecord, bandwidth) == 944 &&
                  offsetof(CtrlByomParamRecord, audioFormat) == 1372 &&
                  offsetof(CtrlByomParamRecord, audioBitRate) == 1376 &&
                  offsetof(CtrlByomParamRecord, audioSampleRate) == 1380 &&
                  offsetof(CtrlByomParamRecord, audioPayloadType) == 1384 &&
                  offsetof(CtrlByomParamRecord, audioChannels) == 1388,
              "20014 parameter record layout");

// The values the 20014 record is made of.
struct CtrlByomParamValues {
    uint32_t videoCodecType;
    uint8_t profile;
    uint16_t level;
    uint32_t width;
    uint32_t height;
    uint32_t fecs;
    uint32_t bandwidth;
    uint32_t audioFormat;
    uint32_t audioSampleRate;
    uint32_t audioChannels;
};
constexpr uint32_t kCtrlAudioBitRate = 64;
constexpr uint32_t kCtrlAudioFormatWithPayload116 = 4;  // this audio format goes as payload type 116
constexpr uint32_t kCtrlAudioPayloadType116 = 116;
constexpr uint32_t kCtrlAudioPayloadTypeOther = 20;

// Fills the whole record (zeroing the unnamed bytes): audio bit rate 64, payload type 116 for
// audio format 4 and 20 for every other.
void CtrlFrameFillByomParamRecord(const CtrlByomParamValues &values, CtrlByomParamRecord *record);

// Body of 20007: ten big-endian u32 values in this order.
struct CtrlAuxParameter {
    uint32_t format;
    uint32_t frameRate;
    uint32_t encodeWidth;
    uint32_t encodeHeight;
    uint32_t type;  // 0 real-time, 1 policy
    uint32_t dataFrameRate;
    uint32_t dataWidth;
    uint32_t dataHeight;
    uint32_t screenWidth;
    uint32_t screenHeight;
};
constexpr uint32_t kCtrlAuxParameterSize = 40;
void CtrlFrameEncodeAuxParameter(const CtrlAuxParameter &values, uint8_t out[kCtrlAuxParameterSize]);

#endif  // PROJECTION_CLIENT_CTRL_FRAME_RECORDS_H
