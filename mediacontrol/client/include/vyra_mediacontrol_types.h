/*
 * The records of the media-control requests: what the client copies into request bodies and
 * reads back from replies, and the media event record. Little-endian; sizes and the offsets the
 * service reads are fixed and asserted here.
 */
#ifndef VYRA_MEDIACONTROL_TYPES_H
#define VYRA_MEDIACONTROL_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define VYRA_MEDIA_STATIC_ASSERT static_assert
extern "C" {
#else
#define VYRA_MEDIA_STATIC_ASSERT _Static_assert
#endif

typedef struct QueueBuffer QueueBuffer;

/* ---- Media events ----------------------------------------------------------------------- */

/* The data of a media event message, as the server writes it and the client reads it: the
 * event id (the server's VyraMediaEvent), the length of what follows, then the
 * event's bytes (as a rule a zero-terminated JSON text). */
typedef struct MediaNotifyDataInfo {
    uint32_t event;
    uint32_t length;
} MediaNotifyDataInfo;
VYRA_MEDIA_STATIC_ASSERT(sizeof(MediaNotifyDataInfo) == 8, "MediaNotifyDataInfo head");
VYRA_MEDIA_STATIC_ASSERT(offsetof(MediaNotifyDataInfo, event) == 0, "MediaNotifyDataInfo event");
VYRA_MEDIA_STATIC_ASSERT(offsetof(MediaNotifyDataInfo, length) == 4, "MediaNotifyDataInfo length");

/* Receives every media event: the event id and its data (null when it has none); the data is
 * valid only during the call. The return value is ignored. */
typedef int (*VyraMediaEventCallback)(uint32_t event, const char *data);

/* The event the client produces itself when the service's process has started again. */
#define VYRA_MEDIA_EVENT_SERVICE_STATUS 13u

/* ---- Streams ---------------------------------------------------------------------------- */

/* Stream types whose media travel through the service's shared-memory queues. */
#define VYRA_MEDIA_NETWORK_RECV 0x4230000u
#define VYRA_MEDIA_NETWORK_SEND 0x4240000u
#define VYRA_MEDIA_AUDIO_ENC_TRANSFER 0x4270000u
#define VYRA_MEDIA_AUDIO_DEC_TRANSFER 0x4280000u
/* The transfer device: its description names the queue map, its stream parameter the queues. */
#define VYRA_MEDIA_DEVICE_TRANSFER 0x1140000u
/* The parameter type of a stream's channel. */
#define VYRA_MEDIA_PARAM_CHANNEL 0x3000000u
#define VYRA_MEDIA_INVALID_STREAM 0xFFFFFFFFu

typedef struct VyraMediaPreviewInfo {
    uint32_t streamId;
    uint32_t reserved0;
    uint64_t renderTarget;
    uint8_t reserved1[8];
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    uint8_t reserved2[8];
} VyraMediaPreviewInfo;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaPreviewInfo) == 48, "VyraMediaPreviewInfo size");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaPreviewInfo, renderTarget) == 8, "render target");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaPreviewInfo, width) == 32, "preview width");

typedef struct VyraMediaCryptoKey {
    uint32_t cipherAlgorith;
    uint8_t key[128];
    uint32_t keylen;
    uint8_t pt;
    uint8_t pad[3];
} VyraMediaCryptoKey;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaCryptoKey) == 140, "VyraMediaCryptoKey size");

typedef struct VyraMediaCryptoInfo {
    uint32_t type;
    VyraMediaCryptoKey keys[2];
    uint32_t keyNum; /* at most 2 */
    uint8_t iv[128];
    uint32_t ivlen;
    uint8_t add[128];
    uint32_t addlen;
    uint8_t reserved[1600];
} VyraMediaCryptoInfo;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaCryptoInfo) == 2152, "VyraMediaCryptoInfo size");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaCryptoInfo, keyNum) == 284, "keyNum");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaCryptoInfo, iv) == 288, "iv");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaCryptoInfo, ivlen) == 416, "ivlen");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaCryptoInfo, add) == 420, "add");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaCryptoInfo, addlen) == 548, "addlen");

