/*
 * The SDK's abstract interfaces. Their virtual tables are the contract with the application:
 * the order of the operations below must never change.
 *
 * The event-handler classes have their key function (the destructor) in libcorvalink_wrapper and
 * are exported whole, so their type information is one object in the process and the controller
 * can recognise the application's handler by its dynamic type across libraries.
 */
#ifndef CORVALINK_SDK_INTERFACES_H
#define CORVALINK_SDK_INTERFACES_H

#include <string>
#include <vector>

#include "corvalink_sdk_types.h"
#include "libcorvalink_wrapper_export.h"

/* An event sink of any kind; the controller accepts only an IShareEventHandler. */
class CORVALINK_WRAPPER_API IEventHandler {
public:
    virtual ~IEventHandler();
};

class CORVALINK_WRAPPER_API IServiceController {
public:
    // Create and Destory come before the destructor in the virtual table.
    virtual int Create(device::vyra::AppInfo &appInfo, IEventHandler *handler) = 0;
    virtual int Destory() = 0;
    virtual ~IServiceController();
    virtual std::string GetInterfaceVersion();  // "v1.0.0"
    virtual bool IsAvailable();                 // true
};

namespace device {
namespace vyra {

/* What the application implements to receive the SDK's events. Every operation has an empty
 * default, so a handler overrides only what it needs. Calls arrive on the projection library's
 * notification thread; records passed by pointer live only for the call. */
class CORVALINK_WRAPPER_API IShareEventHandler : public IEventHandler {
public:
    ~IShareEventHandler() override;
    virtual void OnDiscoverResult(DiscoverResult *result);
    virtual void OnDiscoverFailed(ShareAppErr err, const std::string &text);
    virtual void OnResolveIPResult(DiscoverResult *result);
    virtual void OnConnectResult(DeviceInfo *info);
    virtual void OnConnectFailed(ShareAppErr err, const std::string &text);
    virtual void OnDisconnectResult(int result);
    virtual void OnDisconnectFailed(ShareAppErr err, const std::string &text);
    virtual void OnSharePlayResult();
    virtual void OnSharePlayFailed(ShareAppErr err, const std::string &text);
    virtual void OnShareStopResult(int result);
    virtual void OnShareStopFailed(ShareAppErr err, const std::string &text);
    virtual void OnGetRemoteServiceStatusResult(RemoteServiceStatus *status);
    virtual void OnGetRemoteServiceStatusFailed(ShareAppErr err, const std::string &text);
    virtual void OnSetRemoteMicMuteResult(int result);
    virtual void OnSetRemoteMicMuteFailed(ShareAppErr err, const std::string &text);
    virtual void OnSetRemoteSpeakerVolumeResult(int result);
    virtual void OnSetRemoteSpeakerVolumeFailed(ShareAppErr err, const std::string &text);
    virtual void OnSetRemoteSpeakerMuteResult(int result);
    virtual void OnSetRemoteSpeakerMuteFailed(ShareAppErr err, const std::string &text);
    virtual void OnSetRemoteCameraMuteResult(int result);
    virtual void OnSetRemoteCameraMuteFailed(ShareAppErr err, const std::string &text);
    virtual void OnSetLeaveConferenceResult(int result);
    virtual void OnSetLeaveConferenceFailed(ShareAppErr err, const std::string &text);
    virtual void OnSetEndConferenceResult(int result);
    virtual void OnSetEndConferenceFailed(ShareAppErr err, const std::string &text);
    virtual void OnGetSDKLatestVersionResult(const std::string &version);
    virtual void OnGetSDKLatestVersionFailed(ShareAppErr err, const std::string &text);
    virtual void OnSetTLSFailed(ShareAppErr err, const std::string &text);
    virtual void OnMouseShapeNotify(int shape);
    virtual void OnMouseSupportNotify(int support);
    virtual void OnSetMouseShapeFailed(ShareAppErr err, const std::string &text);
    virtual void OnEnhancementsFailed(ShareAppErr err, const std::string &text);
    virtual void OnMirrorFailed(ShareAppErr err, const std::string &text);
    virtual void OnRemoteServiceStatusChangedNotify(RemoteServiceStatus *status, int changeMask);
    virtual void OnDevConfStateNotify(ConfSate conf, AuxState aux);
    virtual void OnShareStatusChangedNotify(ShareAppServerStatus status, ShareAppErr reason);
    virtual void OnRemoteDeviceCapabilityNotify(RemoteDeviceCapabilitys *capability);
    virtual void OnError(ShareAppErr err, const std::string &text, void *data);
    virtual void OnNearBySearchResult(int result, std::vector<RemoteDeviceInfo> list);
    virtual void OnReservedNotify1(int32_t value);
    virtual void OnReservedNotify2(int32_t value);
    virtual void OnStartReverseShareingResult(int result, ViewSize size);
    virtual void OnStopReverseSharingResult(int result);
    virtual void OnMirrorControlAuthResult(int result);
    virtual void OnMirrorStatusChanged(int status);
    virtual void OnMirrorControlStatusResult(RemoteServiceStatus *status);
    virtual void OnMirrorControlSetRemoteBrightnessResult(int result);
    virtual void OnMirrorControlSetRemoteAnnotationResult(int result);
    virtual void OnMirrorControlSetRemoteScreenSwitchResult(int result);
    virtual void OnMirrorControlFailed(ShareAppErr err, const std::string &text);
    virtual void OnScreenPlugStatusChange(ShareAppScreenInfo info);
    virtual void OnSnapshotFinish(ShareAppSnapshot *snapshot);
    virtual void OnSnapshotFailed(ShareAppErr err, const std::string &text);
    virtual void OnUltrasoundScanResultNotify(int result, const std::string &text);
    virtual void OnCastClientAuthListChangeNotify(std::vector<ShareAppCastClientInfo> list);
    virtual void OnCastAuthChangeNotify(ShareAppCastAuthInfo info);
    virtual void OnDecodeFirstFrameNotify();
    virtual void OnMirrorControlToolBarStatusNotify(const std::string &text);
    virtual void OnAudioDeviceChangedNotify(bool available, const std::string &deviceName);
    virtual void OnHardEncoderChangedNotify(bool available);
    virtual void OnDiagnosisResultNotify(ShareDiagResult result);
    virtual void OnArdenhallLogUploadVerifyCodeResult(ShareVerifyCodeResult result);
    virtual void OnArdenhallLogUploadResult(int32_t result);
    virtual void OnDiagnosisFileUploadResult(int result);
    virtual void OnUploadCertfileResult(int32_t result);
    virtual void OnScreenChangeNotify(int32_t value);
};

}  // namespace vyra
}  // namespace device

#endif /* CORVALINK_SDK_INTERFACES_H */
