/*
 * The video service's hooks into the O&M services: its start with the configuration service,
 * the keys it reads at start and the change handlers of the keys it owns, the camera
 * configuration at start and on change, and its registration with device management and
 * inspection.
 */
#ifndef VYRA_VIDEO_CONFIG_H
#define VYRA_VIDEO_CONFIG_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_om_config_client.h"
#include "vyra_om_inspect_engine_client.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Ids the change handlers receive. */
#define VIDEO_CFG_ID_SEC_SMALL_LOST 100u
#define VIDEO_CFG_ID_MAIN_STREAM_SRC 101u
#define VIDEO_CFG_ID_COM_ID 102u
#define VIDEO_CFG_ID_CAM_TYPE 103u
#define VIDEO_CFG_ID_THIRD_PARTY_PTZ 106u
#define VIDEO_CFG_ID_EDID_COMPAT 112u
#define VIDEO_CFG_ID_PRIVACY_COVER 26u

/* Marker of a value that is not a number. */
#define VIDEO_CFG_INVALID_NUMBER 0xFFFFFFFu
#define VIDEO_CAM_PORT_NUM 16u
#define VIDEO_CAM_COM_ID_NUM 5u
#define VIDEO_PRESET_MIGRATED 255u
#define VIDEO_PRESET_VALUE_NUM 41u
#define VIDEO_PRESET_ID_NUM 32u

/* Device-management events the service reacts to. */
#define VIDEO_DEVM_EVENT_PRIVACY_COVER_CLOSE 13u
#define VIDEO_DEVM_EVENT_CAM_SLEEP 19u
#define VIDEO_DEVM_EVENT_CAM_AWAKE 20u
#define VIDEO_DEVM_EVENT_CAM_VERSION 104u
#define OSV_E_MSG_CAMERA_PRIVACY_COVER_CLOSE 0xA019u

typedef int (*VideoCfgHandler)(uint32_t id, const VyraOmConfigItemCollection *collection);

/* One watched key: the dispatcher matches the key without regard to case. A handler that
 * another part of the service owns is null until that part is built. */
typedef struct VideoCfgKeyEntry {
    const char *cfgName;
    uint32_t cfgId;
    VideoCfgHandler handler;
} VideoCfgKeyEntry;

/* The configuration of one camera port. */
typedef struct VideoCamInfo {
    uint32_t viPort;
    uint32_t camCtrlId;
    char camType[64];
} VideoCamInfo;

/* ---- Start with the configuration service and the keys read at start ------------------------ */
VYRA_VIDEO_MASTER_API int VyraVideoOmConfigInit(void);
VYRA_VIDEO_MASTER_API int VyraVideoSecSmallLostInit(void);
VYRA_VIDEO_MASTER_API void *VideoOmConfigInitThread(void *arg);
VYRA_VIDEO_MASTER_API void VideoConfigViMainStreamSrcInit(void);
VYRA_VIDEO_MASTER_API void VideoConfigEdidCompatibilityModeInit(void);
VYRA_VIDEO_MASTER_API void VideoConfigBYOMChannelInit(void);
VYRA_VIDEO_MASTER_API void VideoConfigAuxFrameRateModeInit(void);
VYRA_VIDEO_MASTER_API void VideoConfigHdmiQuantizationRangeModeInit(void);
VYRA_VIDEO_MASTER_API void VideoConfigVoParamInit(void);
VYRA_VIDEO_MASTER_API void VideoConfigAuxPageDetectInit(void);
VYRA_VIDEO_MASTER_API void VideoVyraOmConfigInit(void);
VYRA_VIDEO_MASTER_API void VideoOmCameraCfgInit(void);
VYRA_VIDEO_MASTER_API int VyraVideoSetRealTimeCalibrate(uint32_t on);
VYRA_VIDEO_MASTER_API int VyraVideoStopCamRealTimeCalibrate(void);
VYRA_VIDEO_MASTER_API int VyraVideoCamGet3WBoundaryState(void);

/* The watched keys, *count entries. */
VYRA_VIDEO_MASTER_API const VideoCfgKeyEntry *VyraVideoCfgKeyTable(uint32_t *count);

/* ---- Change handlers of the service's own keys ----------------------------------------------- */
VYRA_VIDEO_MASTER_API int VyraVideoSecSmallLostUpdate(uint32_t id, const VyraOmConfigItemCollection *collection);
VYRA_VIDEO_MASTER_API int VideoConfigViSetMainStreamSrc(uint32_t id, const VyraOmConfigItemCollection *collection);
VYRA_VIDEO_MASTER_API int VyraVideoSetViEdidCompatibilityMode(uint32_t id,
                                                              const VyraOmConfigItemCollection *collection);
VYRA_VIDEO_MASTER_API int VideoConfigComIdChanged(uint32_t id, const VyraOmConfigItemCollection *collection);
VYRA_VIDEO_MASTER_API int VideoConfigCamTypeChanged(uint32_t id, const VyraOmConfigItemCollection *collection);
VYRA_VIDEO_MASTER_API int VyraVideoSetThirdPartyAppPtzSwitch(uint32_t id,
                                                             const VyraOmConfigItemCollection *collection);
