// The event translator: the projection library's numbered notifications become typed calls on
// the application's event handler. One instance per process, created on first use.
#ifndef CORVALINK_CALLBACK_H
#define CORVALINK_CALLBACK_H

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "corvalink_sdk_interfaces.h"

namespace device {
namespace vyra {

class CorvalinkCallBack {
public:
    using EventMember = void (CorvalinkCallBack::*)(uint32_t, uint32_t, uint32_t, const void *, IShareEventHandler *);
    using FailureMember = void (CorvalinkCallBack::*)(uint32_t, const void *, IShareEventHandler *);

    CorvalinkCallBack();
    virtual ~CorvalinkCallBack();

    // Error event 0: routes the code (param1) to its failure member.
    virtual void OnErrorNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    // The event members, in the order of the virtual table (four slots no event reaches).
    virtual void OnConnectNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnDiscoverNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnResolveIPNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnDisconnectNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnSharePlayNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnShareStopNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnRemoteServiceStatusNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnMicMuteResultNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnSpeakerVolumeResultNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnSpeakerMuteResultNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnCameraMuteResultNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnLeaveConferenceNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnEndConferenceNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnUpdateRemoteMicMute(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnUpdateRemoteCameraMute(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnUpdateRemoteSpeakerVolume(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnUpdateRemoteSpeakerMute(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnUpdateRemoteChairman(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnDevConfStateChanged(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnRemoteServiceStatusChanged(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnShareStatusChanged(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnSdkLatestVersionNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnUnreachable1(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnMouseShapeChanged(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnMouseSupportChanged(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnUnreachable2(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnRemoteDeviceCapability(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnNearbySearchNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnUnreachable3(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnUnreachable4(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnStartReverseShareNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnStopReverseShareNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnMirrorControlAuthNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnMirrorStatusChangeNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnMirrorControlStatusNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnMirrorBrightnessNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnMirrorAnnotationNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnMirrorScreenSwitchNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnScreenPlugNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnSnapshotNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnUltrasoundScanNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnCastAuthNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnMirrorToolBarNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnAudioDeviceNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnHardEncoderNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnDecodeFirstFrame(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnCastClientListNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnDiagnosisResult(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnVerifyCodeResult(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnLogUploadResult(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnDiagnosisFileUploadNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnUploadCertfileNotify(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    virtual void OnScreenChange(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    // The failure members.
    virtual void OnDiscoverFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnConnectFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnTlsCheckFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnDisconnectFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnPlayFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnStopFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnRemoteStatusFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnMicMuteFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnSpeakerVolumeFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnSpeakerMuteFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnCameraMuteFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnLeaveFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnEndFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnLatestVersionFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnMouseShapeFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnEnhancementsFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnMirrorFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnSnapshotFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnMirrorControlFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    virtual void OnMediaCaptureFailed(uint32_t code, const void *data, IShareEventHandler *handler);
    // Added after the members above, whose places the table keeps.
    virtual void OnConnectionRetry(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);

    // Hands one event to its member; an unknown id is dropped.
    void Dispatch(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler);
    // A copy of the cast client list as the device last sent it.
    std::vector<ShareAppCastClientInfo> CastClients();

protected:
    // Fills the cast client list from one message; true when the list is complete.
    bool TakeCastClientPage(const char *text, size_t len, std::vector<ShareAppCastClientInfo> &complete);

private:
    std::unordered_map<uint32_t, EventMember> events_;
    std::unordered_map<uint32_t, FailureMember> errors_;
    std::mutex castLock_;
    std::vector<ShareAppCastClientInfo> castClients_;
    bool castComplete_ = true;  // the first message starts from an empty list
};

class WindowsCorvalinkCallBack : public CorvalinkCallBack {
public:
    static WindowsCorvalinkCallBack *Instance();
    ~WindowsCorvalinkCallBack() override;
};

}  // namespace vyra
}  // namespace device

#endif  // CORVALINK_CALLBACK_H
