/* The program's receiver of every SDK event, called on the SDK's event thread: logs each event,
 * checks what it needs and hands the result to the notification bridge. A discovery result also
 * requests the connection to the device found, and a connection result asks for the latest
 * client version. */
#ifndef CORVALINK_SHARE_EVENT_HANDLER_H
#define CORVALINK_SHARE_EVENT_HANDLER_H

#include "INotifyUI.h"
#include "ShareServiceController.h"

class ShareEventHandler : public device::vyra::IShareEventHandler {
public:
    /* Keeps both only when both are given; neither is owned. */
    ShareEventHandler(INotifyUI *proxy, device::vyra::ShareServiceController *controller);
    ~ShareEventHandler() override;

    void setEventHandler(INotifyUI *proxy);

    void OnDiscoverResult(DiscoverResult *result) override;
    void OnDiscoverFailed(ShareAppErr code, std::string text) override;
    void OnResolveIPResult(DiscoverResult *result) override;
    void OnConnectResult(DeviceInfo *deviceInfo) override;
    void OnConnectFailed(ShareAppErr code, std::string text) override;
    void OnDisconnectResult(int result) override;
    void OnDisconnectFailed(ShareAppErr code, std::string text) override;
    void OnSharePlayResult() override;
    void OnSharePlayFailed(ShareAppErr code, std::string text) override;
    void OnShareStopResult(int result) override;
    void OnShareStopFailed(ShareAppErr code, std::string text) override;
    void OnGetRemoteServiceStatusResult(RemoteServiceStatus *status) override;
    void OnGetRemoteServiceStatusFailed(ShareAppErr code, std::string text) override;
    void OnSetRemoteMicMuteResult(int result) override;
    void OnSetRemoteMicMuteFailed(ShareAppErr code, std::string text) override;
    void OnSetRemoteSpeakerVolumeResult(int result) override;
    void OnSetRemoteSpeakerVolumeFailed(ShareAppErr code, std::string text) override;
    void OnSetRemoteSpeakerMuteResult(int result) override;
    void OnSetRemoteSpeakerMuteFailed(ShareAppErr code, std::string text) override;
    void OnSetRemoteCameraMuteResult(int result) override;
    void OnSetRemoteCameraMuteFailed(ShareAppErr code, std::string text) override;
    void OnSetLeaveConferenceResult(int result) override;
    void OnSetLeaveConferenceFailed(ShareAppErr code, std::string text) override;
    void OnSetEndConferenceResult(int result) override;
    void OnSetEndConferenceFailed(ShareAppErr code, std::string text) override;
    void OnGetSDKLatestVersionResult(std::string version) override;
    void OnGetSDKLatestVersionFailed(ShareAppErr code, std::string text) override;
    void OnSetTLSFailed(ShareAppErr code, std::string text) override;
    void OnMouseShapeNotify(int value) override;
    void OnMouseSupportNotify(int value) override;
    void OnSetMouseShapeFailed(ShareAppErr code, std::string text) override;
    void OnEnhancementsFailed(ShareAppErr code, std::string text) override;
    void OnRemoteServiceStatusChangedNotify(RemoteServiceStatus *status, int changed) override;
    void OnDevConfStateNotify(ConfSate confState, AuxState auxState) override;
    void OnShareStatusChangedNotify(ShareAppServerStatus status, ShareAppErr code) override;
    void OnRemoteDeviceCapabilityNotify(RemoteDeviceCapabilitys *capabilitys) override;
    void OnError(ShareAppErr code, std::string text, void *data) override;
    void OnNearBySearchResult(int count, std::vector<RemoteDeviceInfo> devices) override;
    void OnStartReverseShareingResult(int result, ViewSize size) override;
    void OnStopReverseSharingResult(int result) override;
    void OnMirrorControlAuthResult(int result) override;
    void OnMirrorStatusChanged(int code) override;
    void OnMirrorControlStatusResult(RemoteServiceStatus *status) override;
    void OnMirrorControlSetRemoteBrightnessResult(int result) override;
    void OnMirrorControlSetRemoteAnnotationResult(int result) override;
    void OnMirrorControlSetRemoteScreenSwitchResult(int result) override;
    void OnScreenPlugStatusChange(ShareAppScreenInfo info) override;
    void OnSnapshotFinish(ShareAppSnapshot *snapshot) override;
    void OnSnapshotFailed(ShareAppErr code, std::string text) override;
    void OnUltrasoundScanResultNotify(int result, std::string code) override;
    void OnCastClientAuthListChangeNotify(std::vector<ShareAppCastClientInfo> list) override;
    void OnCastAuthChangeNotify(ShareAppCastAuthInfo info) override;
    void OnDecodeFirstFrameNotify() override;
    void OnMirrorControlToolBarStatusNotify(std::string json) override;
    void OnAudioDeviceChangedNotify(bool isAvailable, std::string devName) override;
    void OnHardEncoderChangedNotify(bool isAvailable) override;
    void OnDiagnosisResultNotify(ShareDiagResult result) override;
    void OnArdenhallLogUploadVerifyCodeResult(ShareVerifyCodeResult result) override;
    void OnArdenhallLogUploadResult(int32_t result) override;
    void OnUploadCertfileResult(int32_t result) override;
    void OnScreenChangeNotify(int32_t value) override;

private:
    INotifyUI *m_proxy = nullptr;
    device::vyra::ShareServiceController *m_controller = nullptr;
};

#endif
