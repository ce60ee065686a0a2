/*
 * The share streams of the media-control service: the channel record of each stream kind, the
 * stream-kind table (create, set the encoder parameters), the create/start/stop/free steps, the
 * open, update and close of the whole share channel, the display screen switch and the local and
 * remote RTP addresses of the streams; also the device's rate, frame-rate, I-frame and mouse
 * requests that reach the running streams.
 */
#ifndef PROJECTION_CLIENT_CAPTURE_STREAM_H
#define PROJECTION_CLIENT_CAPTURE_STREAM_H

#include <stdint.h>

#include <functional>

#include "projection_client_internal.h"
#include "projection_client_transportadapt.h"

/* Media type ids of the streams and devices the share uses. */
#define MEDIA_STREAM_VIDEO_ENCODE 0x4010000u
#define MEDIA_STREAM_VIDEO_DECODE 0x4020000u
#define MEDIA_STREAM_AUDIO_SHARE 0x4070000u
#define MEDIA_STREAM_AUDIO_BYOM 0x4080000u
#define MEDIA_STREAM_MOUSE 0x40b0000u
#define MEDIA_STREAM_DISPLAY 0x41a0000u
#define MEDIA_DEVICE_SCREEN_IN 0x1170000u
#define MEDIA_DEVICE_MICROPHONE 0x10e0000u
/* No stream, no device. */
#define MEDIA_ID_NONE 0xFFFFFFFFu

/* The channel record of one stream kind (copied whole when the encoder is updated). */
struct ChannelParams {
    uint32_t protocolClass;
    uint32_t classWord;
    uint32_t streamId;
    uint32_t deviceId;
    uint32_t avgRate;       /* kbit/s */
    uint32_t protocolCode;
    uint32_t codecWord;
    uint32_t payloadType;
    uint8_t profileIdc;
    uint8_t spare0;
    uint16_t levelIdc;
    uint32_t width;
    uint32_t height;
    uint32_t quality;
    uint32_t maxRate;       /* kbit/s */
    uint32_t frameRate;
    uint32_t minFrameRate;
    uint32_t packetMode;
    uint32_t spare1;
    uint8_t effectPriority;
    uint8_t flagA;
    uint8_t flagB;
    uint8_t spare2;
    uint32_t scrFormat;
    uint32_t needRecreateEncoder;
};
static_assert(sizeof(ChannelParams) == 80, "channel record");

/* The data-size record of the last encode decision. */
struct ShareDataSize {
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
};
static_assert(sizeof(ShareDataSize) == 12, "data-size record");

/* What the share streams keep between calls (guarded by the share's media lock). */
struct ShareStreamState {
    ChannelParams video;
    ChannelParams audio;   /* kinds 0 and 5 */
    ChannelParams mouse;
    uint32_t primaryDisplay;
    uint32_t secondaryDisplay;
    uint32_t forkDisplay;
    uint32_t primarySnapshotQueue;    /* shared-memory queues the screen snapshots come through */
    uint32_t secondarySnapshotQueue;
    uint32_t encoderOpen;
    uint32_t skipFrame;
    uint32_t emptyFrame;
    uint32_t inConference;
    uint32_t baseFrameRate;
    uint32_t flowBandwidth;
    uint32_t capsApplied;
    ShareDataSize dataSize;
    uint32_t shareType;
    uint32_t shareCompanion;
};

/* Runs fn on the share's stream state under the media lock (the lock is recursive: open, close
 * and update call the stream steps inside it). */
void ProjectionClientWithShareStreams(const std::function<void(ShareStreamState &)> &fn);
/* Every stream and device id of the share channels, the display streams and the encoder-open flag
 * back to their start values (start-up and tests). */
void ProjectionClientResetShareStreams(void);
/* The channel record of a share kind (0, 1, 2, 5) inside the state, or null. */
ChannelParams *ProjectionClientShareChannel(ShareStreamState &s, uint32_t kind);
/* The stream id of a kind (MEDIA_ID_NONE for none or an unknown kind). */
uint32_t ProjectionClientGetStreamId(uint32_t kind);

/* ---- device commands (VyraMediaDeviceControl; each returns the command's result) ---- */
int ProjectionClientEnableDevice(uint32_t deviceId, uint32_t on);
int ProjectionClientActivateDevice(uint32_t deviceId, uint32_t on);
int ProjectionClientSetDeviceMute(uint32_t deviceId, uint32_t on);
/* Activate, then mute; unmute, then deactivate: each stops at the first failing command. */
int ProjectionClientActivateAndMute(uint32_t deviceId);
int ProjectionClientUnmuteAndDeactivate(uint32_t deviceId);

/* ---- the steps of one stream ---- */
uint32_t ProjectionClientCreateMediaStream(uint32_t kind, ChannelParams *channel);
uint32_t ProjectionClientFreeMediaStream(uint32_t kind);
uint32_t CreateAndStartStream(uint32_t kind, ChannelParams *channel);
uint32_t StopAndFreeStream(uint32_t kind, ChannelParams *channel);
uint32_t ProjectionClientSetStreamEncoderParam(uint32_t kind, ChannelParams *channel);
uint32_t ProjectionClientSetStreamRtpParam(uint32_t kind, const ChannelParams *channel);
uint32_t ProjectionClientSetStreamCrypto(uint32_t kind, const ChannelParams *channel);
uint32_t ProjectionClientUpdateVideoDisplayScreen(void);
/* The session defaults of the video share channel; 1 for a zero request. */
uint32_t ProjectionClientCreateSession(uint32_t request, uint32_t *outId);
/* Closes the share (the encoder's close). */
uint32_t CloseMediaChannel(void);

/* ---- the share's timers ---- */
/* The application's callbacks kept in the media block (null when none or without the block). */
ProjectionRealTimeReportCallback ProjectionClientRealTimeReportCallback(void);
CorvalinkScreenSizeCallback ProjectionClientScreenSizeNotifyCallback(void);
/* One tick of each timer, as the timer thread runs it (the tests call them directly). */
void ProjectionClientRealtimeFrameTick(void);
void ProjectionClientScreenSizeTick(void);

/* ---- the I-frame limiter's clock (tests step it) ---- */
typedef uint64_t (*ProjectionShareClock)(void);
void ProjectionClientSeamSetShareClock(ProjectionShareClock clock);

#endif /* PROJECTION_CLIENT_CAPTURE_STREAM_H */
