/*
 * The media-control client: the calls through which the projection library asks the
 * media-control service (task "MediaCtlSrvTask" of "RedarOdeDivOra" on the bus) for streams,
 * devices, parameters and statistics, and through which the service's media events reach the
 * callbacks registered with VyraMediaInitialize.
 */
#ifndef VYRA_MEDIACONTROL_CLIENT_H
#define VYRA_MEDIACONTROL_CLIENT_H

#include <stdbool.h>
#include <stdint.h>

#include "vyra_mediacontrol_msg.h"
#include "vyra_mediacontrol_types.h"
#include "vyra_mediacontrol_codec_types.h"
#include "vyra_mediacontrol_layout_types.h"

#include "libvyra_mediacontrol_client_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The parameter kind of the real-time statistics of a stream (the stream's channel). */
#define VYRA_MEDIA_PARAM_REALTIME_STATIS VYRA_MEDIA_PARAM_CHANNEL

/* ---- Frame ------------------------------------------------------------------------------
 * Results: 0 or the service's code below MEDIA_ERR_END, the client's MediaClientResult codes,
 * or the convention given with a call (some give -1 or 0 on failure). */

/* Registers the callback of the calling thread, joins the bus and connects to the service:
 * 2 once the service accepted the client, 0 on any failure. Repeat until it returns 2. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaInitialize(VyraMediaEventCallback callback);
/* The service's result word, or -1 when the request could not be made. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaUninitialize(void);
/* 0 with the version text in buffer (bufferLength below 130), -1 on failure. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetVersion(char *buffer, uint32_t bufferLength);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetPlatformVersion(char *buffer, uint32_t bufferLength);

/* ---- Streams ------------------------------------------------------------------------------ */

VYRA_MEDIACONTROL_CLIENT_API int VyraMediaCreateStream(uint32_t streamType, uint32_t *streamId);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaCreateStreamFromSource(uint32_t sourceDeviceType, uint32_t streamType,
                                                                 uint32_t *streamId);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaCreateStreamFromDeviceId(uint32_t deviceId, uint32_t streamType,
                                                                   uint32_t *streamId);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaCreateForkStream(uint32_t forkType, uint32_t streamType, uint32_t *streamId);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaCreateForkStreamFromStreamId(uint32_t streamId, uint32_t streamType,
                                                                       uint32_t *newStreamId);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaStreamUpdateSource(uint32_t streamId, uint32_t source);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaStreamUpdateSourceByStreamId(uint32_t streamId, uint32_t sourceStreamId);
/* The stream's type; 0 when the request cannot be made, -1 for a bad reply. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetStreamType(uint32_t streamId);
/* The stream's state; 0 on any failure. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetStreamState(uint32_t streamId);
/* The source device type when at least 1; 0 otherwise. */
VYRA_MEDIACONTROL_CLIENT_API uint32_t VyraMediaGetStreamSourceDeviceType(uint32_t streamId);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaStartStream(uint32_t streamId);
/* 0, or the client's code of the failure it logged. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaStopStream(uint32_t streamId);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaSuspendStream(uint32_t streamId);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaFreeStream(uint32_t streamId);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaStreamSetParam(uint32_t streamId, uint32_t paramType, const char *text);
/* The reply's result with the parameter text in buffer; MEDIA_ERR_INVALID_PARAM for stream id
 * -1; -1 for a bad reply or a text that does not fit; the bus's code when it cannot be sent. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaStreamGetParam(uint32_t streamId, uint32_t paramType, char *buffer,
                                                         uint32_t bufferLength);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaStreamGetParameters(uint32_t count, const void *types, char *buffer,
                                                              uint32_t bufferLength);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaStreamControl(uint32_t streamId, const char *text);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaStartStreamPreview(uint32_t streamId, const VyraMediaPreviewInfo *info,
                                                             uint64_t *size);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaStopStreamPreview(uint32_t streamId);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaStartStreamsDisplay(uint32_t count, const void *entries);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaStopStreamsDisplay(uint32_t count, const void *entries);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaNotifyViewChange(uint8_t count, const void *entries);
/* Posts the keys of a stream; the client's copy is wiped once sent. -1 for a null record. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetCryptoInfo(uint32_t streamId, const VyraMediaCryptoInfo *info);

/* ---- Transmission parameters and flow control --------------------------------------------- */

VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetTransmissionParam(uint32_t streamId,
                                                               const VyraMediaTransmissionParam *param);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetTransmissionFeatures(uint32_t streamId,
                                                                  const VyraMediaTransmissionFeature *feature);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetTransmissionParam(uint32_t streamId, VyraMediaTransmissionParam *param);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetTransmissionLineParam(uint32_t userId, const VyraMediaLineInfo *line);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetLineLogThreshold(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaRequestLocalAddress(const VyraMediaLocalAddress *request,
                                                              VyraMediaLocalAddress *answer);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaFreeLocalAddress(const VyraMediaLocalAddress *address);
/* Asks the engine to request the bitrate from the device for the stream: the stream-control
 * call's result. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaRequestFlowControl(uint32_t streamId, uint32_t bitrate);
/* 1 to 32 entries, sent to the first entry's stream; -1 when nothing is sent for the count. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaRequestMultiFlowControl(uint32_t count,
                                                                  const VyraMediaFlowControlEntry *entries);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaMsgDispatch(const void *data, uint32_t length);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaRequestFlowByWebServer(const void *request);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaRequestFreeLocalAddress(void);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetRealTransmissionInfo(void);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaRequestKeyFrame(void);

/* ---- Devices ------------------------------------------------------------------------------ */

VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetDevicesInfo(uint32_t deviceType, char *info, uint32_t infoLen);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetDeviceInfoById(uint32_t deviceId, char *info, uint32_t infoLen);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetDevicesInfoByType(VyraMediaDeviceTypeList list);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaDeviceControl(uint32_t deviceId, const char *text);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaDeviceControlByType(void);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetCamPTZValueAccurate(uint32_t deviceId, VyraMediaCamPTZValue value);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetCamPTZValueAccurate(uint32_t deviceId, VyraMediaCamPTZValue *value);
VYRA_MEDIACONTROL_CLIENT_API uint32_t VyraMediaDeviceIdType(uint32_t deviceId);
VYRA_MEDIACONTROL_CLIENT_API uint32_t VyraMediaGetAvailableDeviceNum(void);
VYRA_MEDIACONTROL_CLIENT_API uint32_t VyraMediaGetAvailableDeviceType(uint32_t count, uint32_t *types);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetAudioBusinessIsSupported(uint32_t value);
VYRA_MEDIACONTROL_CLIENT_API bool VyraMediaGetByomIsSupported(void);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetVideoCallback(uint32_t deviceId, VyraMediaVideoCallback callback);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetAudioCallback(uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                                                           VyraMediaAudioCallback callback);
/* list: VYRA_MEDIA_SPEAKER_MODES_LEN bytes. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetSpeakerModeList(void *list);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetSpeakerMode(uint32_t deviceId, uint32_t mode);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetFilterWindowMaxNum(void);
/* request: VYRA_MEDIA_VERIFY_REQUEST_LEN bytes. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaVerifyImage(const char *filePath, const void *request);
/* cap: VYRA_MEDIA_CAMERA_CAP_LEN bytes. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetCamCapability(uint32_t deviceId, void *cap);
/* The low 8 bits of state are sent; any value but 0 closes the cover. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetPrivacyCoverState(uint32_t state);

/* ---- CHR records -------------------------------------------------------------------------- */

/* records: room for 64 records (272 bytes each for streams, 264 for devices). */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaStreamGetChrParameters(uint32_t count, const uint32_t *streamIds,
                                                                 void *records, uint32_t *recordCount);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaDeviceGetChrParameters(void *records, uint32_t *recordCount);

/* ---- Stream data transfer ------------------------------------------------------------------ */

/* Allocates, frees, writes or reads buffers of a transfer stream's queue: the operation's
 * result, or -1. The second argument is not used. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaStreamTransfer(uint32_t streamId, uint32_t unused,
                                                         VyraMediaStreamBufferOpt *opt);

/* ---- Codecs ------------------------------------------------------------------------------- */

/* The service's codec lists. Every failure gives 0, as "no capability" does. The record calls
 * fill at most count records (video records accumulate codecDeviceType: pass them zeroed). */
VYRA_MEDIACONTROL_CLIENT_API uint32_t VyraMediaGetVideoCodecCapabilityNumber(void);
VYRA_MEDIACONTROL_CLIENT_API uint32_t VyraMediaGetVideoCodecCapabilities(VyraMediaVideoCodecCapability *caps,
                                                                         uint32_t count);
VYRA_MEDIACONTROL_CLIENT_API uint32_t VyraMediaGetAudioCodecCapabilityNumber(void);
VYRA_MEDIACONTROL_CLIENT_API uint32_t VyraMediaGetAudioCodecCapabilities(VyraMediaAudioCodecCapability *caps,
                                                                         uint32_t count);
/* cap: VYRA_MEDIA_VIDEO_CAP_LEN bytes; its word at +24 tells whether the codec lists could not
 * be read (1) or could (0). 0, or -1 on any failure. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetVideoCapability(void *cap);

/* Codec descriptions and options of a stream, sent as JSON to its codec control: 16010004 for
 * a null record, stream id -1 or a list that cannot be written (count 1 to 16), else the
 * result of VyraMediaStreamSetParam. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetVideoDecoderParam(uint32_t streamId, const VyraMediaVideoCodecParam *param,
                                                               uint32_t count);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetVideoEncoderParam(uint32_t streamId,
                                                               const VyraMediaVideoCodecParam *param);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetAudioDecoderParam(uint32_t streamId, const VyraMediaAudioCodecParam *param,
                                                               uint32_t count);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetAudioEncoderParam(uint32_t streamId,
                                                               const VyraMediaAudioCodecParam *param);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetVideoDecoderParamEx(uint32_t streamId,
                                                                 const VyraMediaVideoDecoderParamEx *param);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetVideoEncoderParamEx(uint32_t streamId,
                                                                 const VyraMediaVideoEncoderParamEx *param);
/* A single feature, sent to the codec control of the stream's type. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetVideoFeature(uint32_t streamId, const VyraMediaVideoFeature *feature);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetAudioFeature(uint32_t streamId, const VyraMediaAudioFeature *feature);
/* 16010004 for a null region, otherwise 0 (whether or not it could be sent). */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetCaptureRegion(uint32_t streamId, const VyraMediaCaptureRegion *region);
/* 0 when found or when the query could not be made (isSupported tells them apart); 16010004
 * when the type (0 to 13) is invalid or not listed. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetVideoSoftHardCodecInfo(uint32_t videoCodecType,
                                                                    VyraMediaSoftHardCodecInfo *info);
/* Not available: -1. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetVideoCodecRealParam(void);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetAudioCodecRealParam(void);

/* ---- Screen information records ------------------------------------------------------------ */

/* 0 with *text a new JSON text (released with VyraMediaFreeScreenSerializedInfo), -1 on failure. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSerializeScreenInfo(const VyraMediaScreenInfo *info, char **text);
/* 0 with *info a new record tree (released with VyraMediaFreeScreenInfo); 16010004 for a null
 * argument, text that is not JSON or no memory for the top record; 16010006 when the JSON does
 * not describe valid screen information (trees deeper than VYRA_MEDIA_MAX_LAYOUT_DEPTH or with more
 * than VYRA_MEDIA_MAX_LAYOUT_NODES nodes too). */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaDeserializeScreenInfo(const char *text, VyraMediaScreenInfo **info);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaFreeScreenInfo(VyraMediaScreenInfo **info);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaFreeScreenSerializedInfo(char **text);

/* ---- Layout requests ------------------------------------------------------------------------ */

/* A new request for a supported mode (rows and columns count for modes 768, 1280 to 1282, 1536
 * and 1537 only); null for another mode or rows and columns out of range. */
VYRA_MEDIACONTROL_CLIENT_API VyraMediaLayoutRequest *VyraMediaCreateLayoutRequest(VyraMediaLayoutMode mode, int rows,
                                                                                  int columns);
/* Placements: 0, or -1 when nothing was changed. A sub-request's text is copied. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetLargeViewToLayoutRequest(VyraMediaLayoutRequest *request,
                                                                      const VyraMediaViewInfo *view);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetGridViewToLayoutRequest(VyraMediaLayoutRequest *request, int column,
                                                                     int row, const VyraMediaViewInfo *view);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetSubLargeLayout(VyraMediaLayoutRequest *request,
                                                            const VyraMediaLayoutRequest *sub);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetSubGridLayout(VyraMediaLayoutRequest *request, int column, int row,
                                                           const VyraMediaLayoutRequest *sub);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaFreeLayoutRequest(VyraMediaLayoutRequest **request);

/* ---- Available layouts and lookups ---------------------------------------------------------- */

VYRA_MEDIACONTROL_CLIENT_API void VyraMediaFreeAvailableLayoutInfo(VyraMediaAvailableLayoutInfo **info);
/* The view showing the application window (package, class, task id) on the screens' foreground
 * layouts, else among the background views: 0 with *view filled; 16010004 when nothing matches
 * or an argument is null; -1 when background views are counted but missing. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetViewInfoByApplication(const VyraMediaScreenInfo *screens,
                                                                   const VyraMediaApplicationInfo *app, int taskId,
                                                                   VyraMediaViewInfo *view);
/* The layout node of screen that holds a view of viewType (the node placing a content-only node
 * rather than that node), or null. The answer points into screen's record. */
VYRA_MEDIACONTROL_CLIENT_API VyraMediaLayout *VyraMediaGetViewTypeInLayout(VyraMediaScreen *screen,
                                                                           VyraMediaViewType viewType);
/* The same for an application of the class (1: meeting-room applications of other vendors). */
VYRA_MEDIACONTROL_CLIENT_API VyraMediaLayout *VyraMediaGetAppInLayout(VyraMediaScreen *screen,
                                                                      VyraMediaViewAppType appType);
/* Entry points without function: -1, and nothing. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaDeserializeViewList(void);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaFreeViewList(void);

/* ---- Layout and view requests --------------------------------------------------------------- */

VYRA_MEDIACONTROL_CLIENT_API void VyraMediaSetViewAttribute(uint32_t streamId, VyraMediaViewAttribute attribute);
/* The bus's result of the send; -1 without memory for the request. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetTripleScreenView(uint32_t boxType, VyraMediaTripleScreenInfo info);
/* Not available: -1. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaRequestForegroundLayout(void);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaRequestFloatingLayout(void);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaCancelLayout(uint32_t id);
/* 0 once posted, -1 for a null request or a failed post. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaUpdateLayoutMode(uint32_t viewId, const VyraMediaLayoutRequest *request);
/* 0 with *info a new record (released with VyraMediaFreeScreenInfo); 16010005, 16010006 or
 * 16010008. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetScreenInfo(VyraMediaScreenInfo **info);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetTripleScreenView(int boxType, VyraMediaTripleScreenInfo *info);
/* Fills at most capacity records of modes and sets *count to their number: 0; -1 for a missing
 * or unreadable reply; 16010005 or 16010008. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetTripleAvailableMode(int boxType, VyraMediaTripleScreenInfo *modes,
                                                                 uint32_t capacity, int *count);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaSwitchFloatingView(uint32_t viewId);
VYRA_MEDIACONTROL_CLIENT_API bool VyraMediaCanSwitchScreen(void);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaSwitchScreen(void);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaCloneScreen(bool clone);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaHideView(uint32_t viewId, bool hidden);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaUpdateView(void);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaMaximizeView(uint32_t viewId);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaClearViewAttribute(uint32_t streamId, uint32_t attributeType);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaReplaceViewStream(uint32_t streamId, uint32_t replacedStrmId);
/* 0 with *info a new record (released with VyraMediaFreeAvailableLayoutInfo), or -1. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetAvailableLayoutInfo(VyraMediaAvailableLayoutInfo **info);
/* The bus's result of the post; -1 without memory for the request. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetLayoutPolicy(int policy);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetOutputCapabilities(VyraMediaOutputCapabilities *capabilities);
/* A VyraMediaOutputPolicy; VYRA_MEDIA_OUTPUT_POLICY_NONE on any failure. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetOutputPolicy(void);

/* ---- Application, activity, surface and platform requests ----------------------------------- */

/* Results: the service's result, or -1 on any failure (null names are sent as ""). */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaOpenApplication(const VyraMediaApplicationTask *task);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaReturnApplicationView(const VyraMediaApplicationTask *task);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaReturnHomeView(void);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaActivityStatus(VyraMediaLayoutMode mode,
                                                         const VyraMediaApplicationTask *tasks, uint32_t taskCount,
                                                         VyraMediaDisplayAttr display);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaFreezeShareApplication(const VyraMediaApplicationTask *task,
                                                                 bool isFreeze);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetApplicationTask(uint32_t streamId, const VyraMediaApplicationTask *task);
/* Surface and window descriptions, posted as they are: 0, or -1 (a null text is not sent). The
 * clear calls send the same message: the text tells the service what to clear. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetSurfaceViewInfo(const char *info);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaClearSurfaceViewInfo(const char *info);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetSurfaceInfo(const char *info);
VYRA_MEDIACONTROL_CLIENT_API void VyraMediaClearSurfaceInfo(const char *info);
/* The service's result with *queueId set from a well-formed reply; -1 on any failure. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetBufferQueueFromDevice(uint32_t streamId, int selector,
                                                                   uint32_t *queueId);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetBufferQueueToDevice(uint32_t streamId, int selector, uint32_t queueId);
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaSetAndroidProjection(int value, uint32_t handle);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_MEDIACONTROL_CLIENT_H */
