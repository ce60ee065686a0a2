/*
 * The codec records of the media-control client: what the service's codecs can do (filled from
 * its codec lists), the codec descriptions and options a stream is given, single codec features
 * and the capture region. Shared with the projection library, which allocates and reads them;
 * sizes and the offsets it reads are fixed and asserted here.
 */
#ifndef VYRA_MEDIACONTROL_CODEC_TYPES_H
#define VYRA_MEDIACONTROL_CODEC_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "vyra_mediacontrol_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Codec parameter types: the codec controls of the service a codec record or parameter is for. */
#define VYRA_MEDIA_CODEC_AUDIO_ENC 0x2000000u
#define VYRA_MEDIA_CODEC_AUDIO_DEC 0x2010000u
#define VYRA_MEDIA_CODEC_VIDEO_ENC 0x2020000u
#define VYRA_MEDIA_CODEC_VIDEO_DEC 0x2030000u
#define VYRA_MEDIA_CODEC_MOUSE_DEC 0x2040000u
#define VYRA_MEDIA_CODEC_MOUSE_ENC 0x2050000u

/* Video format numbers. */
#define VYRA_MEDIA_VIDEO_FORMAT_H263 0u
#define VYRA_MEDIA_VIDEO_FORMAT_H264 1u
#define VYRA_MEDIA_VIDEO_FORMAT_H265 2u
#define VYRA_MEDIA_VIDEO_FORMAT_QUALITY 3u
#define VYRA_MEDIA_VIDEO_FORMATS 4u

/* Audio codec indexes ("G711U" .. "RAW"); "NULL" (10) has no capability entry. */
#define VYRA_MEDIA_AUDIO_CODECS 10u
#define VYRA_MEDIA_AUDIO_AACLD 3
#define VYRA_MEDIA_AUDIO_OPUS 4
#define VYRA_MEDIA_AUDIO_G7221C 5
#define VYRA_MEDIA_MAX_SAMPLE_RATES 16u

/* The format-specific part of a video capability or codec description. */
typedef union MediaVideoFormat {
    struct {
        uint8_t multiGobMode;
        int32_t auxFmt;
    } h263;
    struct {
        int32_t profile; /* profile_idc: 66, 77 or 100 */
        int32_t maxLevel;
        int32_t packetMode; /* descriptions only */
    } h264;
    struct {
        int32_t profile; /* general profile id: 1, 2 or 3 */
        int32_t maxLevel;
    } h265;
    uint32_t compQuality; /* format 3, descriptions only */
} MediaVideoFormat;
VYRA_MEDIA_STATIC_ASSERT(sizeof(MediaVideoFormat) == 12, "MediaVideoFormat size");

/* What one video format offers; the service's codec list fills the named fields, the others are
 * the projection library's. */
typedef struct VyraMediaVideoProtocolCapability {
    uint8_t isSupported;
    uint32_t blocksPs;
    uint32_t blockspf;
    uint32_t width;
    uint32_t height;
    uint32_t reserved0[2];
    uint32_t bandWidth;
    uint32_t codecDeviceType; /* OR of every listed element's bits: pass zeroed records */
    uint8_t isTile;
    MediaVideoFormat formatInfo;
    uint32_t features[4];
    uint32_t fecSupported;
    uint32_t fecTypes;
    uint8_t reserved1[108];
} VyraMediaVideoProtocolCapability;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaVideoProtocolCapability) == 184, "video protocol capability size");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaVideoProtocolCapability, codecDeviceType) == 32, "device type");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaVideoProtocolCapability, formatInfo) == 40, "format info");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaVideoProtocolCapability, fecSupported) == 68, "FEC supported");

typedef struct VyraMediaVideoCodecCapability {
    uint32_t codecType; /* codec parameter type */
    VyraMediaVideoProtocolCapability protocols[VYRA_MEDIA_VIDEO_FORMATS];
} VyraMediaVideoCodecCapability;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaVideoCodecCapability) == 740, "video codec capability size");
/* The projection library reads format f's device bits at 36 + 184 * f. */
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaVideoCodecCapability, protocols[1].codecDeviceType) == 36 + 184,
                         "device type of format 1");

typedef struct VyraMediaAudioCodecEntry {
    uint8_t isSupported;
    uint32_t audioChannels;
    uint32_t reserved0;
    uint32_t sampleRateNum;
    uint32_t sampleRates[VYRA_MEDIA_MAX_SAMPLE_RATES]; /* Hz */
    uint8_t netateEnable;
    uint32_t reserved1;
    uint32_t fec[2]; /* the first is cleared when the entry is filled */
    uint32_t fecVersion;
} VyraMediaAudioCodecEntry;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaAudioCodecEntry) == 100, "audio codec entry size");

