/* Forwarders: each calls its target with the same arguments and returns its result. */
#include "corvalink_adapt.h"

#include <cstdarg>
#include <cstdio>

#include "vyra_om_cust_util.h"
#include "vyra_os_log.h"
#include "vyra_os_sysctrl_boot.h"

extern "C" {

const uint32_t MAX_LOG_LEN = 1024u;

uint32_t CorvalinkApplyArdenhallVerifyCodeAdapt(uintptr_t a, uint32_t b, uint32_t c)
{
    return CorvalinkApplyArdenhallVerifyCode(a, (b != 0u) ? 1u : 0u, (c != 0u) ? 1u : 0u);
}

void VyraOmLogModuleLogRecordAdapt(uint32_t level, uint32_t logType, const char *file, uint32_t fileLen,
                                   uint32_t line, const char *format, ...)
{
    char text[1024] = {0};
    static_assert(sizeof(text) == 1024u, "the buffer is MAX_LOG_LEN bytes");
    va_list args;
    va_start(args, format);
    int written = (format != nullptr) ? vsnprintf(text, sizeof(text), format, args) : -1;
    va_end(args);
    if (written < 0) {
        return;
    }
    VyraOmLogModuleLogRecord(static_cast<uint8_t>(level), static_cast<uint16_t>(logType), file,
                             static_cast<uint8_t>(fileLen), line, "%s", text);
}

uint32_t CorvalinkInitializeAdapt(const CorvalinkAppInfo *appInfo, NotifyCallback callback)
{
    return CorvalinkInitialize(appInfo, callback);
}

uint32_t CorvalinkSetLogAdapt(const LogInfo *logInfo)
{
    return CorvalinkSetLog(logInfo);
}

uint32_t CorvalinkSetTlsAdapt(const CorvalinkTlsSettings *tls)
{
    return CorvalinkSetTls(tls);
}

uint32_t CorvalinkUninitializeAdapt(void)
{
    return CorvalinkUninitialize();
}

uint32_t CorvalinkSetDeviceTypeAdapt(uint32_t deviceType)
{
    return CorvalinkSetDeviceType(deviceType);
}

uint32_t CorvalinkSetPolicyAdapt(const SharePolicy *policy)
{
    return CorvalinkSetPolicy(policy);
}

uint32_t CorvalinkSetAudioCapabilityAdapt(const CorvalinkAudioCapability *cap)
{
    return CorvalinkSetAudioCapability(cap);
}

uint32_t CorvalinkSetVideoCapabilityAdapt(const CorvalinkVideoCapability *cap)
{
    return CorvalinkSetVideoCapability(cap);
}

uint32_t CorvalinkSetTransparentWindowAdapt(uintptr_t window, uint32_t enable)
{
    return CorvalinkSetTransparentWindow(window, enable);
}

uint32_t CorvalinkDiscoverAdapt(const char *code, const char *host, uint32_t port)
{
    return CorvalinkDiscover(code, host, port);
}

uint32_t CorvalinkResolveIPAdapt(const char *code, const char *host, uint32_t port)
{
    return CorvalinkResolveIP(code, host, port);
}

uint32_t CorvalinkConnectAdapt(uint32_t port, uint32_t addrNum, const char (*devAddr)[CORVALINK_ADDR_TEXT_LEN], char *password)
{
    return CorvalinkConnect(port, addrNum, devAddr, password);
}

uint32_t CorvalinkDisconnectAdapt(void)
{
    return CorvalinkDisconnect();
}

uint32_t CorvalinkSetDisplayScreenAdapt(uint32_t screen)
{
    return CorvalinkSetDisplayScreen(screen);
}

uint32_t CorvalinkPlayAdapt(void)
{
    return CorvalinkPlay();
}

uint32_t CorvalinkSetStartSharingInfoAdapt(const CorvalinkStartSharingInfo *info)
{
    return CorvalinkSetStartSharingInfo(info);
}

uint32_t CorvalinkStopAdapt(void)
{
    return CorvalinkStop();
}

uint32_t CorvalinkGetRemoteServiceStatusAdapt(void)
{
    return CorvalinkGetRemoteServiceStatus();
}

uint32_t CorvalinkSetRemoteMicMuteAdapt(uint32_t flag)
{
    return CorvalinkSetRemoteMicMute(flag);
}

uint32_t CorvalinkSetRemoteSpeakerVolumeAdapt(uint32_t volume)
{
    return CorvalinkSetRemoteSpeakerVolume(volume);
}

uint32_t CorvalinkSetRemoteSpeakerMuteAdapt(uint32_t flag)
{
    return CorvalinkSetRemoteSpeakerMute(flag);
}

uint32_t CorvalinkSetRemoteCameraMuteAdapt(uint32_t flag)
{
    return CorvalinkSetRemoteCameraMute(flag);
}

uint32_t CorvalinkLeaveConferenceAdapt(void)
{
    return CorvalinkLeaveConference();
}

uint32_t CorvalinkEndConferenceAdapt(void)
{
    return CorvalinkEndConference();
}

uint32_t CorvalinkGetpolicyAdapt(SharePolicy *policy)
{
    return CorvalinkGetpolicy(policy);
}

uint32_t CorvalinkGetShareStatusAdapt(uint32_t *status)
{
    return CorvalinkGetShareStatus(status);
}

uint32_t CorvalinkGetByomStatusAdapt(uint32_t *status)
{
    return CorvalinkGetByomStatus(status);
}

uint32_t CorvalinkGetSdkLastestVersionAdapt(void)
{
    return CorvalinkGetSdkLastestVersion();
}

uint32_t CorvalinkGetSdkVersionAdapt(char *buffer, uint32_t size)
{
    return CorvalinkGetSdkVersion(buffer, size);
}

uint32_t CorvalinkGetIsSupportH264HWAdapt(uint32_t *support)
{
    return CorvalinkGetIsSupportH264HW(support);
}

uint32_t CorvalinkSetScreenInfoAdapt(const CorvalinkScreenInfo *screen, const CorvalinkRealScreenInfo *realScreen)
{
    return CorvalinkSetScreenInfo(screen, realScreen);
}

uint32_t CorvalinkSendVideoDataAdapt(void)
{
    return CorvalinkSendVideoData();
}

uint32_t CorvalinkSendAudioDataAdapt(void)
{
    return CorvalinkSendAudioData();
}

uint32_t CorvalinkSetMouseShapeAdapt(uint32_t shape)
{
    return CorvalinkSetMouseShape(shape);
}

uint32_t CorvalinkSetRegisterServicesAdapt(void)
{
    return CorvalinkSetRegisterServices();
}

uint32_t CorvalinkRegScreenDpiCallBackAdapt(CorvalinkScreenDpiCallback callback)
{
    return CorvalinkRegScreenDpiCallBack(callback);
}

uint32_t CorvalinkSetDeviceOSTypeAdapt(uint32_t osType)
{
    return CorvalinkSetDeviceOSType(osType);
}

uint32_t CorvalinkGetNetworkModeAdapt(void)
{
    return CorvalinkGetNetworkMode();
}

uint32_t CorvalinkSetNearbySearchAdapt(uint32_t flag)
{
    return CorvalinkSetNearbySearch(flag);
}

uint32_t CorvalinkGetIsSupportHardEncoderAdapt(void)
{
    return CorvalinkGetIsSupportHardEncoder();
}

uint32_t CorvalinkSetHardEncoderAdapt(uint32_t mode)
{
    return CorvalinkSetHardEncoder(mode);
}

uint32_t CorvalinkSetNetWorkModeAdapt(uint32_t mode)
{
    return CorvalinkSetNetWorkMode(mode);
}

uint32_t CorvalinkReportPptStatusAdapt(void)
{
    return CorvalinkReportPptStatus();
}

uint32_t CorvalinkSend4KSupportAdapt(void)
{
    return CorvalinkSend4KSupport();
}

uint32_t CorvalinkGetIsSupportMouseShapeAdapt(void)
{
    return CorvalinkGetIsSupportMouseShape();
}

uint32_t CorvalinkGetScreenCaptureInfoAdapt(void *screenList)
{
    return CorvalinkGetScreenCaptureInfo(screenList);
}

uint32_t CorvalinkSnapshotScreenAdapt(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return CorvalinkSnapshotScreen(a, b, c, d);
}

uint32_t CorvalinkStartUltrasoundScanAdapt(void)
{
    return CorvalinkStartUltrasoundScan();
}

uint32_t CorvalinkStopUltrasoundScanAdapt(void)
{
    return CorvalinkStopUltrasoundScan();
}

uint32_t CorvalinkIsSupportUltrasoundScanAdapt(void)
{
    return CorvalinkIsSupportUltrasoundScan();
}

uint32_t CorvalinkStartReverseShareingAdapt(void)
{
    return CorvalinkStartReverseShareing();
}

uint32_t CorvalinkStopReverseShareingAdapt(void)
{
    return CorvalinkStopReverseShareing();
}

uint32_t CorvalinkBindRenderAdapt(uintptr_t renderIndex)
{
    return CorvalinkBindRender(renderIndex);
}

uint32_t CorvalinkUnBindRenderAdapt(uintptr_t renderIndex)
{
    return CorvalinkUnBindRender(renderIndex);
}

uint32_t CorvalinkMirrorControlAdapt(const uint8_t touchEvent[CORVALINK_TOUCH_EVENT_LEN])
{
    return CorvalinkMirrorControl(touchEvent);
}

uint32_t CorvalinkMirrorSwitchScreenAdapt(uint32_t screenIndex)
{
    return CorvalinkMirrorSwitchScreen(screenIndex);
}

uint32_t CorvalinkMirrorRollbackAdapt(void)
{
    return CorvalinkMirrorRollback();
}

uint32_t CorvalinkMirrorBackHomePageAdapt(void)
{
    return CorvalinkMirrorBackHomePage();
}

uint32_t CorvalinkSetRemoteBrightnessAdapt(uint32_t brightness)
{
    return CorvalinkSetRemoteBrightness(brightness);
}

uint32_t CorvalinkMirrorAnnotationAdapt(void)
{
    return CorvalinkMirrorAnnotation();
}

uint32_t CorvalinkMirrorRegitsterDataToKeyAdapt(uint32_t flag)
{
    return CorvalinkMirrorRegitsterDataToKey(flag);
}

uint32_t CorvalinkMirrorRequestIFrameAdapt(void)
{
    return CorvalinkMirrorRequestIFrame();
}

uint32_t CorvalinkMirrorRequestResetMilticastAdapt(void)
{
    return CorvalinkMirrorRequestResetMilticast();
}

uint32_t CorvalinkMirrorRequestSyncServerAbilityAdapt(void)
{
    return CorvalinkMirrorRequestSyncServerAbility();
}

uint32_t CorvalinkSetCastAuthAdapt(uint32_t clientId, uint32_t actionType, uint32_t castAuthValue)
{
    return CorvalinkSetCastAuth(clientId, actionType, castAuthValue);
}

uint32_t CorvalinkGetCastClientAuthListAdapt(void)
{
    return CorvalinkGetCastClientAuthList();
}

uint32_t CorvalinkCancelHandleCheckTlsFailedAdapt(void)
{
    return CorvalinkCancelHandleCheckTlsFailed();
}

uint32_t CorvalinkSetVideoCallbackAdapt(uint32_t flag)
{
    return CorvalinkSetVideoCallback(flag);
}

uint32_t CorvalinkSetAudioCallbackAdapt(CorvalinkAudioDataCallback callback)
{
    return CorvalinkSetAudioCallback(callback);
}

uint32_t CorvalinkStartArdenhallUploadLogAdapt(uintptr_t a, uintptr_t b, uintptr_t c)
{
    return CorvalinkStartArdenhallUploadLog(a, b, c);
}

uint32_t CorvalinkStartDiagnosisAdapt(const CorvalinkDiagnosisHead *request)
{
    return CorvalinkStartDiagnosis(request);
}

uint32_t CorvalinkStopDiagnosisAdapt(void)
{
    return CorvalinkStopDiagnosis();
}

uint32_t CorvalinkStartDiagnosisFileTransferAdapt(const char *filePath)
{
    return CorvalinkStartDiagnosisFileTransfer(filePath);
}

uint32_t CorvalinkUpdateCertificateAdapt(void)
{
    return CorvalinkUpdateCertificate();
}

uint32_t VyraChannelRegisterAppAdapt(CorvalinkAppTableKey key, CorvalinkAppMsgCallback callback)
{
    return VyraChannelRegisterApp(key, callback);
}

uint32_t VyraChannelSendMsgAdapt(uint32_t sessionId, const uint8_t *msg, uint32_t length)
{
    return VyraChannelSendMsg(sessionId, msg, length);
}

uint32_t VyraChannelUnRegisterAppAdapt(CorvalinkAppTableKey key)
{
    return VyraChannelUnRegisterApp(key);
}

uint32_t VyraOmConfigInitAdapt(uint32_t cpuId, const char *procName, const char *moduleName)
{
    return VyraOmConfigInit(cpuId, procName, moduleName);
}

int VyraOmConfigcopyStr2KeyAdapt(tagVyraOmConfigVal *item, const char *text)
{
    return VyraOmConfigcopyStr2Key(item, text);
}

int VyraOmConfigcopyStr2ValAdapt(ConfigValueRecord *value, const char *text)
{
    return VyraOmConfigcopyStr2Val(value, text);
}

uint32_t VyraOmConfigStringGetAdapt(tagVyraOmConfigVal *item)
{
    return VyraOmConfigStringGet(item);
}

uint32_t VyraOmConfigStringSetAdapt(tagVyraOmConfigVal item)
{
    return VyraOmConfigStringSet(item);
}

uint32_t VyraOmLogClientInitAdapt(const char *procName, uint32_t len)
{
    return VyraOmLogClientInit(procName, len);
}

uint32_t VyraOmLogClientUnInitAdapt(void)
{
    return VyraOmLogClientUnInit();
}

uint32_t VyraOmLogCreateLogAdapt(const CreateLogConfig *config, uint16_t *logId)
{
    return VyraOmLogCreateLog(config, logId);
}

uint32_t VyraOmLogRecordSwitchAdapt(uint8_t on)
{
    return VyraOmLogRecordSwitch(on);
}

uint32_t VyraOmLogForceSetPropertiesAdapt(LogForceProperties *props)
{
    return VyraOmLogForceSetProperties(props);
}

uint8_t VyraOmCustUtilSetCfgPathAdapt(const char *path, uint32_t len)
{
    return VyraOmCustUtilSetCfgPath(path, len);
}

uint8_t VyraOmCustUtilSetStoragePathAdapt(const char *path, uint32_t len)
{
    return VyraOmCustUtilSetStoragePath(path, len);
}

uint32_t OsSysctrlSystemBootAdapt(const char *cfgPath, uint32_t pathLen)
{
    return OsSysctrlSystemBoot(cfgPath, pathLen);
}

int OsSetLogPathAdapt(const char *dir, uint32_t len)
{
    return OsSetLogPath(dir, len);
}
}  // extern "C"
