/* The share SDK's controller and event-handler interfaces, in their fixed operation order.
 *
 * The controller's bodies here answer as a controller without a projection library would
 * (refused, empty, false); the SDK's controller library gives the real ones. */
#ifndef CORVALINK_SHARE_SERVICE_CONTROLLER_H
#define CORVALINK_SHARE_SERVICE_CONTROLLER_H

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "ShareSdkTypes.h"

// Declares no callbacks of its own; it lets Create take a handler without the outer interface
// knowing the device::vyra types. To call the share callbacks, an implementation has to cast the
// pointer back to IShareEventHandler.
class IEventHandler {
public:
    virtual ~IEventHandler() {}
};

// The order of the virtual functions is part of the binary interface. Under the Itanium C++ ABI
// Create has slot 0, Destory 1, the destructor 2 and 3, GetInterfaceVersion 4 and IsAvailable 5,
// so SetLog of ShareServiceController gets slot 6. One more virtual here would move SetLog to 7,
// and callers built against the old header would reach the wrong function.
class IServiceController {
public:
    virtual int Create(AppInfo &appInfo, IEventHandler *handler) = 0;
    virtual int Destory() = 0;
    virtual ~IServiceController() {}
    virtual std::string GetInterfaceVersion() { return "v1.0.0"; }
    virtual bool IsAvailable() { return true; }
};

// A plain function pointer with no context argument: a static function or a lambda without
// captures fits, and any object it needs must be reached by other means.
typedef uint32_t (*CorvalinkAppMsgCallback)(uint32_t, CorvalinkAppMsg *);

