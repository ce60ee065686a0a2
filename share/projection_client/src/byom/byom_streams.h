/*
 * The receive streams of the room device's media: the BYOM block (the device's camera video and
 * microphone audio received into decode streams, the virtual camera stream fed from them) and the
 * codec words the decode streams are configured with; also the video decoder parameters shared
 * by the BYOM camera stream and the mirror's decoder stream.
 */
#ifndef PROJECTION_CLIENT_BYOM_STREAMS_H
#define PROJECTION_CLIENT_BYOM_STREAMS_H

#include <stdint.h>

#include <functional>

#include "projection_client_capture_stream.h"

/* Stream types and devices of the BYOM camera picture. */
#define MEDIA_STREAM_VIRTUAL_CAMERA 0x4250000u
#define MEDIA_DEVICE_VIRTUAL_IN 0x1130000u
/* The picture the virtual camera shows while no video comes from the device; a file of the
 * installation, resolved against the program folder. */
#define BYOM_PLACEHOLDER_PICTURE "./config/video/vcamera_invalid.dat"
/* What the BYOM audio capability always records. */
#define BYOM_AUDIO_BIT_RATE 64000u
#define BYOM_AUDIO_PAYLOAD 116u
#define BYOM_COMMON_PAYLOAD 106u

/* The codec words of the BYOM camera's decode stream. */
struct ByomVideoCodecWords {
    uint32_t format; /* 1 H.264, 2 H.265 */
    uint32_t bitRate;
    uint32_t frameRate;
    uint32_t payloadType;
    uint32_t width;
    uint32_t height;
    uint32_t profile;
    uint32_t level;
    uint32_t packetMode;
};

/* The common capabilities of the BYOM camera, and their second copy (payload type 106). */
struct ByomCommonCaps {
    uint32_t profile;
    uint32_t level;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t bandwidth;
    uint32_t fec;
    uint32_t payloadCount;
    struct {
        uint32_t profile;
        uint32_t level;
        uint32_t width;
        uint32_t height;
        uint32_t frameRate;
        uint32_t payloadType;
    } second;
};

struct ByomAudioCaps {
    uint32_t format;
    uint32_t channels;
    uint32_t sampleRate;
    uint32_t pcm;
    uint32_t bitRate;
    uint32_t payloadType;
    uint32_t further;
};

/* The BYOM media block. */
struct ByomBasic {
    uint32_t size = 0;
    ChannelParams video{};
    ChannelParams audio{};
    ByomVideoCodecWords codec{};
    ByomCommonCaps common{};
    ByomAudioCaps audioCaps{};
    uint32_t virtualCameraStreamId = MEDIA_ID_NONE;
};

/* Runs fn on the block under its lock; false without a block. fn must not call the media-control
 * service (the camera unplug takes the same lock on the service's notification thread). */
bool ProjectionClientWithByomBlock(const std::function<void(ByomBasic &)> &fn);

/* Stores the BYOM parameters of an open (the codec words, the audio capability with its fixed
 * bit rate and payload type) into the block; the caller holds the block. */
struct ByomRecvParams;
void ByomStoreCapsParam(const ByomRecvParams &params, ByomBasic &block);

/* ---- the decode streams' ids (kinds 3, 4 and 6 keep them in their own blocks) ---- */
/* The stream and device id of a receive kind; false for another kind or without its block. */
bool ProjectionClientReceiveStreamIds(uint32_t kind, uint32_t *streamId, uint32_t *deviceId);
/* Stores them; false for another kind or without its block. */
bool ProjectionClientStoreReceiveStreamIds(uint32_t kind, uint32_t streamId, uint32_t deviceId);

/* ---- video decoder parameters of kinds 3 and 6 ---- */
struct VideoDecoderInputs {
    uint32_t format;
    uint32_t bitRate;
    uint32_t frameRate;
    uint32_t width;
    uint32_t height;
    uint32_t profile;
    uint32_t level;
    uint32_t packetMode;
};
/* The payload type of a format and profile (H.265: 124 for profile word 2, else 123; H.264: 105,
 * 106, 107 for profiles 66, 77, 100); false for any other. */
bool ProjectionClientVideoCodecPayload(uint32_t format, uint32_t profile, uint32_t *payload);
/* The anti-loss value of a kind for the configured FEC mode (kind 3: 1, 2, 4 for modes 0, 1, 2,
 * else 0; kind 6 always 0). */
uint32_t ProjectionClientDecoderAntiLoss(uint32_t kind, int32_t fecMode);
/* Sends the 192-byte decoder record and the anti-loss feature of a kind 3 or 6 stream; the
 * channel gets its payload type and a cleared packetisation word. 1 on any failure. */
uint32_t ProjectionClientSetStreamDecoderParam(uint32_t kind, ChannelParams *channel);

/* The BYOM capabilities of this computer: none beyond the device's (0, nothing filled). */
uint32_t ProjectionClientGetByomLocalCaps(void);

#endif /* PROJECTION_CLIENT_BYOM_STREAMS_H */
