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

#include <atomic>
#include <cstdint>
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
    /* The connection to the device is being made again after its loss: failedTries tries went
     * unanswered so far; 0 once the device answered and the session goes on. */
    virtual void OnConnectionRetryNotify(int32_t failedTries);
};

/* The single object through which the application drives the projection client. Every
 * operation logs its call, checks its arguments and forwards them to the projection library;
 * outcomes that come later arrive as calls on the event handler given to Create. */
class CORVALINK_WRAPPER_API ShareServiceController : public IServiceController {
public:
    static ShareServiceController *GetInstance();

    int Create(AppInfo &appInfo, IEventHandler *handler) override;
    int Destory() override;
    ~ShareServiceController() override;

    virtual int SetLog(LogInfo &info);
    virtual int SetTLS(ShareTlsInfo &info);
    virtual int SetDeviceType(ShareDeviceType type);
    virtual int SetPolicy(SharePolicy &policy);
    virtual int ResolveIP(const std::string &castCode, const std::string &address, int port);
    virtual int Discover(const std::string &castCode, const std::string &address, int port);
    virtual int Connect(const std::vector<std::string> &addresses, int port, const std::string &password);
    virtual int Disconnect();
    virtual int SetDisplayScreen(ShareAppScreenType screen);
    virtual int GetHwnd(HwndInfo &info);
    virtual int SetSharingInfo(CorvalinkInfo &info);
    virtual int StartSharing();
    virtual int StopSharing();
    virtual int GetRemoteServiceStatus();
    virtual int SetRemoteMicMute(bool mute);
    virtual int SetRemoteSpeakerVolume(int volume);
    virtual int SetRemoteSpeakerMute(bool mute);
    virtual int SetRemoteCameraMute(bool mute);
    virtual int LeaveConference();
    virtual int EndConference();
    virtual int GetShareStatus();
    virtual std::string GetSDKVersion();
    virtual int GetSDKLatestVersion();
    virtual int SetMouseShape(ShareMouseShape shape);
    virtual int ChannelRegisterApp(CorvalinkAppTableKey key, uint32_t (*callback)(uint32_t, CorvalinkAppMsg *));
    virtual int ChannelSendMsg(uint32_t id, const uint8_t *msg, uint32_t length);
    virtual int ChannelUnRegisterApp(CorvalinkAppTableKey key);
    virtual int VyraSetNearbySearch(std::vector<int> values);
    virtual int VyraSetNetWorkMode(int mode);
    virtual int VyraEnableServices(int value);
    virtual bool IsSupportHardEncoder();
    virtual bool IsSupportMouseShape();
    virtual int SetEncodeMode(ShareEncodeMode mode);
    virtual int StartReverseShareing();
    virtual int StopReverseShareing();
    virtual int BindRender(uintptr_t window);
    virtual int UnBindRender(uintptr_t window);
    virtual int MirrorSwitchScreen(int screen);
    virtual int MirrorRollback();
    virtual int MirrorBackHomePage();
    virtual int CorvalinkMirrorTouchSwitch(bool on);
    virtual int OpenCorvalinkMirrorAnnotation();
    virtual int QueryCorvalinkByomStatus();
    virtual int GetNetworkMode();
    virtual bool GetScreenInfo(std::vector<ShareAppScreenInfo> &list);
    virtual bool GetScreenThumnail(ShareAppScreenType type, ShareAppRawFormat format, uint32_t width, uint32_t height);
    virtual int StartUltrasoundScan();
    virtual int StopUltrasoundScan();
    virtual int IsSupportUltrasoundScan();
    virtual int SetCastAuth(uint32_t clientId, int actionType, int value);
    virtual int GetCastClientAuthList(std::vector<ShareAppCastClientInfo> &list);
    virtual int CancelHandleCheckTlsFailed();
    virtual int ApplyArdenhallVerifyCode(const std::string &code, bool first, bool second);
    virtual int StartArdenhallUploadLog(const std::string &a, const std::string &b, const std::string &c);
    virtual int StartDiagnosis(ShareDiagParam &param);
    virtual int StopDiagnosis();
    virtual int StartDiagnosisFileTransfer(const std::string &path);
    virtual int UpdateCertificate();
    virtual std::string GetConfigFolderPath();
    virtual std::string GetWorkFolderPath();
    virtual std::string GetLogFolderPath();
    virtual void OperBeforeDisconnectResCallback(uint32_t id, uint32_t p1, uint32_t p2, const void *data, bool &consumed);
    virtual void OperBeforePlayResCallback(uint32_t id, uint32_t p1, uint32_t p2, const void *data, bool &consumed);
    virtual void OperBeforeStopResCallback(uint32_t id, uint32_t p1, uint32_t p2, const void *data, bool &consumed);
    virtual void OperBeforeShareStatusChangedCallback(uint32_t id, uint32_t p1, uint32_t p2, const void *data,
                                                      bool &consumed);
    virtual void OperBeforeSetScreenShotStateCallback(uint32_t id, uint32_t p1, uint32_t p2, const void *data,
                                                      bool &consumed);
    virtual void OperBeforeMirrorCtlStatusCallback(uint32_t id, uint32_t p1, uint32_t p2, const void *data,
                                                   bool &consumed);
    virtual void DetectShareHandle();

    // The projection library's notifications enter here (on its notification thread).
    void NotifyCallback(uint32_t id, uint32_t p1, uint32_t p2, const void *data);
    void OperationBeforeCallback(uint32_t id, uint32_t p1, uint32_t p2, const void *data, bool &consumed);
    void InitLogPath();
    int SetRemoteBrightness(int brightness);

    // 1 while a play result has been seen and no stop, disconnect or end of sharing since.
    uint8_t IsSharing() const { return sharing_.load(); }

    static ShareServiceController *mControllerInstance;

protected:
    ShareServiceController();

private:
    std::atomic<IShareEventHandler *> handler_{nullptr};
    std::atomic<uint8_t> sharing_{0};
};

}  // namespace vyra
}  // namespace device

#endif /* CORVALINK_SDK_INTERFACES_H */