/* Display and view-change entries, copied unread into their bodies. */
#define VYRA_MEDIA_DISPLAY_START_ENTRY 48u
#define VYRA_MEDIA_DISPLAY_STOP_ENTRY 16u
#define VYRA_MEDIA_VIEW_CHANGE_ENTRY 8u
/* Parameter types of one plural parameter read. */
#define VYRA_MEDIA_MAX_PARAM_TYPES 100u
#define VYRA_MEDIA_PARAM_TYPE_ENTRY 8u
/* The largest variable body a call builds. */
#define VYRA_MEDIA_MAX_BODY 10485760u

/* ---- Transmission parameters --------------------------------------------------------------- */

typedef struct VyraMediaTransmissionParam {
    uint32_t userContextId;
    uint32_t maxChannelBandwidth;
    uint8_t payload;
    uint8_t reserved0[11];
    int32_t recvMode;
    uint8_t reserved1[4];
    char localAddress[104];
    uint16_t localRtpPort;
    uint16_t localRtcpPort;
    uint8_t reserved2[4];
    uint8_t isAutoRemoteAddress;
    uint8_t reserved3[7];
    char remoteAddress[104];
    uint16_t remoteRtpPort;
    uint16_t remoteRtcpPort;
    uint8_t reserved4[3720];
} VyraMediaTransmissionParam;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaTransmissionParam) == 3976, "VyraMediaTransmissionParam size");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaTransmissionParam, recvMode) == 20, "recvMode");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaTransmissionParam, localAddress) == 28, "local address");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaTransmissionParam, localRtpPort) == 132, "local RTP port");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaTransmissionParam, isAutoRemoteAddress) == 140, "auto remote");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaTransmissionParam, remoteAddress) == 148, "remote address");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaTransmissionParam, remoteRtpPort) == 252, "remote RTP port");

typedef struct VyraMediaMultiplexFeature {
    uint32_t rtpMultiplexLen;
    uint32_t reserved0;
    uint64_t rtpMultiplexId;
    uint32_t rtcpTxMultiplexLen;
    uint32_t reserved1;
    uint64_t rtcpTxMultiplexId;
    uint32_t rtcpRxMultiplexLen;
    uint32_t reserved2;
    uint64_t rtcpRxMultiplexId;
} VyraMediaMultiplexFeature;

typedef struct VyraMediaH460KeepAlive {
    uint8_t pt;
    uint8_t reserved0[3];
    uint32_t interval;
    uint32_t multiplexingId;
    uint32_t reserved1;
    char addr[104];
    uint16_t port;
} VyraMediaH460KeepAlive;

typedef struct VyraMediaTransmissionFeature {
    int32_t type; /* 0..5 */
    uint32_t reserved;
    union {
        uint32_t extendRtpHeaderId;                          /* 0 */
        struct { int32_t antiLossType; int32_t antiLossDuration; } antiLoss; /* 1 */
        VyraMediaMultiplexFeature multiplex;                 /* 2 */
        int32_t iKarstType;                                  /* 3 */
        uint8_t dtmfPayload;                                 /* 4 */
        VyraMediaH460KeepAlive keepAlive;                    /* 5 */
    } u;
} VyraMediaTransmissionFeature;
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaTransmissionFeature, u) == 8, "feature part");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaTransmissionFeature, u.multiplex.rtpMultiplexId) == 16, "rtp id");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaTransmissionFeature, u.multiplex.rtcpTxMultiplexLen) == 24, "tx len");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaTransmissionFeature, u.multiplex.rtcpTxMultiplexId) == 32, "tx id");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaTransmissionFeature, u.multiplex.rtcpRxMultiplexLen) == 40, "rx len");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaTransmissionFeature, u.multiplex.rtcpRxMultiplexId) == 48, "rx id");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaTransmissionFeature, u.keepAlive.interval) == 12, "interval");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaTransmissionFeature, u.keepAlive.multiplexingId) == 16, "mux id");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaTransmissionFeature, u.keepAlive.addr) == 24, "addr");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaTransmissionFeature, u.keepAlive.port) == 128, "port");