namespace device {
namespace vyra {

// The callback bodies are empty, so an application overrides just the ones it needs. Mark each
// with override: a slightly different signature, such as a const added to a pointer parameter,
// would otherwise declare a new function while the empty one here keeps being called. Append new
// callbacks after OnScreenChangeNotify to keep the existing slots in place.
class IShareEventHandler : public IEventHandler {
public:
    ~IShareEventHandler() override {}
    virtual void OnDiscoverResult(DiscoverResult *) {}
    virtual void OnDiscoverFailed(ShareAppErr, std::string) {}
    virtual void OnResolveIPResult(DiscoverResult *) {}
    virtual void OnConnectResult(DeviceInfo *) {}
    virtual void OnConnectFailed(ShareAppErr, std::string) {}
    virtual void OnDisconnectResult(int) {}
    virtual void OnDisconnectFailed(ShareAppErr, std::string) {}
    virtual void OnSharePlayResult() {}
    virtual void OnSharePlayFailed(ShareAppErr, std::string) {}
    virtual void OnShareStopResult(int) {}
    virtual void OnShareStopFailed(ShareAppErr, std::string) {}
    virtual void OnGetRemoteServiceStatusResult(RemoteServiceStatus *) {}
    virtual void OnGetRemoteServiceStatusFailed(ShareAppErr, std::string) {}
    virtual void OnSetRemoteMicMuteResult(int) {}
    virtual void OnSetRemoteMicMuteFailed(ShareAppErr, std::string) {}
    virtual void OnSetRemoteSpeakerVolumeResult(int) {}
    virtual void OnSetRemoteSpeakerVolumeFailed(ShareAppErr, std::string) {}
    virtual void OnSetRemoteSpeakerMuteResult(int) {}
    virtual void OnSetRemoteSpeakerMuteFailed(ShareAppErr, std::string) {}
    virtual void OnSetRemoteCameraMuteResult(int) {}
    virtual void OnSetRemoteCameraMuteFailed(ShareAppErr, std::string) {}
    virtual void OnSetLeaveConferenceResult(int) {}
    virtual void OnSetLeaveConferenceFailed(ShareAppErr, std::string) {}
    virtual void OnSetEndConferenceResult(int) {}
    virtual void OnSetEndConferenceFailed(ShareAppErr, std::string) {}
    virtual void OnGetSDKLatestVersionResult(std::string) {}
    virtual void OnGetSDKLatestVersionFailed(ShareAppErr, std::string) {}
    virtual void OnSetTLSFailed(ShareAppErr, std::string) {}
    virtual void OnMouseShapeNotify(int) {}
    virtual void OnMouseSupportNotify(int) {}
    virtual void OnSetMouseShapeFailed(ShareAppErr, std::string) {}
    virtual void OnEnhancementsFailed(ShareAppErr, std::string) {}
    virtual void OnMirrorFailed(ShareAppErr, std::string) {}
    virtual void OnRemoteServiceStatusChangedNotify(RemoteServiceStatus *, int) {}
    virtual void OnDevConfStateNotify(ConfSate, AuxState) {}
    virtual void OnShareStatusChangedNotify(ShareAppServerStatus, ShareAppErr) {}
    // The record is only forward-declared in ShareSdkTypes.h, so with these headers alone a
    // handler can pass the pointer on but cannot read or copy what it points to. The same goes for
    // ShareAppSnapshot in OnSnapshotFinish.
    virtual void OnRemoteDeviceCapabilityNotify(RemoteDeviceCapabilitys *) {}
    // The signature gives neither type nor size for the last pointer, so do not dereference it
    // without knowing what the sender put there.
    virtual void OnError(ShareAppErr, std::string, void *) {}
    // The vector comes by value: the handler has its own copy and may move or keep it after
    // returning.
    virtual void OnNearBySearchResult(int, std::vector<RemoteDeviceInfo>) {}
    virtual void OnReservedNotify1(int32_t) {}
    virtual void OnReservedNotify2(int32_t) {}
    virtual void OnStartReverseShareingResult(int, ViewSize) {}
    virtual void OnStopReverseSharingResult(int) {}
    virtual void OnMirrorControlAuthResult(int) {}
    virtual void OnMirrorStatusChanged(int) {}
    virtual void OnMirrorControlStatusResult(RemoteServiceStatus *) {}
    virtual void OnMirrorControlSetRemoteBrightnessResult(int) {}
    virtual void OnMirrorControlSetRemoteAnnotationResult(int) {}
    virtual void OnMirrorControlSetRemoteScreenSwitchResult(int) {}
    virtual void OnMirrorControlFailed(ShareAppErr, std::string) {}
    virtual void OnScreenPlugStatusChange(ShareAppScreenInfo) {}
    virtual void OnSnapshotFinish(ShareAppSnapshot *) {}
    virtual void OnSnapshotFailed(ShareAppErr, std::string) {}
    virtual void OnUltrasoundScanResultNotify(int, std::string) {}
    virtual void OnCastClientAuthListChangeNotify(std::vector<ShareAppCastClientInfo>) {}
    virtual void OnCastAuthChangeNotify(ShareAppCastAuthInfo) {}
    virtual void OnDecodeFirstFrameNotify() {}
    virtual void OnMirrorControlToolBarStatusNotify(std::string) {}
    virtual void OnAudioDeviceChangedNotify(bool, std::string) {}
    virtual void OnHardEncoderChangedNotify(bool) {}
    virtual void OnDiagnosisResultNotify(ShareDiagResult) {}
    virtual void OnArdenhallLogUploadVerifyCodeResult(ShareVerifyCodeResult) {}
    virtual void OnArdenhallLogUploadResult(int32_t) {}
    virtual void OnDiagnosisFileUploadResult(int) {}
    virtual void OnUploadCertfileResult(int32_t) {}
    virtual void OnScreenChangeNotify(int32_t) {}
};

// Both pure functions are overridden, so this class can be instantiated as it stands. Its bodies
// touch no argument and keep no state, which means calls need no order here. A derived controller
// must override a function to change its answer; one it leaves out silently keeps the fixed result
// below.
class ShareServiceController : public IServiceController {
public:
    // Gives CORVALINK_RETURN_INVALID (4), not the CORVALINK_RETURN_REFUSED (7) of SetLog and its
    // like. The handler is not stored, so no callback can follow from this body.
    int Create(AppInfo &, IEventHandler *) override { return CORVALINK_RETURN_INVALID; }
    // Reports 0 even when Create failed or was never called, and frees nothing.
    int Destory() override { return 0; }
    ~ShareServiceController() override {}
    virtual int SetLog(LogInfo &) { return CORVALINK_RETURN_REFUSED; }
    virtual int SetTLS(ShareTlsInfo &) { return CORVALINK_RETURN_REFUSED; }
    virtual int SetDeviceType(ShareDeviceType) { return CORVALINK_RETURN_REFUSED; }
    virtual int SetPolicy(SharePolicy &) { return CORVALINK_RETURN_REFUSED; }
    // Takes the same parameter types as Discover, so mixing up the two calls compiles without a
    // warning.
    virtual int ResolveIP(std::string, std::string, int) { return CORVALINK_RETURN_REFUSED; }
    virtual int Discover(std::string, std::string, int) { return CORVALINK_RETURN_REFUSED; }
    virtual int Connect(std::list<std::string>, int, std::string) { return CORVALINK_RETURN_REFUSED; }
    virtual int Disconnect() { return CORVALINK_RETURN_REFUSED; }
    virtual int SetDisplayScreen(ShareAppScreenType) { return CORVALINK_RETURN_REFUSED; }
    virtual int GetHwnd(HwndInfo &) { return CORVALINK_RETURN_REFUSED; }
    virtual int SetSharingInfo(CorvalinkInfo &) { return CORVALINK_RETURN_REFUSED; }
    virtual int StartSharing() { return CORVALINK_RETURN_REFUSED; }
    virtual int StopSharing() { return CORVALINK_RETURN_REFUSED; }
    // The return value only tells whether the request was taken. The status record has no place in
    // this signature; it is the argument of OnGetRemoteServiceStatusResult.
    virtual int GetRemoteServiceStatus() { return CORVALINK_RETURN_REFUSED; }
    virtual int SetRemoteMicMute(bool) { return CORVALINK_RETURN_REFUSED; }
    virtual int SetRemoteSpeakerVolume(int) { return CORVALINK_RETURN_REFUSED; }
    virtual int SetRemoteSpeakerMute(bool) { return CORVALINK_RETURN_REFUSED; }
    virtual int SetRemoteCameraMute(bool) { return CORVALINK_RETURN_REFUSED; }
    virtual int LeaveConference() { return CORVALINK_RETURN_REFUSED; }
    virtual int EndConference() { return CORVALINK_RETURN_REFUSED; }
    // Answers a fixed 3 and not CORVALINK_RETURN_REFUSED, so testing the result for 7 does not
    // reveal that no library is behind the controller. Do not read the 3 as
    // CORVALINK_RETURN_MISSING_ARGUMENT either.
    virtual int GetShareStatus() { return 3; }
    virtual std::string GetSDKVersion() { return std::string(); }
    virtual int GetSDKLatestVersion() { return CORVALINK_RETURN_REFUSED; }
    virtual int SetMouseShape(ShareMouseShape) { return CORVALINK_RETURN_REFUSED; }
    virtual int ChannelRegisterApp(CorvalinkAppTableKey, CorvalinkAppMsgCallback) { return CORVALINK_RETURN_REFUSED; }
    virtual int ChannelSendMsg(uint32_t, uint8_t *, uint32_t) { return CORVALINK_RETURN_REFUSED; }
    virtual int ChannelUnRegisterApp(CorvalinkAppTableKey) { return CORVALINK_RETURN_REFUSED; }
    virtual int VyraSetNearbySearch(std::vector<int>) { return CORVALINK_RETURN_REFUSED; }
    virtual int VyraSetNetWorkMode(int) { return CORVALINK_RETURN_REFUSED; }
    // Returns 0, the value of CORVALINK_RETURN_OK, although nothing is done; SetEncodeMode does
    // the same. Success from this body is no proof that a setting took effect.
    virtual int VyraEnableServices(int) { return 0; }
    virtual bool IsSupportHardEncoder() { return false; }
    virtual bool IsSupportMouseShape() { return false; }
    virtual int SetEncodeMode(ShareEncodeMode) { return 0; }
    virtual int StartReverseShareing() { return CORVALINK_RETURN_REFUSED; }
    virtual int StopReverseShareing() { return CORVALINK_RETURN_REFUSED; }
    virtual int BindRender(CorvalinkWindowHandle) { return CORVALINK_RETURN_REFUSED; }
    virtual int UnBindRender(CorvalinkWindowHandle) { return CORVALINK_RETURN_REFUSED; }
    virtual int MirrorSwitchScreen(int) { return CORVALINK_RETURN_REFUSED; }
    virtual int MirrorRollback() { return CORVALINK_RETURN_REFUSED; }
    virtual int MirrorBackHomePage() { return CORVALINK_RETURN_REFUSED; }
    virtual int CorvalinkMirrorTouchSwitch(bool) { return CORVALINK_RETURN_REFUSED; }
    virtual int OpenCorvalinkMirrorAnnotation() { return CORVALINK_RETURN_REFUSED; }
    virtual int QueryCorvalinkByomStatus() { return 0; }
    virtual int GetNetworkMode() { return CORVALINK_RETURN_REFUSED; }
    // On false the vector is left as it was, not cleared: a caller that reuses one still finds the
    // entries of an earlier call. Note the reversed sense, since false is failure here while 0 is
    // success for the int methods.
    virtual bool GetScreenInfo(std::vector<ShareAppScreenInfo> &) { return false; }
    virtual bool GetScreenThumnail(ShareAppScreenType, ShareAppRawFormat, uint32_t, uint32_t) { return false; }
    virtual int StartUltrasoundScan() { return CORVALINK_RETURN_REFUSED; }
    virtual int StopUltrasoundScan() { return CORVALINK_RETURN_REFUSED; }
    // Returns an int, unlike the bool of IsSupportHardEncoder. The 7 given here counts as true in
    // a bare if, so compare the result with a definite value.
    virtual int IsSupportUltrasoundScan() { return CORVALINK_RETURN_REFUSED; }
    virtual int SetCastAuth(uint32_t, int, int) { return CORVALINK_RETURN_REFUSED; }
    virtual int GetCastClientAuthList(std::vector<ShareAppCastClientInfo> &) { return CORVALINK_RETURN_REFUSED; }
    virtual int CancelHandleCheckTlsFailed() { return CORVALINK_RETURN_REFUSED; }
    virtual int ApplyArdenhallVerifyCode(std::string, bool, bool) { return CORVALINK_RETURN_REFUSED; }
    virtual int StartArdenhallUploadLog(std::string, std::string, std::string) { return CORVALINK_RETURN_REFUSED; }
    virtual int StartDiagnosis(ShareDiagParam &) { return CORVALINK_RETURN_REFUSED; }
    virtual int StopDiagnosis() { return CORVALINK_RETURN_REFUSED; }
    virtual int StartDiagnosisFileTransfer(std::string) { return CORVALINK_RETURN_REFUSED; }
    virtual int UpdateCertificate() { return CORVALINK_RETURN_REFUSED; }
    // Empty stands for no folder. Test for it before joining: an empty folder plus "/a.txt" gives
    // "/a.txt", a path at the file system's root. The next two functions answer the same way.
    virtual std::string GetConfigFolderPath() { return std::string(); }
    virtual std::string GetWorkFolderPath() { return std::string(); }
    virtual std::string GetLogFolderPath() { return std::string(); }
    // The bool reference is the only way for this function and the five like it to hand something
    // back. These bodies leave it alone, so the caller must set it before the call and gets the
    // same value back.
    virtual void OperBeforeDisconnectResCallback(uint32_t, uint32_t, uint32_t, const void *, bool &) {}
    virtual void OperBeforePlayResCallback(uint32_t, uint32_t, uint32_t, const void *, bool &) {}
    virtual void OperBeforeStopResCallback(uint32_t, uint32_t, uint32_t, const void *, bool &) {}
    virtual void OperBeforeShareStatusChangedCallback(uint32_t, uint32_t, uint32_t, const void *, bool &) {}
    virtual void OperBeforeSetScreenShotStateCallback(uint32_t, uint32_t, uint32_t, const void *, bool &) {}
    virtual void OperBeforeMirrorCtlStatusCallback(uint32_t, uint32_t, uint32_t, const void *, bool &) {}
    // The last slot of the table; new virtual functions go after it so that the earlier ones keep
    // their positions.
    virtual void DetectShareHandle() {}
};

} // namespace vyra
} // namespace device

#endif
