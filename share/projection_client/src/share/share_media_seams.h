/*
 * What the capability negotiation and the share dialogue ask of the media side (share media,
 * mirroring, the BYOM virtual devices) and of reverse control. The media side implements these;
 * in a build without a media engine they answer as an engine that opens everything and moves no
 * picture.
 */
#ifndef PROJECTION_CLIENT_SHARE_MEDIA_SEAMS_H
#define PROJECTION_CLIENT_SHARE_MEDIA_SEAMS_H

#include <stdint.h>

#include <string>

#include "ctrl_frame_records.h"

namespace Json {
class Value;
}

/* Media device types of the media engine. */
#define MEDIA_DEVICE_TYPE_AUDIO_OUT 0x10f0000u
#define MEDIA_DEVICE_TYPE_AUDIO_SHARE 0x10e0000u
#define MEDIA_DEVICE_TYPE_VIRTUAL_VIDEO 0x11a0000u
/* The audio devices' names: the BYOM virtual device and the share audio device. */
#define PROJECTION_BYOM_DEVICE_NAME "VyraByom"
#define PROJECTION_SHARE_AUDIO_DEVICE_NAME "Corvalink"

/* RTCP packets received on the share video stream ("totalControlRecvPackets" of its real-time
 * statistics); 0 without a share video stream. The heartbeat watches it while sharing. */
uint32_t ProjectionClientShareRtcpPackets(void);

/* ---- share media block ---- */
uint32_t ProjectionClientSetLocalCapToAirBasic(void);
uint32_t ProjectionClientSetLocalVideoCaps(void);
/* Copies the 640-byte capability record of 20004. */
uint32_t ProjectionClientGetMediaCapRecord(CtrlMediaCapRecord *out);
void ProjectionClientSetEncryptFlag(uint32_t flag);
void ProjectionClientSetEncryptMode(uint32_t mode);
void ProjectionClientSetDisplayMode(uint32_t mode);
void ProjectionClientResetRemoteRtpPort(uint32_t port);
/* Stores the device's 92-byte encoder setting; *ask20007 tells whether 20007 must follow. */
uint32_t ProjectionClientSetMediaCapsParams(const uint8_t *record, uint32_t *ask20007, uint32_t confState);
/* The ten values of 20007 for type 0 (real-time) or 1 (policy). */
uint32_t GetActualEncodeParams(uint32_t type, CtrlAuxParameter *out);

/* ---- share media channel and encoder ---- */
uint32_t ProjectionClientOpenMediaChannel(uint32_t mediaHandle, uint32_t confState);
uint32_t ProjectionClientUpdateMediaChannel(uint32_t mediaHandle, uint32_t confState);
uint32_t ProjectionClientStartRealtimeFrameTimer(void);
/* Frees the real-time frame timer and closes the share media channel (the encoder's close). */
uint32_t ProjectionClientStopRealtimeFrameTimer(void);
uint32_t ProjectionClientCloseMediaChannel(void);
uint32_t ProjectionClientForceSendIFrame(void);
uint32_t ProjectionClientChangeDataRate(uint32_t mediaHandle, uint32_t codeRate, uint32_t confState);
uint32_t ProjectionClientChangeFrameRate(uint32_t mediaHandle, uint32_t frameRate, uint32_t confState);
uint32_t ProjectionClientSetMouseHiddenState(uint32_t state);
uint32_t ProjectionClientSetMouseShape(uint32_t shape);
uint32_t ProjectionClientMtuControl(void);
void ProjectionClientRecreateVideoEncoder(void);

/* ---- share audio and media devices ---- */
uint32_t ProjectionClientFreeAudioShareStream(void);
void ProjectionClientStartAudioShare(void);
uint32_t ProjectionClientSetDeviceEnable(uint32_t enable, const char *name);
/* The media engine's id of the device of that type and name, or -1. */
int32_t ProjectionClientGetDevicesInfo(uint32_t type, const char *name);
/* The "deviceName" of a device's own description: 0, or 1 with an empty name when it cannot be
 * read. */
uint32_t ProjectionClientGetDeviceName(uint32_t deviceId, std::string *name);
int32_t GetSupportVideoVirtualDevice(uint32_t type);

/* ---- the BYOM device manager's event slots ----
 * What a meeting application on this computer does with the virtual devices: the slot asks the
 * room device to open or close its real device. */
enum ProjectionVDevEventSlot : uint32_t {
    VDEV_EVENT_CAMERA_OPENED = 0,
    VDEV_EVENT_CAMERA_REOPEN = 1,
    VDEV_EVENT_CAMERA_CLOSED = 2,
    VDEV_EVENT_MICROPHONE_OPENED = 3,
    VDEV_EVENT_MICROPHONE_CLOSED = 4,
    VDEV_EVENT_SPEAKER_OPENED = 5,
    VDEV_EVENT_SPEAKER_CLOSED = 6,
};
/* Runs one slot; the size and frame rate count only for VDEV_EVENT_CAMERA_OPENED. */
void ProjectionVDevRunEventSlot(uint32_t slot, int32_t width, int32_t height, int32_t fps);
/* Test hook: sees every slot run (null: none). */
typedef void (*ProjectionVDevEventWatch)(uint32_t slot, int32_t width, int32_t height, int32_t fps);
void ProjectionClientSeamWatchVDevEvents(ProjectionVDevEventWatch watch);

/* ---- BYOM virtual devices ---- */
void ProjectionClientDisableVirtualDevices(void);
/* The library's end: every virtual device off, their ids forgotten. */
void ProjectionClientVDevUninit(void);
void ProjectionClientVDevUpdate(uint32_t cameraFree, uint32_t micFree, uint32_t speakerFree);
void ProjectionClientVDevCameraInUse(void);

/* ---- mirroring side of the capability exchange ---- */
struct MediaCapRecord;
struct ProjectionMirrorCaps;
/* The mirror decode capability (8 words) as event 302 carries it. */
#define MIRROR_DECODE_CAPS_LEN 32u
/* Fills the device's mirror encode list of the 31005 record from its "mirrorProjection". */
void ProjectionClientParseMirrorVideoEncodeCaps(const Json::Value &mirrorProjection, MediaCapRecord *out);
/* Resets the mirror decode capability (its size by the 4K flag). */
void ProjectionClientInitCapabilities(void);
/* Lowers the mirror decode capability to the best entry of the device's encode list. */
void MirrorCastCapabilities(const MediaCapRecord &caps);
/* The capabilities-valid word the 31005 handler sets before every reset. */
void ProjectionClientSetMirrorCapsValid(uint32_t valid);
ProjectionMirrorCaps ProjectionClientGetMirrorDecodeCaps(void);
/* Event 302 with the stored mirror capabilities (nothing before 31005 was handled). */
void ProjectionClientSyncMediaCaps(void);
/* Reads "mirrorProjection" of 40004's "controlCap" into the four values (unchanged when absent). */
void ProjectionClientParseMirrorProjectionCaps(const Json::Value &controlCap, uint32_t imageCtl[2],
                                               uint32_t *multiDetection, uint32_t *annotation);

/* ---- test hooks (never exported) ---- */
/* Reverse control counts its starts and stops here. */
void MediaSeamCountReverseCtrl(bool start);
struct MediaSeamCounts {
    uint32_t reverseStart;
    uint32_t reverseStop;
};
MediaSeamCounts MediaSeamGetCountsForTest(void);
void MediaSeamResetForTest(void);

#endif /* PROJECTION_CLIENT_SHARE_MEDIA_SEAMS_H */