VYRA_VIDEO_MASTER_API int VideoSetPrivacyCoverMode(uint32_t id, const VyraOmConfigItemCollection *collection);

/* ---- Input capability by EDID mode and main stream source ------------------------------------ */
VYRA_VIDEO_MASTER_API int VyraVideoSetViMaxCapabilityByEdidMode(uint32_t viPort, bool compatMode);
VYRA_VIDEO_MASTER_API int VideoConfigSetViMaxCapability(uint32_t mainStreamSrcPort);
VYRA_VIDEO_MASTER_API uint32_t VideoConfigGetMainStreamSrcPort(void);
VYRA_VIDEO_MASTER_API bool VideoConfigGetEdidCompatFlag(void);
VYRA_VIDEO_MASTER_API uint32_t VideoConfigGetAuxPageDetect(void);

/* ---- Camera configuration -------------------------------------------------------------------- */
VYRA_VIDEO_MASTER_API void VyraVideoDealCamBootInit(void);
VYRA_VIDEO_MASTER_API int VyraVideoCamBootInit(uint32_t viPort);
VYRA_VIDEO_MASTER_API int SetPreposTitle(const char *presetKey, uint32_t viPort, uint32_t count);
VYRA_VIDEO_MASTER_API int SetPreposCamName(const char *presetKey, uint32_t viPort);
/* The vi port whose comId (id 102) or camType (id 103) key is key; 16 when none. */
VYRA_VIDEO_MASTER_API uint32_t VideoConfigGetViPortByCfgName(uint32_t id, const char *key);
VYRA_VIDEO_MASTER_API void VideoConfigThirdPartyAppPtzInit(void);
VYRA_VIDEO_MASTER_API void VyraVideoSetPrivacyCoverMode(void);
VYRA_VIDEO_MASTER_API void VyraVideoSetCamSleepAwake(uint32_t awake);
VYRA_VIDEO_MASTER_API int VideoConfigSetCamParamGroup(const VideoCamInfo *cam, uint32_t mode, int32_t value);
VYRA_VIDEO_MASTER_API int VideoConfigSetCamType(uint32_t viPort, const char *camType);
VYRA_VIDEO_MASTER_API int VideoConfigGetCamMvSpeed(uint32_t viPort, uint32_t *speed);
/* The start-up state of a camera port: its flags as three bits (1 ptzPort, 2 bootFailed,
 * 4 bootDone); 0 for a port of 16 or more. */
VYRA_VIDEO_MASTER_API uint32_t VideoCamPortStateFlags(uint32_t viPort);

/* ---- Device management and inspection -------------------------------------------------------- */
VYRA_VIDEO_MASTER_API void VideoOmMaintanceInit(void);
VYRA_VIDEO_MASTER_API void VideoRegisterOmDevm(void);
VYRA_VIDEO_MASTER_API void VideoUnregisterOmDevm(void);
/* The device-management client's callback: the event number comes first. */
VYRA_VIDEO_MASTER_API void VideoOmDevmEventCallback(uint32_t event, uint32_t param1, uint32_t param2, void *data);
VYRA_VIDEO_MASTER_API void VyraVideoQueryCamVersion(void);
VYRA_VIDEO_MASTER_API int VideoSetPlatformVersionToVP(void);
VYRA_VIDEO_MASTER_API void VyraVideoInspectionInit(void);
VYRA_VIDEO_MASTER_API void VyraVideoInspectionUninit(void);
VYRA_VIDEO_MASTER_API void VideoInspectCameraKit(const char *request, uint32_t requestLength,
                                                 InspectItemResult *result);
VYRA_VIDEO_MASTER_API void VideoInspectInnerCamera(const char *request, uint32_t requestLength,
                                                   InspectItemResult *result);
VYRA_VIDEO_MASTER_API void VideoInspectExternalCamera(const char *request, uint32_t requestLength,
                                                      InspectItemResult *result);
VYRA_VIDEO_MASTER_API void VideoInspectCamAeMode(const char *request, uint32_t requestLength,
                                                 InspectItemResult *result);
VYRA_VIDEO_MASTER_API void VideoInspectCamAwbMode(const char *request, uint32_t requestLength,
                                                  InspectItemResult *result);
VYRA_VIDEO_MASTER_API void VideoInspectCamPicMode(const char *request, uint32_t requestLength,
                                                  InspectItemResult *result);
VYRA_VIDEO_MASTER_API void VideoInspectImageInversionMode(const char *request, uint32_t requestLength,
                                                          InspectItemResult *result);

/* ---- Debug command groups and task timers ---------------------------------------------------- */
VYRA_VIDEO_MASTER_API void VyraVideoRegDebugFunToOm(void);
VYRA_VIDEO_MASTER_API int VyraVideoDeleteTaskTimer(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_CONFIG_H */
