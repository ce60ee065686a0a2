/* The program's receiver of every SDK event, called on the SDK's event thread: logs each event,
 * checks what it needs and hands the result to the notification bridge. A discovery result also
 * requests the connection to the device found, and a connection result asks for the latest
 * client version. */
#ifndef CORVALINK_SHARE_EVENT_HANDLER_H
#define CORVALINK_SHARE_EVENT_HANDLER_H

#include "INotifyUI.h"
#include "corvalink_sdk_interfaces.h"

/* Holds no data besides two borrowed pointers; each event is handled from its arguments alone,
   with nothing remembered between calls. The pairs of Result and Failed methods answer one request
   each, while the Notify methods report changes. */
class ShareEventHandler : public device::vyra::IShareEventHandler {
public:
    /* Keeps both only when both are given; neither is owned. */
    ShareEventHandler(INotifyUI *proxy, device::vyra::ShareServiceController *controller);
    /* Deletes neither the proxy nor the controller. Both have to outlive the last event delivered
       to this object. */
    ~ShareEventHandler() override;

    /* Changes the receiver of later events; the controller can be set only through the
       constructor. */
    void setEventHandler(INotifyUI *proxy);

    /* Reads the addresses and password from result, so the SDK has to keep the object valid until
       this returns. */
    void OnDiscoverResult(device::vyra::DiscoverResult *result) override;
    void OnDiscoverFailed(device::vyra::ShareAppErr code, const std::string &text) override;
    /* Only reports the device to the proxy; the connection request belongs to OnDiscoverResult. */
    void OnResolveIPResult(device::vyra::DiscoverResult *result) override;
    /* Asks for the latest version first, then forwards deviceInfo if it is not null. */
    void OnConnectResult(device::vyra::DeviceInfo *deviceInfo) override;
    /* Logs only. Neither the code nor the text is used, so the proxy learns nothing from this
       call. */
    void OnConnectFailed(device::vyra::ShareAppErr code, const std::string &text) override;
    void OnDisconnectResult(int result) override;
    void OnDisconnectFailed(device::vyra::ShareAppErr code, const std::string &text) override;
    void OnSharePlayResult() override;
    void OnSharePlayFailed(device::vyra::ShareAppErr code, const std::string &text) override;
    void OnShareStopResult(int result) override;
    void OnShareStopFailed(device::vyra::ShareAppErr code, const std::string &text) override;
    void OnGetRemoteServiceStatusResult(device::vyra::RemoteServiceStatus *status) override;
    void OnGetRemoteServiceStatusFailed(device::vyra::ShareAppErr code, const std::string &text) override;
    /* A non-zero result means that the request failed, which is logged and not forwarded. The
       speaker and camera mute results follow the same rule. */
    void OnSetRemoteMicMuteResult(int result) override;
    void OnSetRemoteMicMuteFailed(device::vyra::ShareAppErr code, const std::string &text) override;
    void OnSetRemoteSpeakerVolumeResult(int result) override;
    void OnSetRemoteSpeakerVolumeFailed(device::vyra::ShareAppErr code, const std::string &text) override;
    void OnSetRemoteSpeakerMuteResult(int result) override;
    void OnSetRemoteSpeakerMuteFailed(device::vyra::ShareAppErr code, const std::string &text) override;
    void OnSetRemoteCameraMuteResult(int result) override;
    void OnSetRemoteCameraMuteFailed(device::vyra::ShareAppErr code, const std::string &text) override;
    void OnSetLeaveConferenceResult(int result) override;
    void OnSetLeaveConferenceFailed(device::vyra::ShareAppErr code, const std::string &text) override;
    void OnSetEndConferenceResult(int result) override;
    void OnSetEndConferenceFailed(device::vyra::ShareAppErr code, const std::string &text) override;
    void OnGetSDKLatestVersionResult(const std::string &version) override;
    void OnGetSDKLatestVersionFailed(device::vyra::ShareAppErr code, const std::string &text) override;
    /* Unlike the failure methods that only log, this one passes both the code and the text to the
       proxy. */
    void OnSetTLSFailed(device::vyra::ShareAppErr code, const std::string &text) override;
    void OnMouseShapeNotify(int value) override;
    void OnMouseSupportNotify(int value) override;
    void OnSetMouseShapeFailed(device::vyra::ShareAppErr code, const std::string &text) override;
    void OnEnhancementsFailed(device::vyra::ShareAppErr code, const std::string &text) override;
    /* changed names a single field of status: 1 microphone mute, 2 camera mute, 4 speaker volume,
       8 speaker mute, 16 chairman. A null status is logged and dropped. */
    void OnRemoteServiceStatusChangedNotify(device::vyra::RemoteServiceStatus *status, int changed) override;
    void OnDevConfStateNotify(device::vyra::ConfSate confState, device::vyra::AuxState auxState) override;
    /* Forwards a stopped share or a stopped connection; for the latter, code separates a network
       loss from the other reasons. */
    void OnShareStatusChangedNotify(device::vyra::ShareAppServerStatus status, device::vyra::ShareAppErr code) override;
    void OnRemoteDeviceCapabilityNotify(RemoteDeviceCapabilitys *capabilitys) override;
    /* data is read only for CORVALINK_TLS_CHECK_FAILED, where it must point to a CertInfo. The
       text is not used. */
    void OnError(device::vyra::ShareAppErr code, const std::string &text, void *data) override;
    /* count is ignored in favour of the size of devices. */
    void OnNearBySearchResult(int count, std::vector<device::vyra::RemoteDeviceInfo> devices) override;
    void OnStartReverseShareingResult(int result, device::vyra::ViewSize size) override;
    void OnStopReverseSharingResult(int result) override;
    void OnMirrorControlAuthResult(int result) override;
    void OnMirrorStatusChanged(int code) override;
    void OnMirrorControlStatusResult(device::vyra::RemoteServiceStatus *status) override;
    void OnMirrorControlSetRemoteBrightnessResult(int result) override;
    void OnMirrorControlSetRemoteAnnotationResult(int result) override;
    void OnMirrorControlSetRemoteScreenSwitchResult(int result) override;
    void OnScreenPlugStatusChange(device::vyra::ShareAppScreenInfo info) override;
    void OnSnapshotFinish(device::vyra::ShareAppSnapshot *snapshot) override;
    /* text holds the number of the screen whose snapshot failed, and code is not used. */
    void OnSnapshotFailed(device::vyra::ShareAppErr code, const std::string &text) override;
    /* The log gets a shortened code, the proxy the full one. With the no-microphone result the
       code is not passed on at all. */
    void OnUltrasoundScanResultNotify(int result, const std::string &code) override;
    void OnCastClientAuthListChangeNotify(std::vector<device::vyra::ShareAppCastClientInfo> list) override;
    void OnCastAuthChangeNotify(device::vyra::ShareAppCastAuthInfo info) override;
    void OnDecodeFirstFrameNotify() override;
    void OnMirrorControlToolBarStatusNotify(const std::string &json) override;
    void OnAudioDeviceChangedNotify(bool isAvailable, const std::string &devName) override;
    /* Logs the receipt even without a proxy and then skips the call silently, as do the diagnosis,
       certificate upload, screen change and retry events. */
    void OnHardEncoderChangedNotify(bool isAvailable) override;
    void OnDiagnosisResultNotify(device::vyra::ShareDiagResult result) override;
    void OnArdenhallLogUploadVerifyCodeResult(device::vyra::ShareVerifyCodeResult result) override;
    void OnArdenhallLogUploadResult(int32_t result) override;
    void OnUploadCertfileResult(int32_t result) override;
    void OnScreenChangeNotify(int32_t value) override;
    void OnConnectionRetryNotify(int32_t failedTries) override;

private:
    /* Borrowed, and null when the constructor refused its arguments or setEventHandler was given
       null. A new handler has to test it before use. */
    INotifyUI *m_proxy = nullptr;
    /* Borrowed and set only in the constructor. It is used for two requests, the connection after
       a discovery and the version query after a connection. */
    device::vyra::ShareServiceController *m_controller = nullptr;
};

#endif