typedef struct VyraMediaLineInfo {
    uint32_t value;
    uint8_t byte0;
    uint8_t byte1;
    uint8_t byte2;
    uint8_t unused;
} VyraMediaLineInfo;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaLineInfo) == 8, "VyraMediaLineInfo size");

typedef struct VyraMediaLocalAddress {
    uint32_t reserved;
    char ip[104];
    uint16_t rtpPort;
    uint16_t rtcpPort;
    uint16_t port3;
    uint16_t port4;
} VyraMediaLocalAddress;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaLocalAddress) == 116, "VyraMediaLocalAddress size");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaLocalAddress, rtpPort) == 108, "RTP port");

typedef struct VyraMediaFlowControlEntry {
    uint32_t streamId;
    uint32_t bitrate;
} VyraMediaFlowControlEntry;
#define VYRA_MEDIA_MAX_FLOW_ENTRIES 32u

/* ---- Devices ----------------------------------------------------------------------------- */

#define VYRA_MEDIA_MAX_DEVICE_TYPES 32u
typedef struct VyraMediaDeviceTypeList {
    uint32_t listNum;
    uint32_t deviceTypeList[VYRA_MEDIA_MAX_DEVICE_TYPES];
    char *info;
    uint32_t infoLen;
} VyraMediaDeviceTypeList;

typedef struct VyraMediaCamPTZValue {
    int32_t value[4];
    int64_t value64;
} VyraMediaCamPTZValue;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaCamPTZValue) == 24, "VyraMediaCamPTZValue size");

#define VYRA_MEDIA_VIDEO_CAP_LEN 36u
#define VYRA_MEDIA_CAMERA_CAP_LEN 1788u
#define VYRA_MEDIA_SPEAKER_MODES_LEN 17156u
#define VYRA_MEDIA_VERIFY_REQUEST_LEN 28u

/* Device callbacks: addresses in this process that the service calls from its own threads. */
typedef void (*VyraMediaVideoCallback)(void);
typedef void (*VyraMediaAudioCallback)(void);

/* Bodies of SET_VIDEO_CALLBACK and SET_AUDIO_CALLBACK, read by the service as they are. */
#pragma pack(push, 4)
typedef struct VyraMediaVideoCallbackBody {
    uint32_t deviceId;
    VyraMediaVideoCallback callback;
} VyraMediaVideoCallbackBody;
#pragma pack(pop)
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaVideoCallbackBody) == 12, "video callback body");

typedef struct VyraMediaAudioCallbackBody {
    uint32_t a;
    uint32_t b;
    uint32_t c;
    uint32_t d;
    VyraMediaAudioCallback callback;
} VyraMediaAudioCallbackBody;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaAudioCallbackBody) == 24, "audio callback body");

/* ---- CHR records ------------------------------------------------------------------------- */

#define VYRA_MEDIA_CHR_MAX_STREAMS 100u
#define VYRA_MEDIA_CHR_MAX_RECORDS 64u
#define VYRA_MEDIA_CHR_STREAM_RECORD 272u
#define VYRA_MEDIA_CHR_DEVICE_RECORD 264u

/* ---- Stream data transfer ---------------------------------------------------------------- */

#define VYRA_MEDIA_TRANSFER_ALLOC 0u
#define VYRA_MEDIA_TRANSFER_FREE 1u
#define VYRA_MEDIA_TRANSFER_WRITE 2u
#define VYRA_MEDIA_TRANSFER_READ 3u
#define VYRA_MEDIA_TRANSFER_MAX_BUFFERS 128u

typedef struct VyraMediaStreamBufferOpt {
    uint32_t op;
    uint32_t wait;
    int32_t count;
    uint32_t reserved;
    QueueBuffer *buffers[VYRA_MEDIA_TRANSFER_MAX_BUFFERS];
} VyraMediaStreamBufferOpt;
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaStreamBufferOpt, buffers) == 16, "buffer slots");
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaStreamBufferOpt) == 16 + 128 * sizeof(void *), "buffer record");

#ifdef __cplusplus
}
#endif

#endif /* VYRA_MEDIACONTROL_TYPES_H */
