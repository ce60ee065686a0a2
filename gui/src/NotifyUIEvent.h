/* The bridge between the share event handler and the main window: logs every notification and
 * forwards it, on the calling thread, to the main window once one is attached. One per process,
 * made before the SDK starts; notifications that come before the window exists are dropped. */
#ifndef CORVALINK_NOTIFY_UI_EVENT_H
#define CORVALINK_NOTIFY_UI_EVENT_H

#include <QObject>

#include <atomic>

#include "INotifyUI.h"

class NotifyUIEvent : public QObject, public INotifyUI {
    Q_OBJECT

public:
    explicit NotifyUIEvent(QObject *parent = nullptr);

    /* Attaches the window that receives every later notification; done once, never undone. The
     * main window passes itself. */
    void setMainWindow(INotifyUI *mainWindow);

    void HandleConnectResult(DeviceInfo *deviceInfo) override;
    void HandleDisConnectResult() override;
    void HandleStartSharingResult() override;
    void HandleStopSharingResult() override;
    void HandleGetRemoteSericeStatusResult(RemoteServiceStatus *status) override;
    void HandleUpdateMicMuteNotify(bool isMute) override;
    void HandleUpdateSpeakerMuteNotify(bool isSpeakerMute) override;
    void HandleUpdateCameraMuteNotfiy(bool isMute) override;
    void HandleUpdateSpeakerVolumeNotify(int volume) override;
    void HandleUpdateChairManNotify(bool isChairMan) override;
    void HandleDevConfStatusNotify(ConfSate confState, AuxState auxState) override;
    void HandleServerStopShare(ShareAppErr code) override;
    void HandleServerDisconnect(ShareAppErr code) override;
    void HandleDisconnectbyNetwork(ShareAppErr code) override;
    void HandleError(ShareAppErr code) override;
    bool HandleDiscoverResult(DiscoverResult *result) override;
    bool HandleResolveIPResult(DiscoverResult *result) override;
    void HandleLeaveConference() override;
    void HandleEndConference() override;
    void HandleMouseStyleCapability(int value) override;
    void HandleMouseSupportCapability(int value) override;
    void HandRemoteDeviceCapability(RemoteDeviceCapabilitys *capabilitys) override;
    void HandVersionResult(std::string version) override;
    void HandSetTLSFailed(ShareAppErr code, std::string text) override;
    void HandCheckTLSFailed(CertInfo *cert) override;
    void HandUpdateCodeList(std::vector<std::string> codes) override;
    void HandleStartReverseShareingResult(int result, ViewSize size) override;
    void HandleStopReverseSharingResult(int result) override;
    void HandleOnMirrorControlAuthResult(int result) override;
    void HandleOnMirrorStatusChanged(int code) override;
    void HandleOnMirrorControlStatusResult(RemoteServiceStatus *status) override;
    void HandleOnMirrorControlSetRemoteBrightnessResult(int value) override;
    void HandleOnMirrorControlSetRemoteAnnotationResult(int value) override;
    void HandleOnMirrorControlSetRemoteScreenSwitchResult(int value) override;
    void HandleOnUltrasoundScanResult(std::string code) override;
    void HandleScreenPlugStatusChange(ShareAppScreenInfo info) override;
    void HandleSnapshotFinish(ShareAppSnapshot *snapshot) override;
    void HandleSnapshotFailed(ShareAppScreenType type) override;
    void HandleOnDecodeFirstFrameNotify() override;
    void HandleOnMirrorControlToolBarStatusNotify(std::string json) override;
    void HandleDiagnosisResultNotify(ShareDiagResult result) override;
    void HandleUploadCertfileResult(int32_t result) override;
    void HandleScreenChangeNotify(int32_t value) override;
    void HandleOnArdenhallLogUploadVerifyCodeResult(ShareVerifyCodeResult result) override;
    void HandleOnArdenhallLogUploadResult(int32_t result) override;
    void HandleOnCastClientAuthListChangeNotify(std::vector<ShareAppCastClientInfo> list) override;
    void HandleOnCastAuthChangeNotify(ShareAppCastAuthInfo info) override;
    void HandleOnAudioDeviceStatusNotify(bool isAvailable, std::string devName) override;
    void HandleOnHardEncoderChangedNotify(bool isAvailable) override;
    void HandleOnDecDisplayAbnormalNotify(std::string text) override;

private:
    INotifyUI *window() const { return m_mainWindow.load(std::memory_order_acquire); }

    // Written once on the GUI thread while notifications may already arrive on the SDK's thread.
    std::atomic<INotifyUI *> m_mainWindow{nullptr};
};

#endif
