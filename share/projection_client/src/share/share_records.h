/*
 * Records of the capability negotiation and the share dialogue: the device's encoder setting
 * (21004/21008), the parse result of the device's media capabilities (31005) and the parsers of
 * the device's JSON documents, which take outside input and can be run on their own.
 */
#ifndef PROJECTION_CLIENT_SHARE_RECORDS_H
#define PROJECTION_CLIENT_SHARE_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "session_values.h"

/* ---- the device's encoder setting (data of 21004 and 21008, little-endian) ---- */

#define SHARE_ENC_INFO_LEN 92u          /* the part of the data the client reads */
#define SHARE_ENC_EXT_MIN_DATA 100u     /* from this size on an extension follows */
#define SHARE_ENC_EXT_LEN_OFFSET 92u
#define SHARE_ENC_EXT_OFFSET 96u
#define SHARE_ENC_DATA_MAX 102400u      /* larger data is refused */
#define SHARE_RECREATE_DATA_MAX 1048576u
#define SHARE_MOUSE_DEFAULT_FPS 60u

struct ShareEncoderInfo {
    uint32_t proto;
    uint32_t level;
    uint32_t profile;
    uint32_t format;
    uint32_t fps;
    uint32_t bw;
    uint32_t insertSkipFrame;
    uint32_t enableEmptyFrame;
    uint32_t reverseCtrl;
    uint8_t mediaOnly1[16];
    uint32_t w;
    uint32_t h;
    uint32_t fr;
    uint8_t mediaOnly2[24];
    uint8_t mouseIsExist;
    uint8_t spare;
    uint16_t mouseMaxFps;
};
static_assert(sizeof(ShareEncoderInfo) == SHARE_ENC_INFO_LEN, "encoder information record");
static_assert(offsetof(ShareEncoderInfo, reverseCtrl) == 32 && offsetof(ShareEncoderInfo, w) == 52 &&
                  offsetof(ShareEncoderInfo, h) == 56 && offsetof(ShareEncoderInfo, fr) == 60 &&
                  offsetof(ShareEncoderInfo, mouseIsExist) == 88 && offsetof(ShareEncoderInfo, mouseMaxFps) == 90,
              "encoder information record layout");

/* fps 0, profile 0 and a bandwidth: the device only throttles the running stream. */
inline bool ShareEncoderIsFlowControl(const ShareEncoderInfo &info)
{
    return info.fps == 0u && info.profile == 0u && info.bw != 0u;
}

/* The extension of a long 21004/21008: "startCast" (default 1) and "isMultiCast". */
struct ShareEncoderExt {
    uint32_t present;   /* the extension was read */
    uint32_t startCast;
    uint32_t isMultiCast;
    uint32_t isMultiCastPresent;
};
/* Reads the extension of data of at least 100 bytes; 0, or 1 when it cannot be read. */
uint32_t ShareParseEncoderExt(const uint8_t *data, uint32_t length, ShareEncoderExt *out);

/* ---- the device's media capabilities (31005) ---- */

#define CAPS_ROOT_TYPE_LEN 128u
#define CAPS_VIDEO_ENTRIES 8u
#define CAPS_AUDIO_ROWS 8u
#define CAPS_AUDIO_SLOTS 9u
#define CAPS_OPUS_CODEC 4u
#define CAPS_PCM_CODEC 9u

struct CapsOptional {
    uint32_t present;
    uint32_t value;
};

struct CapsVideoEntry {
    uint32_t codecType;
    uint32_t profile;
    uint32_t level;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t bandWidth;
    uint32_t fecs;
};

struct CapsAudioSlot {
    uint32_t codecType;
    uint32_t channel;
    uint32_t sampleRate;
    uint32_t netAte;
};

struct CapsAudio {
    uint32_t pcmChannel;
    uint32_t pcmSampleRate;
    CapsAudioSlot rows[CAPS_AUDIO_ROWS][CAPS_AUDIO_SLOTS];
};

struct MediaCapRecord {
    char rootType[CAPS_ROOT_TYPE_LEN];
    CapsOptional encryptCtr;
    CapsOptional displayMode;
    CapsOptional projectPort;
    CapsOptional castAuthValue;
    CapsOptional projectionControlType;
    CapsOptional mirrorControlType;
    CapsVideoEntry video[CAPS_VIDEO_ENTRIES];
    CapsAudio audioEnc;
    CapsAudio audioDec;
    uint32_t hasByomCaps;    /* "videoCaps" or "audioCaps" present */
    uint32_t hasMirrorCaps;  /* "mirrorProjection" present */
    CapsVideoEntry mirrorEncode[CAPS_VIDEO_ENTRIES]; /* the device's mirror encode list */
};

/* Results of the parsers. */
#define CAPS_PARSE_OK 0u
#define CAPS_PARSE_EMPTY 1u      /* empty text */
#define CAPS_PARSE_NOT_JSON 2u   /* not a JSON object, or a required member missing */

/* Parses the 31005 text (length without the NUL) into a zeroed record; the mirroring side reads
 * "mirrorProjection" when present. */
uint32_t CapsParseMediaCaps(const char *text, uint32_t length, MediaCapRecord *out);

/* The negotiation over a parsed record: starts from the BYOM defaults and fills the receive
 * parameters; byomUsable decides the Opus rule. */
struct CapsNegotiation {
    ByomRecvParams params;
    uint32_t deviceSupportsOpus;
    uint32_t deviceSupportsNetAte;
    uint32_t areaIndex;
    uint32_t levelIndex;
};
void CapsLoadByomDefaults(ByomRecvParams *params);
void CapsNegotiateByom(const MediaCapRecord &caps, uint32_t byomUsable, CapsNegotiation *out);
extern const ByomAudioParams kCapsOpusPreset;
extern const ByomAudioParams kCapsPcmPreset;

/* ---- the device's hardware capabilities (40004) ---- */

/* Fields of 40004 that the document gives; each is applied only when present. */
struct DeviceCapParse {
    char rootType[CAPS_ROOT_TYPE_LEN];
    DeviceCapRecord rec;      /* starts as the caller's current values */
    uint32_t hasRtpPriority;  /* "supportRTPPriority" was read into rec */
    uint32_t hasSn;
};
/* Parses the 40004 text (length without the NUL) into out, whose record the caller pre-fills;
 * the mirroring side reads "controlCap"."mirrorProjection". */
uint32_t CapsParseDeviceCaps(const char *text, uint32_t length, DeviceCapParse *out);

#endif /* PROJECTION_CLIENT_SHARE_RECORDS_H */
