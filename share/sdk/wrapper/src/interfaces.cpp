// The interfaces' out-of-line members: their key functions and the empty defaults of the
// event handler.
#include "corvalink_sdk_interfaces.h"

IEventHandler::~IEventHandler() = default;

IServiceController::~IServiceController() = default;

std::string IServiceController::GetInterfaceVersion()
{
    return "v1.0.0";
}

bool IServiceController::IsAvailable()
{
    return true;
}

namespace device {
namespace vyra {

IShareEventHandler::~IShareEventHandler() = default;

void IShareEventHandler::OnDiscoverResult(DiscoverResult *) {}
void IShareEventHandler::OnDiscoverFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnResolveIPResult(DiscoverResult *) {}
void IShareEventHandler::OnConnectResult(DeviceInfo *) {}
void IShareEventHandler::OnConnectFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnDisconnectResult(int) {}
void IShareEventHandler::OnDisconnectFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnSharePlayResult() {}
void IShareEventHandler::OnSharePlayFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnShareStopResult(int) {}
void IShareEventHandler::OnShareStopFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnGetRemoteServiceStatusResult(RemoteServiceStatus *) {}
void IShareEventHandler::OnGetRemoteServiceStatusFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnSetRemoteMicMuteResult(int) {}
void IShareEventHandler::OnSetRemoteMicMuteFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnSetRemoteSpeakerVolumeResult(int) {}
void IShareEventHandler::OnSetRemoteSpeakerVolumeFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnSetRemoteSpeakerMuteResult(int) {}
void IShareEventHandler::OnSetRemoteSpeakerMuteFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnSetRemoteCameraMuteResult(int) {}
void IShareEventHandler::OnSetRemoteCameraMuteFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnSetLeaveConferenceResult(int) {}
void IShareEventHandler::OnSetLeaveConferenceFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnSetEndConferenceResult(int) {}
void IShareEventHandler::OnSetEndConferenceFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnGetSDKLatestVersionResult(const std::string &) {}
void IShareEventHandler::OnGetSDKLatestVersionFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnSetTLSFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnMouseShapeNotify(int) {}
void IShareEventHandler::OnMouseSupportNotify(int) {}
void IShareEventHandler::OnSetMouseShapeFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnEnhancementsFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnMirrorFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnRemoteServiceStatusChangedNotify(RemoteServiceStatus *, int) {}
void IShareEventHandler::OnDevConfStateNotify(ConfSate, AuxState) {}
void IShareEventHandler::OnShareStatusChangedNotify(ShareAppServerStatus, ShareAppErr) {}
void IShareEventHandler::OnRemoteDeviceCapabilityNotify(RemoteDeviceCapabilitys *) {}
void IShareEventHandler::OnError(ShareAppErr, const std::string &, void *) {}
void IShareEventHandler::OnNearBySearchResult(int, std::vector<RemoteDeviceInfo>) {}
void IShareEventHandler::OnReservedNotify1(int32_t) {}
void IShareEventHandler::OnReservedNotify2(int32_t) {}
void IShareEventHandler::OnStartReverseShareingResult(int, ViewSize) {}
void IShareEventHandler::OnStopReverseSharingResult(int) {}
void IShareEventHandler::OnMirrorControlAuthResult(int) {}
void IShareEventHandler::OnMirrorStatusChanged(int) {}
void IShareEventHandler::OnMirrorControlStatusResult(RemoteServiceStatus *) {}
void IShareEventHandler::OnMirrorControlSetRemoteBrightnessResult(int) {}
void IShareEventHandler::OnMirrorControlSetRemoteAnnotationResult(int) {}
void IShareEventHandler::OnMirrorControlSetRemoteScreenSwitchResult(int) {}
void IShareEventHandler::OnMirrorControlFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnScreenPlugStatusChange(ShareAppScreenInfo) {}
void IShareEventHandler::OnSnapshotFinish(ShareAppSnapshot *) {}
void IShareEventHandler::OnSnapshotFailed(ShareAppErr, const std::string &) {}
void IShareEventHandler::OnUltrasoundScanResultNotify(int, const std::string &) {}
void IShareEventHandler::OnCastClientAuthListChangeNotify(std::vector<ShareAppCastClientInfo>) {}
void IShareEventHandler::OnCastAuthChangeNotify(ShareAppCastAuthInfo) {}
void IShareEventHandler::OnDecodeFirstFrameNotify() {}
void IShareEventHandler::OnMirrorControlToolBarStatusNotify(const std::string &) {}
void IShareEventHandler::OnAudioDeviceChangedNotify(bool, const std::string &) {}
void IShareEventHandler::OnHardEncoderChangedNotify(bool) {}
void IShareEventHandler::OnDiagnosisResultNotify(ShareDiagResult) {}
void IShareEventHandler::OnArdenhallLogUploadVerifyCodeResult(ShareVerifyCodeResult) {}
void IShareEventHandler::OnArdenhallLogUploadResult(int32_t) {}
void IShareEventHandler::OnDiagnosisFileUploadResult(int) {}
void IShareEventHandler::OnUploadCertfileResult(int32_t) {}
void IShareEventHandler::OnScreenChangeNotify(int32_t) {}
void IShareEventHandler::OnConnectionRetryNotify(int32_t) {}
}  // namespace vyra
}  // namespace device
