/*
 * The SDK's one road to the libraries below it: the projection library (with its application
 * channel), the O&M configuration, log and path clients and the OS layer's boot and log path.
 *
 * Every export is named after its target with "Adapt" appended, takes the target's arguments
 * and returns its result unchanged; the two that do more say so. The SDK libraries link this
 * library alone, so they keep one set of names whatever the targets' libraries are called, and
 * a missing target fails the loading of this library (and with it of the SDK).
 */
#ifndef CORVALINK_ADAPT_H
#define CORVALINK_ADAPT_H

#include <stdint.h>

#include "corvalink_projection_client.h"
#include "libcorvalink_adapt_export.h"
#include "vyra_om_config_client.h"
#include "vyra_om_log_client.h"
#include "vyra_om_log_config.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the log text buffer, with its terminating zero. */
extern CORVALINK_ADAPT_API const uint32_t MAX_LOG_LEN;

CORVALINK_ADAPT_API uint32_t CorvalinkInitializeAdapt(const CorvalinkAppInfo *appInfo, NotifyCallback callback);
CORVALINK_ADAPT_API uint32_t CorvalinkSetLogAdapt(const LogInfo *logInfo);
CORVALINK_ADAPT_API uint32_t CorvalinkSetTlsAdapt(const CorvalinkTlsSettings *tls);
CORVALINK_ADAPT_API uint32_t CorvalinkUninitializeAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkSetDeviceTypeAdapt(uint32_t deviceType);
CORVALINK_ADAPT_API uint32_t CorvalinkSetPolicyAdapt(const SharePolicy *policy);
CORVALINK_ADAPT_API uint32_t CorvalinkSetAudioCapabilityAdapt(const CorvalinkAudioCapability *cap);
CORVALINK_ADAPT_API uint32_t CorvalinkSetVideoCapabilityAdapt(const CorvalinkVideoCapability *cap);
CORVALINK_ADAPT_API uint32_t CorvalinkSetTransparentWindowAdapt(uintptr_t window, uint32_t enable);
CORVALINK_ADAPT_API uint32_t CorvalinkDiscoverAdapt(const char *code, const char *host, uint32_t port);
CORVALINK_ADAPT_API uint32_t CorvalinkResolveIPAdapt(const char *code, const char *host, uint32_t port);
CORVALINK_ADAPT_API uint32_t CorvalinkConnectAdapt(uint32_t port, uint32_t addrNum, const char (*devAddr)[CORVALINK_ADDR_TEXT_LEN], char *password);
CORVALINK_ADAPT_API uint32_t CorvalinkDisconnectAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkSetDisplayScreenAdapt(uint32_t screen);
CORVALINK_ADAPT_API uint32_t CorvalinkPlayAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkSetStartSharingInfoAdapt(const CorvalinkStartSharingInfo *info);
CORVALINK_ADAPT_API uint32_t CorvalinkStopAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkGetRemoteServiceStatusAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkSetRemoteMicMuteAdapt(uint32_t flag);
CORVALINK_ADAPT_API uint32_t CorvalinkSetRemoteSpeakerVolumeAdapt(uint32_t volume);
CORVALINK_ADAPT_API uint32_t CorvalinkSetRemoteSpeakerMuteAdapt(uint32_t flag);
CORVALINK_ADAPT_API uint32_t CorvalinkSetRemoteCameraMuteAdapt(uint32_t flag);
CORVALINK_ADAPT_API uint32_t CorvalinkLeaveConferenceAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkEndConferenceAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkGetpolicyAdapt(SharePolicy *policy);
CORVALINK_ADAPT_API uint32_t CorvalinkGetShareStatusAdapt(uint32_t *status);
CORVALINK_ADAPT_API uint32_t CorvalinkGetByomStatusAdapt(uint32_t *status);
CORVALINK_ADAPT_API uint32_t CorvalinkGetSdkLastestVersionAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkGetSdkVersionAdapt(char *buffer, uint32_t size);
CORVALINK_ADAPT_API uint32_t CorvalinkGetIsSupportH264HWAdapt(uint32_t *support);
CORVALINK_ADAPT_API uint32_t CorvalinkSetScreenInfoAdapt(const CorvalinkScreenInfo *screen, const CorvalinkRealScreenInfo *realScreen);
CORVALINK_ADAPT_API uint32_t CorvalinkSendVideoDataAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkSendAudioDataAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkSetMouseShapeAdapt(uint32_t shape);
CORVALINK_ADAPT_API uint32_t CorvalinkSetRegisterServicesAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkRegScreenDpiCallBackAdapt(CorvalinkScreenDpiCallback callback);
CORVALINK_ADAPT_API uint32_t CorvalinkSetDeviceOSTypeAdapt(uint32_t osType);
CORVALINK_ADAPT_API uint32_t CorvalinkGetNetworkModeAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkSetNearbySearchAdapt(uint32_t flag);
CORVALINK_ADAPT_API uint32_t CorvalinkGetIsSupportHardEncoderAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkSetHardEncoderAdapt(uint32_t mode);
CORVALINK_ADAPT_API uint32_t CorvalinkSetNetWorkModeAdapt(uint32_t mode);
CORVALINK_ADAPT_API uint32_t CorvalinkReportPptStatusAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkSend4KSupportAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkGetIsSupportMouseShapeAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkGetScreenCaptureInfoAdapt(void *screenList);
CORVALINK_ADAPT_API uint32_t CorvalinkSnapshotScreenAdapt(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
CORVALINK_ADAPT_API uint32_t CorvalinkStartUltrasoundScanAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkStopUltrasoundScanAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkIsSupportUltrasoundScanAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkStartReverseShareingAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkStopReverseShareingAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkBindRenderAdapt(uintptr_t renderIndex);
CORVALINK_ADAPT_API uint32_t CorvalinkUnBindRenderAdapt(uintptr_t renderIndex);
CORVALINK_ADAPT_API uint32_t CorvalinkMirrorControlAdapt(const uint8_t touchEvent[CORVALINK_TOUCH_EVENT_LEN]);
CORVALINK_ADAPT_API uint32_t CorvalinkMirrorSwitchScreenAdapt(uint32_t screenIndex);
CORVALINK_ADAPT_API uint32_t CorvalinkMirrorRollbackAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkMirrorBackHomePageAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkSetRemoteBrightnessAdapt(uint32_t brightness);
CORVALINK_ADAPT_API uint32_t CorvalinkMirrorAnnotationAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkMirrorRegitsterDataToKeyAdapt(uint32_t flag);
CORVALINK_ADAPT_API uint32_t CorvalinkMirrorRequestIFrameAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkMirrorRequestResetMilticastAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkMirrorRequestSyncServerAbilityAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkSetCastAuthAdapt(uint32_t clientId, uint32_t actionType, uint32_t castAuthValue);
CORVALINK_ADAPT_API uint32_t CorvalinkGetCastClientAuthListAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkCancelHandleCheckTlsFailedAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkSetVideoCallbackAdapt(uint32_t flag);
CORVALINK_ADAPT_API uint32_t CorvalinkSetAudioCallbackAdapt(CorvalinkAudioDataCallback callback);
/* Each flag reaches the library as 0 or 1. */
CORVALINK_ADAPT_API uint32_t CorvalinkApplyArdenhallVerifyCodeAdapt(uintptr_t a, uint32_t b, uint32_t c);
CORVALINK_ADAPT_API uint32_t CorvalinkStartArdenhallUploadLogAdapt(uintptr_t a, uintptr_t b, uintptr_t c);
CORVALINK_ADAPT_API uint32_t CorvalinkStartDiagnosisAdapt(const CorvalinkDiagnosisHead *request);
CORVALINK_ADAPT_API uint32_t CorvalinkStopDiagnosisAdapt(void);
CORVALINK_ADAPT_API uint32_t CorvalinkStartDiagnosisFileTransferAdapt(const char *filePath);
CORVALINK_ADAPT_API uint32_t CorvalinkUpdateCertificateAdapt(void);
CORVALINK_ADAPT_API uint32_t VyraChannelRegisterAppAdapt(CorvalinkAppTableKey key, CorvalinkAppMsgCallback callback);
CORVALINK_ADAPT_API uint32_t VyraChannelSendMsgAdapt(uint32_t sessionId, const uint8_t *msg, uint32_t length);
CORVALINK_ADAPT_API uint32_t VyraChannelUnRegisterAppAdapt(CorvalinkAppTableKey key);
CORVALINK_ADAPT_API uint32_t VyraOmConfigInitAdapt(uint32_t cpuId, const char *procName, const char *moduleName);
CORVALINK_ADAPT_API int VyraOmConfigcopyStr2KeyAdapt(tagVyraOmConfigVal *item, const char *text);
CORVALINK_ADAPT_API int VyraOmConfigcopyStr2ValAdapt(ConfigValueRecord *value, const char *text);
CORVALINK_ADAPT_API uint32_t VyraOmConfigStringGetAdapt(tagVyraOmConfigVal *item);
CORVALINK_ADAPT_API uint32_t VyraOmConfigStringSetAdapt(tagVyraOmConfigVal item);
CORVALINK_ADAPT_API uint32_t VyraOmLogClientInitAdapt(const char *procName, uint32_t len);
CORVALINK_ADAPT_API uint32_t VyraOmLogClientUnInitAdapt(void);
CORVALINK_ADAPT_API uint32_t VyraOmLogCreateLogAdapt(const CreateLogConfig *config, uint16_t *logId);
CORVALINK_ADAPT_API uint32_t VyraOmLogRecordSwitchAdapt(uint8_t on);
/* Formats the line into a MAX_LOG_LEN buffer and sends it as one "%s" record; a line that
 * cannot be formatted is not sent. */
CORVALINK_ADAPT_API void VyraOmLogModuleLogRecordAdapt(uint32_t level, uint32_t logType, const char *file, uint32_t fileLen,
                                                       uint32_t line, const char *format, ...)
    __attribute__((format(printf, 6, 7)));
CORVALINK_ADAPT_API uint32_t VyraOmLogForceSetPropertiesAdapt(LogForceProperties *props);
CORVALINK_ADAPT_API uint8_t VyraOmCustUtilSetCfgPathAdapt(const char *path, uint32_t len);
CORVALINK_ADAPT_API uint8_t VyraOmCustUtilSetStoragePathAdapt(const char *path, uint32_t len);
CORVALINK_ADAPT_API uint32_t OsSysctrlSystemBootAdapt(const char *cfgPath, uint32_t pathLen);
CORVALINK_ADAPT_API int OsSetLogPathAdapt(const char *dir, uint32_t len);

#ifdef __cplusplus
}
#endif

#endif /* CORVALINK_ADAPT_H */
