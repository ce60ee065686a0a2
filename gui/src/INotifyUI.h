/* What the GUI is told of the SDK's results and notifications, in a fixed order. Called on the
 * SDK's event thread; an implementation hands the work to the GUI thread. Holders never own the
 * object, and nothing is deleted through this interface. */
#ifndef CORVALINK_INOTIFY_UI_H
#define CORVALINK_INOTIFY_UI_H

#include <cstdint>
#include <string>
#include <vector>

#include "corvalink_sdk_types.h"

class INotifyUI {
public:
    virtual void HandleConnectResult(device::vyra::DeviceInfo *deviceInfo) = 0;
    virtual void HandleDisConnectResult() = 0;
    virtual void HandleStartSharingResult() = 0;
    virtual void HandleStopSharingResult() = 0;
    virtual void HandleGetRemoteSericeStatusResult(device::vyra::RemoteServiceStatus *status) = 0;
    virtual void HandleUpdateMicMuteNotify(bool isMute) = 0;
    virtual void HandleUpdateSpeakerMuteNotify(bool isSpeakerMute) = 0;
    virtual void HandleUpdateCameraMuteNotfiy(bool isMute) = 0;
    virtual void HandleUpdateSpeakerVolumeNotify(int volume) = 0;
    virtual void HandleUpdateChairManNotify(bool isChairMan) = 0;
    virtual void HandleDevConfStatusNotify(device::vyra::ConfSate confState, device::vyra::AuxState auxState) = 0;
    virtual void HandleServerStopShare(device::vyra::ShareAppErr code) = 0;
    virtual void HandleServerDisconnect(device::vyra::ShareAppErr code) = 0;
    virtual void HandleDisconnectbyNetwork(device::vyra::ShareAppErr code) = 0;
    virtual void HandleError(device::vyra::ShareAppErr code) = 0;
    virtual bool HandleDiscoverResult(device::vyra::DiscoverResult *result) = 0;
    virtual bool HandleResolveIPResult(device::vyra::DiscoverResult *result) = 0;
    virtual void HandleLeaveConference() = 0;
    virtual void HandleEndConference() = 0;
    virtual void HandleMouseStyleCapability(int value) = 0;
    virtual void HandleMouseSupportCapability(int value) = 0;
    virtual void HandRemoteDeviceCapability(RemoteDeviceCapabilitys *capabilitys) = 0;
    virtual void HandVersionResult(std::string version) = 0;
    virtual void HandSetTLSFailed(device::vyra::ShareAppErr code, std::string text) = 0;
    virtual void HandCheckTLSFailed(device::vyra::CertInfo *cert) = 0;
    virtual void HandUpdateCodeList(std::vector<std::string> codes) = 0;
    virtual void HandleStartReverseShareingResult(int result, device::vyra::ViewSize size) = 0;
    virtual void HandleStopReverseSharingResult(int result) = 0;
    virtual void HandleOnMirrorControlAuthResult(int result) = 0;
    virtual void HandleOnMirrorStatusChanged(int code) = 0;
    virtual void HandleOnMirrorControlStatusResult(device::vyra::RemoteServiceStatus *status) = 0;
    virtual void HandleOnMirrorControlSetRemoteBrightnessResult(int value) = 0;
    virtual void HandleOnMirrorControlSetRemoteAnnotationResult(int value) = 0;
    virtual void HandleOnMirrorControlSetRemoteScreenSwitchResult(int value) = 0;
    virtual void HandleOnUltrasoundScanResult(std::string code) = 0;
    virtual void HandleScreenPlugStatusChange(device::vyra::ShareAppScreenInfo info) = 0;
    virtual void HandleSnapshotFinish(device::vyra::ShareAppSnapshot *snapshot) = 0;
    virtual void HandleSnapshotFailed(device::vyra::ShareAppScreenType type) = 0;
    virtual void HandleOnDecodeFirstFrameNotify() = 0;
    virtual void HandleOnMirrorControlToolBarStatusNotify(std::string json) = 0;
    virtual void HandleDiagnosisResultNotify(device::vyra::ShareDiagResult result) = 0;
    virtual void HandleUploadCertfileResult(int32_t result) = 0;
    virtual void HandleScreenChangeNotify(int32_t value) = 0;
    virtual void HandleOnArdenhallLogUploadVerifyCodeResult(device::vyra::ShareVerifyCodeResult result) = 0;
    virtual void HandleOnArdenhallLogUploadResult(int32_t result) = 0;
    virtual void HandleOnCastClientAuthListChangeNotify(std::vector<device::vyra::ShareAppCastClientInfo> list) = 0;
    virtual void HandleOnCastAuthChangeNotify(device::vyra::ShareAppCastAuthInfo info) = 0;
    virtual void HandleOnAudioDeviceStatusNotify(bool isAvailable, std::string devName) = 0;
    virtual void HandleOnHardEncoderChangedNotify(bool isAvailable) = 0;
    virtual void HandleOnDecDisplayAbnormalNotify(std::string text) = 0;
    /* The connection to the device is being made again: failedTries unanswered tries so far, 0
     * once the device answered. */
    virtual void HandleConnectionRetry(int32_t failedTries) = 0;
    /* The ultrasonic scan has no microphone to hear the room with (the default recording device
     * is a speaker's monitor, or none); its next result tells that it hears again. */
    virtual void HandleOnUltrasoundScanNoMicrophone() = 0;
};

#endif
