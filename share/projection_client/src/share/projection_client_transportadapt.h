/*
 * The documents and records that configure a media stream of the media-control service: the
 * codec documents (video encoder, audio codec), the RTP transport document with its multiplex
 * ids, the screen-input and local-address documents, the crypto record and the local-address
 * request. Each builder takes the values it needs as one plain record, so what a stream is sent
 * is decided in one place from named inputs; the callers gather those values from the session
 * records.
 */
#ifndef PROJECTION_CLIENT_TRANSPORTADAPT_H
#define PROJECTION_CLIENT_TRANSPORTADAPT_H

#include <json/json.h>
#include <stdint.h>

#include <string>

#include "session_records.h"
#include "vyra_mediacontrol_types.h"

/* Stream kinds: the key of every media stream operation of the library. Kinds 0 and 5 share the
 * audio share channel; 6 is the mirror decoder. */
enum ProjectionStreamKind : uint32_t {
    WIRELESS_AUDIO = 0,
    WIRELESS_VIDEO = 1,
    WIRELESS_MOUSE = 2,
    BYOM_VIDEO = 3,
    BYOM_AUDIO = 4,
    WIRELESS_AUDIO_2 = 5,
    MIRROR_VIDEO = 6,
    PROJECTION_STREAM_KIND_COUNT = 7
};

/* Parameter types of VyraMediaStreamSetParam. */
#define MEDIA_PARAM_AUDIO_ENCODER 0x2000000u
#define MEDIA_PARAM_AUDIO_DECODER 0x2010000u
#define MEDIA_PARAM_VIDEO_ENCODER 0x2020000u
#define MEDIA_PARAM_RTP_CHANNEL 0x3000000u
#define MEDIA_PARAM_SCREEN_IN 0x1170000u

/* The payload types the documents and the crypto record use. */
#define MEDIA_PT_VIDEO_ENCODER 96u
#define MEDIA_PT_AUDIO_OPUS 116u
#define MEDIA_PT_AUDIO_OTHER 20u
#define MEDIA_PT_ADAPTIVE_AUDIO 127u
#define MEDIA_AUDIO_CODEC_OPUS 4u

/* The share channel's bandwidth members stay within these limits (kbit/s). */
#define MEDIA_RTP_BANDWIDTH_MIN 2048u
#define MEDIA_RTP_BANDWIDTH_MAX 20480u

/* The crypto record: type 3 (the air format), two key entries, 32-byte keys and 16-byte IV and
 * additional data, each copied with its terminating byte. Cipher 11 is AES-256-GCM, 1 is
 * AES-256-CBC. */
#define MEDIA_CRYPTO_TYPE_AIR 3u
#define MEDIA_CRYPTO_KEY_LEN 32u
#define MEDIA_CRYPTO_IV_LEN 16u
#define MEDIA_CRYPTO_AAD_LEN 16u
#define MEDIA_CIPHER_AES_GCM_256 11u
#define MEDIA_CIPHER_AES_CBC_4096 1u
static_assert(MEDIA_KEY_SLOT_LEN == MEDIA_CRYPTO_KEY_LEN + 1u && MEDIA_KEY_IV_LEN == MEDIA_CRYPTO_IV_LEN + 1u &&
                  MEDIA_KEY_AAD_LEN == MEDIA_CRYPTO_AAD_LEN + 1u,
              "the session keys carry their terminating byte");

/* The local RTP ports the media-control service reserves from. */
#define MEDIA_LOCAL_PORT_LOW 2222u
#define MEDIA_LOCAL_PORT_HIGH 2231u
/* The local IP address text of the local-address record (the rest of its 104 bytes stay zero). */
#define MEDIA_LOCAL_ADDR_TEXT_LEN 40u
static_assert(offsetof(VyraMediaLocalAddress, rtcpPort) == 110 && offsetof(VyraMediaLocalAddress, port3) == 112 &&
                  offsetof(VyraMediaLocalAddress, port4) == 114 && offsetof(VyraMediaLocalAddress, ip) == 4,
              "local-address record layout");
static_assert(offsetof(VyraMediaCryptoKey, key) == 4 && offsetof(VyraMediaCryptoKey, keylen) == 132 &&
                  offsetof(VyraMediaCryptoKey, pt) == 136 && offsetof(VyraMediaCryptoInfo, keys) == 4,
              "crypto key entry layout");

/* ---- codec documents ---- */

struct VideoEncoderDocInputs {
    uint32_t hardware;       /* hardware H.264 chosen and available */
    uint32_t level;          /* the channel's level_idc */
    uint32_t width;          /* the encode size and rate of the last encode decision */
    uint32_t height;
    uint32_t frameRate;
    uint32_t bitRate;        /* the channel's maximum data rate, kbit/s */
    uint32_t newTerminal;    /* the device is of the new terminal type */
    int32_t fec;             /* the configured FEC mode */
    uint32_t effectPriority;
};
/* The video encoder document (parameter type 0x2020000); its payload is always 96. */
Json::Value ProjectionClientVideoEncoderDoc(const VideoEncoderDocInputs &in);