typedef struct VyraMediaAudioCodecCapability {
    uint32_t codecType;
    VyraMediaAudioCodecEntry codecs[VYRA_MEDIA_AUDIO_CODECS];
} VyraMediaAudioCodecCapability;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaAudioCodecCapability) == 1004, "audio codec capability size");

/* One video codec description: the projection library's 192-byte record, frame rate third. */
typedef struct VyraMediaVideoCodecParam {
    uint32_t format;
    int32_t bitRate;
    int32_t frameRate;
    int32_t payload;
    int32_t codecDeviceType;
    int32_t width;
    int32_t height;
    int32_t effectPriority;
    uint64_t dtFmtCap;
    MediaVideoFormat formatInfo;
    uint8_t reserved[139];
    uint8_t isSvc;
} VyraMediaVideoCodecParam;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaVideoCodecParam) == 192, "video codec parameter size");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaVideoCodecParam, frameRate) == 8, "frame rate third word");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaVideoCodecParam, dtFmtCap) == 32, "dtFmtCap");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaVideoCodecParam, isSvc) == 191, "isSvc last");
#define VYRA_MEDIA_MAX_CODEC_PARAMS 16u

typedef struct VyraMediaVideoDecoderParamEx {
    uint32_t winHandle;
    uint8_t isSupportWindowOutput;
} VyraMediaVideoDecoderParamEx;

typedef struct VyraMediaVideoEncoderParamEx {
    uint32_t lineBdw;
    int32_t flowCtrlMode;
    int32_t rcMode;
    uint8_t skipFrame;
    uint8_t surperFr;
    uint8_t auxDelay;
    uint32_t scaleMode;
} VyraMediaVideoEncoderParamEx;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaVideoEncoderParamEx) == 20, "encoder option size");

typedef struct VyraMediaAudioCodecParam {
    int32_t codecType; /* audio codec index */
    int32_t bitrate;
    uint32_t sampleRate; /* Hz */
    int32_t payload;
    int32_t channels;
    uint8_t volumeEnable;
    uint8_t netAteEnable;
    uint8_t doaFlag;
    union {
        struct {
            int32_t packetMode;
            int32_t latmBandMode;
            int32_t brMode;
            int32_t windowType;
            uint32_t subFrameNum;
        } aacld;
        struct {
            int32_t version;
            int32_t minRate;
        } opus;
        struct {
            int32_t seqence;
        } g7221c;
    } options;
} VyraMediaAudioCodecParam;
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaAudioCodecParam, options) == 24, "audio codec options");

/* A single video codec feature: the value words' meaning depends on the type (1 FEC bit, 2 slice
 * mode, 3 effect priority, 5 largest frame rate, 6 mouse-pointer encoding, 7 mouse pointer
 * independent of the picture). */
typedef struct VyraMediaVideoFeature {
    uint32_t featureType;
    uint32_t value[3];
} VyraMediaVideoFeature;

#define VYRA_MEDIA_WATERMARK_LEN 512u
/* A single audio codec feature: 0 FEC, 1 jitter, 2 delay, 3 gain, 4 watermark. */
typedef struct VyraMediaAudioFeature {
    uint32_t featureType;
    union {
        struct {
            uint8_t enable;
            int32_t version;
            uint8_t payload;
        } fec;
        uint32_t jitNum;
        uint8_t delayEnable;
        int32_t gain;
        char waterMark[VYRA_MEDIA_WATERMARK_LEN]; /* NUL-terminated */
    } u;
} VyraMediaAudioFeature;

typedef struct VyraMediaCaptureRegion {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} VyraMediaCaptureRegion;

/* The encoder a codec type would use: its largest picture and frame rate. */
typedef struct VyraMediaSoftHardCodecInfo {
    uint8_t isSupported;
    uint32_t width;
    uint32_t height;
    uint32_t maxFrameRate;
} VyraMediaSoftHardCodecInfo;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaSoftHardCodecInfo) == 16, "soft/hard codec information size");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaSoftHardCodecInfo, maxFrameRate) == 12, "frame rate");

#ifdef __cplusplus
}
#endif

#endif /* VYRA_MEDIACONTROL_CODEC_TYPES_H */
