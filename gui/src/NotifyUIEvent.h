/* The bridge between the share event handler and the main window: logs every notification and
 * forwards it, on the calling thread, to the main window once one is attached. One per process,
 * made before the SDK starts; notifications that come before the window exists are dropped. */
#ifndef CORVALINK_NOTIFY_UI_EVENT_H
#define CORVALINK_NOTIFY_UI_EVENT_H

#include <QObject>

#include <atomic>

#include "INotifyUI.h"

// QObject stands first among the bases because Qt's moc needs that when a class has several bases.
// Sharing INotifyUI with the window lets ShareEventHandler call either through the same pointer
// type, so a new notification has to be added to the interface and overridden here as well.
class NotifyUIEvent : public QObject, public INotifyUI {
    Q_OBJECT

public:
    // The bridge starts with no window, so it can be built and handed to the event handler before
    // any GUI object exists. A non-null parent takes ownership in the usual Qt way and deletes the
    // bridge with itself, so it must live as long as events can arrive.
    explicit NotifyUIEvent(QObject *parent = nullptr);

    /* Attaches the window that receives every later notification; done once, never undone. The
     * main window passes itself. */
    void setMainWindow(INotifyUI *mainWindow);

    // ShareEventHandler filters out a null deviceInfo before it calls this.
    void HandleConnectResult(device::vyra::DeviceInfo *deviceInfo) override;
    void HandleDisConnectResult() override;
    void HandleStartSharingResult() override;
    void HandleStopSharingResult() override;
    void HandleGetRemoteSericeStatusResult(device::vyra::RemoteServiceStatus *status) override;
    void HandleUpdateMicMuteNotify(bool isMute) override;
    void HandleUpdateSpeakerMuteNotify(bool isSpeakerMute) override;
    void HandleUpdateCameraMuteNotfiy(bool isMute) override;
    void HandleUpdateSpeakerVolumeNotify(int volume) override;
    void HandleUpdateChairManNotify(bool isChairMan) override;
    void HandleDevConfStatusNotify(device::vyra::ConfSate confState, device::vyra::AuxState auxState) override;
    // A stopped share arrives here while the connection may go on. The next two methods report a
    // lost connection, split by whether the reason code is the network one.
    void HandleServerStopShare(device::vyra::ShareAppErr code) override;
    void HandleServerDisconnect(device::vyra::ShareAppErr code) override;
    void HandleDisconnectbyNetwork(device::vyra::ShareAppErr code) override;
    // Receives the codes that OnError gets, except the failed certificate check, which goes to
    // HandCheckTLSFailed with the certificate instead.
    void HandleError(device::vyra::ShareAppErr code) override;
    // ShareEventHandler ignores this return value: the connection request follows whether it is
    // true or false.
    bool HandleDiscoverResult(device::vyra::DiscoverResult *result) override;
    // Here the return value counts only for the log, where true adds one more line. No connection
    // request follows.
    bool HandleResolveIPResult(device::vyra::DiscoverResult *result) override;
    void HandleLeaveConference() override;
    void HandleEndConference() override;
    void HandleMouseStyleCapability(int value) override;
    void HandleMouseSupportCapability(int value) override;
    void HandRemoteDeviceCapability(RemoteDeviceCapabilitys *capabilitys) override;
    void HandVersionResult(std::string version) override;
    void HandSetTLSFailed(device::vyra::ShareAppErr code, std::string text) override;
    void HandCheckTLSFailed(device::vyra::CertInfo *cert) override;
    // The codes come from the nearby search, one per device found, and the list is empty when the
    // search found none.
    void HandUpdateCodeList(std::vector<std::string> codes) override;
    void HandleStartReverseShareingResult(int result, device::vyra::ViewSize size) override;
    void HandleStopReverseSharingResult(int result) override;
    void HandleOnMirrorControlAuthResult(int result) override;
    void HandleOnMirrorStatusChanged(int code) override;
    void HandleOnMirrorControlStatusResult(device::vyra::RemoteServiceStatus *status) override;
    void HandleOnMirrorControlSetRemoteBrightnessResult(int value) override;
    void HandleOnMirrorControlSetRemoteAnnotationResult(int value) override;
    void HandleOnMirrorControlSetRemoteScreenSwitchResult(int value) override;
    void HandleOnUltrasoundScanResult(std::string code) override;
    void HandleScreenPlugStatusChange(device::vyra::ShareAppScreenInfo info) override;
    void HandleSnapshotFinish(device::vyra::ShareAppSnapshot *snapshot) override;
    void HandleSnapshotFailed(device::vyra::ShareAppScreenType type) override;
    void HandleOnDecodeFirstFrameNotify() override;
    void HandleOnMirrorControlToolBarStatusNotify(std::string json) override;
    void HandleDiagnosisResultNotify(device::vyra::ShareDiagResult result) override;
    void HandleUploadCertfileResult(int32_t result) override;
    void HandleScreenChangeNotify(int32_t value) override;
    void HandleOnArdenhallLogUploadVerifyCodeResult(device::vyra::ShareVerifyCodeResult result) override;
    void HandleOnArdenhallLogUploadResult(int32_t result) override;
    void HandleOnCastClientAuthListChangeNotify(std::vector<device::vyra::ShareAppCastClientInfo> list) override;
    void HandleOnCastAuthChangeNotify(device::vyra::ShareAppCastAuthInfo info) override;
    void HandleOnAudioDeviceStatusNotify(bool isAvailable, std::string devName) override;
    void HandleOnHardEncoderChangedNotify(bool isAvailable) override;
    void HandleConnectionRetry(int32_t failedTries) override;
    // Called in place of HandleOnUltrasoundScanResult, not in addition to it, when the scan had no
    // microphone.
    void HandleOnUltrasoundScanNoMicrophone() override;
    void HandleOnDecDisplayAbnormalNotify(std::string text) override;

private:
    // Returns null until a window is attached, so the result has to be tested before a call goes
    // through it. The acquire order, paired with a release store, makes the writes done before the
    // window was attached visible to the thread that reads the pointer.
    INotifyUI *window() const { return m_mainWindow.load(std::memory_order_acquire); }

    // Written once on the GUI thread while notifications may already arrive on the SDK's thread.
    std::atomic<INotifyUI *> m_mainWindow{nullptr};
};

#endif
