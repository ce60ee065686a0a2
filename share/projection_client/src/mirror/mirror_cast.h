/*
 * The mirror media block: what this computer keeps of a mirror of the room device's screen (the
 * decoder channel, the media session, the device's status notice), one per process, made when
 * the media service starts and freed when it stops.
 */
#ifndef PROJECTION_CLIENT_MIRROR_CAST_H
#define PROJECTION_CLIENT_MIRROR_CAST_H

#include <stddef.h>
#include <stdint.h>

#include <functional>

#include "corvalink_projection_records.h"

#define MIRROR_STATUS_SCREENS 32u

/* The device's status notice (42001) as the mirror tool bars read it; the first 296 bytes are
 * the application's CorvalinkMirrorStatus, the touch state follows. */
struct MirrorStatusRecord {
    uint32_t camera;
    uint32_t mic;
    uint32_t volume;
    uint32_t brightness;
    uint32_t screenNum;
    uint32_t mirrorProjectScreen;
    uint32_t annotationState;
    uint32_t screenshotState;
    struct {
        uint32_t index;
        uint32_t property;
    } screens[MIRROR_STATUS_SCREENS];
    uint32_t homePageState;
    uint32_t rollbackState;
    uint32_t touchState;
};
static_assert(sizeof(MirrorStatusRecord) == 300, "mirror status record");
static_assert(offsetof(MirrorStatusRecord, screens) == 32 && offsetof(MirrorStatusRecord, homePageState) == 288 &&
                  offsetof(MirrorStatusRecord, rollbackState) == 292 && offsetof(MirrorStatusRecord, touchState) == 296,
              "mirror status offsets");
static_assert(offsetof(MirrorStatusRecord, homePageState) == offsetof(CorvalinkMirrorStatus, homePageState) &&
                  offsetof(MirrorStatusRecord, screens) == offsetof(CorvalinkMirrorStatus, screens) &&
                  sizeof(CorvalinkMirrorStatus) == offsetof(MirrorStatusRecord, touchState),
              "the application's record is the status record without the touch state");

/* The decoder channel of the mirror (its first fields as every channel record has them). */
struct MirrorDecodeChannel {
    uint32_t protocolClass;
    uint32_t classWord;
    uint32_t streamId;
    uint32_t deviceId;
    uint32_t dataRate; /* kbit/s */
    uint16_t rtpMultiplexId;
    uint16_t rtcpMultiplexId;
    uint32_t protocol;
    uint32_t maxBandwidth;
    uint32_t frameRate;
    uint32_t payloadCount; /* "ptNum" */
    uint32_t width;
    uint32_t height;
    uint32_t profile;
    uint32_t level;
};

struct MirrorBasic {
    uint32_t size;
    MirrorDecodeChannel decoder;
    uint32_t mediaSessionId; /* 0: none */
    uint32_t decoderOpen;
    MirrorStatusRecord status;
    uint32_t stopRequested; /* the user stopped the mirror */
};

/* Makes the block (zero-filled, the decoder channel's creation values); 1 when it cannot. */
uint32_t MirrorCastBlockInit(void);
void MirrorCastBlockFree(void);
/* Runs fn on the block under its lock; false without a block. */
bool ProjectionClientWithMirrorBlock(const std::function<void(MirrorBasic &)> &fn);
/* Copies the mirror decode capability into the decoder channel; 1 without the block or the
 * configuration. */
uint32_t AirCM_SetMirrorCastCommonCaps(void);
/* A copy of the mirror decode capability; false without the configuration. */
struct ProjectionMirrorCaps;
bool MirrorCastDecodeCaps(ProjectionMirrorCaps *out);
/* Device message 42001: the device's status notice, event 204. */
uint32_t ProjectionBoardNoticeDevicesStatus(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
/* Device message 42000: the device's tool-bar notices, each stored and told to the application. */
uint32_t MirrorCastDeviceNoticeDispatch(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2);
/* The application's mirror requests on "dpCltProc" (internal messages 19 to 30): the controls of
 * a running mirror (24 to 30) go to the device as 45000; the session's own requests (19 to 23)
 * to the mirror session. */
uint32_t MirrorSessionRequestProc(uint32_t id, const uint8_t *body, uint32_t len);
/* Puts the mirror's device message handlers into the control channel's table. */
void MirrorCastRegisterHandlers(void);

#endif /* PROJECTION_CLIENT_MIRROR_CAST_H */