struct AudioDocInputs {
    uint32_t codecType;
    uint32_t channels;
    uint32_t sampleRate;
    uint32_t netAte;
};
/* Index of a sample rate in 8000, 16000, 22500, 32000, 44100, 48000; 6 for any other. */
uint32_t ProjectionClientSampleRateIndex(uint32_t rate);
/* The audio codec document of the share and BYOM audio streams; *payload gets its payload type. */
Json::Value ProjectionClientAudioCodecDoc(const AudioDocInputs &in, uint32_t *payload);

/* ---- the RTP document ---- */

/* The 16-bit multiplex id of a stream kind 0..5 (bit 0 RTCP, bits 1-2 the media slot, bits 3-9
 * the session index, bit 10 a flag); 1 for any other kind. */
uint16_t ProjectionClientMultiplexId(uint32_t kind, uint32_t sessionIndex, uint32_t netAte, bool rtcp);
/* The bandwidth members of the RTP document for a kind and the share video maximum rate. */
uint32_t ProjectionClientRtpBandwidth(uint32_t kind, uint32_t videoMaxRate);
/* The user context id of a kind (unsigned -1 for an unknown kind). */
uint32_t ProjectionClientUserContextId(uint32_t kind);

struct RtpDocInputs {
    uint32_t kind;
    uint32_t hidMode;
    uint32_t payload;        /* the channel's payload type */
    uint32_t netAte;
    int32_t fec;
    uint32_t videoMaxRate;   /* the share video channel's maximum data rate */
    uint32_t sessionIndex;   /* the index word of the control connection (low 7 bits used) */
    std::string localAddr;
    uint32_t localPort;
    std::string remoteAddr;  /* the device address */
    uint32_t remotePort;
    /* the mirror decoder's case (kind 6 with a mirror port) */
    uint32_t mirror;
    uint32_t mirrorPort;
    std::string mirrorRemoteAddr;
    uint16_t mirrorMux[2];
};
Json::Value ProjectionClientRtpDoc(const RtpDocInputs &in);

/* ---- small documents ---- */

/* "localRtp" and "localRtcp" with the same address and port. */
Json::Value ProjectionClientLocalAddressDoc(const std::string &addr, uint32_t port);
/* The screen-input document of the video share stream. */
Json::Value ProjectionClientScreenInputDoc(uint32_t screenId, uint32_t adaptFlag, uint32_t displayMode);
/* A document as the text the media-control service receives. */
std::string ProjectionClientDocText(const Json::Value &doc);

/* ---- the crypto record ---- */

/* The payload type both key entries carry for a kind. */
uint8_t ProjectionClientCryptoPayloadType(uint32_t kind, uint32_t netAte, uint32_t channelPayload);
/* Fills the 2152-byte record of type 3 from one key set: cipher 11 with the encryption flag, else
 * 1. The record holds key material: the caller wipes it. */
void ProjectionClientFillCryptoRecord(const MediaKeyBlock &keys, uint32_t encryptFlag, uint8_t payloadType,
                                      VyraMediaCryptoInfo *out);

/* ---- the local-address record ---- */

/* The record of a local RTP port request (both ports the same), IP text cut to 39 characters. */
void ProjectionClientLocalAddressRecord(const char *ip, uint16_t port, VyraMediaLocalAddress *out);

/* Builds the crypto record of a stream from the session keys of the control connection (kind 6
 * the mirror set, every other kind the share set) and hands it to the media-control service.
 * Without the control-connection record nothing is sent (a record without keys would leave the
 * stream unprotected): 1. The local record is wiped on every path. */
uint32_t ProjectionClientSendStreamCrypto(uint32_t kind, uint32_t streamId, uint32_t channelPayload,
                                          uint32_t encryptFlag, uint32_t netAte);
/* Test seam: called with the local record just before it goes out of scope, after the wipe. */
typedef void (*ProjectionCryptoRecordWatch)(const VyraMediaCryptoInfo *record);
void ProjectionClientSeamWatchCryptoRecord(ProjectionCryptoRecordWatch watch);

/* ---- receive bandwidth flow control (BYOM video from the room device) ---- */
enum FlowCtrlState : uint32_t {
    FLOW_STATE_IDLE = 0,
    FLOW_STATE_ACTIVE = 1,
    FLOW_STATE_4M = 2,
    FLOW_STATE_3M = 3,
    FLOW_STATE_2M = 4,
    FLOW_STATE_1M = 5,
    FLOW_STATE_COUNT = 6,
};
#define FLOW_CTRL_HISTORY_LEN 20u
/* Ends the machine's run: back to idle from a level. The engine's result. */
uint32_t TransSessionStop(void);

/* ---- test hooks (never exported) ---- */
struct FlowCtrlView {
    uint32_t state;
    uint32_t allowedBandwidth;
    uint32_t historyCount;
    uint32_t history[FLOW_CTRL_HISTORY_LEN];
    bool timerArmed;
};
FlowCtrlView TransFlowCtrlViewForTest(void);
/* The active wait from now on (0: the 4000 ms of the product). */
void TransFlowCtrlSeamSetActiveWait(uint32_t ms);
/* Ends the active wait now, as its timer would on the timer thread (nothing without one). */
void TransFlowCtrlExpireTimerForTest(void);

#endif /* PROJECTION_CLIENT_TRANSPORTADAPT_H */
