/* The client's main window: code entry, the connected device's share page and its remote
 * controller. It receives the SDK's notifications (on the SDK's thread) and hands each to the GUI
 * thread; its signals carry them to its own slots, to its dialogs and to the mirror window.
 *
 * The order of the signals and slots below is fixed: other windows connect to them by name and
 * index, so a method is never inserted, removed or moved. */
#ifndef CORVALINK_MAIN_WINDOW_H
#define CORVALINK_MAIN_WINDOW_H

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HelpInterfaceDialog.h"
#include "INotifyUI.h"
#include "OnScreenKeyboard.h"
#include "QVDialog.h"
#include "corvalink_projection_records.h"
#include "corvalink_sdk_interfaces.h"
#include "ui_MainWindow.h"

class AudioRecognitionDialog;
class ErrorDialog;
class InputAssociationDialog;
class LicenseAgreementDialog;
class OpenWifiDialog;
class QHelpDialog;
class QTimer;
class SettingDialog;
class TrayIcon;
class UltrasoundCodeDialog;

/* The argument types under the names the meta-object records for them. */
using device::vyra::RemoteServiceStatus;
using device::vyra::ShareAppCastAuthInfo;
using device::vyra::ShareAppCastClientInfo;
using device::vyra::ShareAppScreenInfo;
using device::vyra::ShareAppScreenType;
using device::vyra::ShareDiagResult;
using device::vyra::ShareVerifyCodeResult;
using device::vyra::ViewSize;

class MainWindow : public QVDialog, public INotifyUI, public Ui::MainWindow {
    Q_OBJECT
public:
    /* The window takes the controller (it releases it when it goes); null is allowed. */
    MainWindow(device::vyra::ShareServiceController *controller, QWidget *parent);
    ~MainWindow() override;

signals:
    void signalCloseWndows();
    void closeCollectLogDialog();
    void signalQuit();
    void signalMuteIsOpen(bool isOpen);
    void signalVideoIsOpen(bool isOpen);
    void signalVoiceIsOpen(bool isOpen);
    void signalSetVolume(int value);
    void signalRemoteControlWindow();
    void signalRemoteDeviceCapabilitys();
    void signalMouseSupportChoice(bool);
    void signalDiagnosisResultNotify(ShareDiagResult result);
    void signalDisCoverIP(QStringList);
    void signalDeviceTypeIsSupportMouse(bool);
    void signalSnapshotFinish(ShareAppScreenType screenType);
    void signalSnapshotFailed(ShareAppScreenType screenType);
    void signalVerifyCodeResult(ShareVerifyCodeResult result);
    void signalFinishFullCheck();
    void signalUploadCertfileResult(int result);
    void signalUploadLogResult(int result);
    void signalRemoteMirrorControlStatusChange();
    void signalStartReverseShareingResult(int result, ViewSize size);
    void signalStopReverseSharingResult(int result);
    void signalOnMirrorControlAuthResult(int result);
    void signalOnOnMirrorStatusChanged(int errorCode);
    void signalOnMirrorControlStatusResult(RemoteServiceStatus remoteServiceStatus);
    void signalOnMirrorControlSetRemoteConfStateResult(int confState);
    void signalOnMirrorControlSetRemoteMeetingResult(int result);
    void signalOnMirrorControlSetRemoteBrightnessResult(int brightness);
    void signalOnMirrorControlSetRemoteAnnotationResult(int annotationState);
    void signalOnMirrorControlSetRemoteHomeButtonResult(int homeState);
    void signalOnMirrorControlSetRemoteBackButtonResult(int backState);
    void signalOnMirrorControlSetRemoteScreenSwitchResult(int mirrorProjectScreen);
    void signalOnUltrasoundScanResult(QString projectCode);
    void signalOnMirrorAuth(ShareAppCastAuthInfo);
    void signalOnMirrorAuthList(QList<ShareAppCastClientInfo>);
    void signalShowMirrorControlWindow();
    void signalShowInfoDialog(QString deviceName);
    void signalAudioRecognitionThreadStates(bool is);
    void signalMulticastDiagnostics();
    void signalScreenStatusChange(ShareAppScreenInfo);
    void signalOpenWifiDialog();
    void signalShowWidgetHWA(bool isAvalible);
    void signalDisplayAbnormalNotify(QString result);

public slots:
    void systray_activated(QSystemTrayIcon::ActivationReason reason);
    void systray_activated_privacy(QSystemTrayIcon::ActivationReason reason);
    void slotTimerConnectTimeout();
    void slotTimerSendTimeout();
    void slotTimerConnectingUpdate();
    void slotTimerMirrorUpdate();
    void slotStartDiscover(QString str);
    void slotShowMuteVoiceWindow(bool isMute);
    void slotShowMuteWindow(bool isOpen);
    void slotShowVideoWindow(bool isOpen);
    void slotSetValumeValue(int value);
    void slotShowRemoteControlWindow();
    void slotRemoteDeviceCapabilitys();
    void slotSetting();
    void slotLogInfo();
    void slotUploadLog();
    void slotShowUploadLogAfterCertCheck();
    void slotCustomService();
    void slotAbout();
    void slotExit();
    void slotReconnect(bool);
    void slotHideSettingMenu();
    void slotPushButtonSetCode();
    void slotCheckDeviceInfo();
    void slotControlStatusChangecloseMirror();
    void slotStartReverseShareingResult(int result, ViewSize size);
    void slotStopReverseSharingResult(int result);
    void slotOnMirrorControlAuthResult(int result);
    void slotOnMirrorStatusChanged(int errCode);
    void slotOnMirrorAuth(ShareAppCastAuthInfo);
    void slotOnMirrorAuthList(QList<ShareAppCastClientInfo> m_infoVec);
    void slotShowNetworkDiagnosis();
    void slotOpenWifiDialog();
    void slotShowMatrixDialog(uint32_t chooseScreen);
    void slotShowCoustomErrorToast(int errCode);
    void slotHelpDialogInitFinish(HelpInterfaceDialog *dialog);
    void slotOnUltrasoundScanResult(QString projectCode);
    void slotShowMirrorControlWindow();
    void slotMulticastDiagnostics();
    void slotFromSettingDismissUltrasonicShareCode();
    void slotUpdateRender(QString);
    void on_pushButtonMore_clicked();
    void on_pushButtonExit_clicked();
    void on_pushButtonMin_clicked();
    void on_pushButtonHelp_clicked();
    void on_pushButtonHelpMac_clicked();
    void on_pushButtonTest_clicked();
    void on_pushButtonNum0_clicked();
    void on_pushButtonNum1_clicked();
    void on_pushButtonNum2_clicked();
    void on_pushButtonNum3_clicked();
    void on_pushButtonNum4_clicked();
    void on_pushButtonNum5_clicked();
    void on_pushButtonNum6_clicked();
    void on_pushButtonNum7_clicked();
    void on_pushButtonNum8_clicked();
    void on_pushButtonNum9_clicked();
    void on_pushButtonDelete_clicked();
    void on_pushButtonClear_clicked();
    void on_pushButtonChooseKeyNum_clicked();
    void on_pushButtonStop_clicked();
    void on_pushButtonDisConnect_clicked();
    void on_checkBoxMusic_clicked(bool on);
    void on_pushButtonMute_clicked();
    void on_pushButtonOpenVideo_clicked();
    void on_pushButtonMuter_clicked();
    void on_pushButtonLeaveTheMeeting_clicked();
    void on_pushButtonCloseRemoteControl_clicked();
    void on_pushButtonCloseRemote_clicked();
    void on_pushButtonremotoControl_clicked();
    void on_pushButtonremotoControlLabel_clicked();
    void on_pushButtonOpenRemoteControl_clicked();
    void on_pushButtonRemote_clicked();
    void on_pushButtonmirrorControl_clicked();
    void on_pushButtonmirrorControlLabel_clicked();
    void on_horizontalSliderVolume_sliderPressed();
    void on_horizontalSliderVolume_sliderMoved();
    void on_horizontalSliderVolume_sliderReleased();
    void resizeWindow() override;
    bool checkPrivacyAndInit();
    void on_projectionCode_clicked();
    void on_projectionCode02_clicked();
    void on_pushButtonExpand_clicked();

public:
    // The SDK's notifications, on the SDK's thread: each hands its work to the GUI thread.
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
    void HandleServerStopShare(device::vyra::ShareAppErr code) override;
    void HandleServerDisconnect(device::vyra::ShareAppErr code) override;
    void HandleDisconnectbyNetwork(device::vyra::ShareAppErr code) override;
    void HandleError(device::vyra::ShareAppErr code) override;
    bool HandleDiscoverResult(device::vyra::DiscoverResult *result) override;
    bool HandleResolveIPResult(device::vyra::DiscoverResult *result) override;
    void HandleLeaveConference() override;
    void HandleEndConference() override;
    void HandleMouseStyleCapability(int value) override;
    void HandleMouseSupportCapability(int value) override;
    void HandRemoteDeviceCapability(RemoteDeviceCapabilitys *capabilitys) override;
    void HandVersionResult(std::string version) override;
    void HandSetTLSFailed(device::vyra::ShareAppErr code, std::string text) override;
    void HandCheckTLSFailed(device::vyra::CertInfo *cert) override;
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
    void HandleOnDecDisplayAbnormalNotify(std::string text) override;

    /* Starts or stops the audio output notice and tells it the new state (queued). */
    void AudioRecognitionChange(bool on);
    /* The first two kinds of the window's own events; true when one was recognised and handled. */
    bool CustomEventA(QEvent *e);
    bool CustomEventB(QEvent *e);

    /* The post-consent start: tray wiring, the window shown, the WLAN check started, the stored
     * upgrade version reset when it is not newer than the client's own. */
    void initAll();
    /* The WLAN radio check; runs on the worker thread that initAll starts. */
    void CheckWifiInterfaceStatus();
    /* The client's own version, the floor of the stored upgrade version. */
    static const char kClientVersion[];

    /* The plain members the settings window and the suggestion popup reach through hooks. */
    void dealUpdateProjectionCodeList();
    void showCodeCompletion(const QString &code);
    void fillProjectionCode(const QString &code);
    void moveAssociationDialog();
    int typedCount() const { return m_typedCount; }
    void setTypedCount(int count) { m_typedCount = count; }

    /* Centres the window on the screen under its centre (or on the desktop). */
    void updateWindowCenter();

    /* Set when the program is leaving: the notifications then drop their work. */
    bool isExiting() const { return m_isExiting.load(); }
    void setExiting(bool on) { m_isExiting.store(on); }

protected:
    bool event(QEvent *e) override;

    /* The GUI-thread handlers of the custom events. */
    void dealOnConnect(std::string siteName);
    void dealDisconnect();
    void dealOnSharingDisplay();
    void dealOnSharingStop();
    void dealError(device::vyra::ShareAppErr code);
    void dealServerStopShare();
    void dealServerDisconnect();
    void dealNeworkDisconnect();
    void dealUpGrade(QString version);
    void dealVerification(device::vyra::CertInfo *info);
    void dealUpdateCodeList(QStringList codes);

    /* How long a code list is ignored after the last accepted one, and the clock it is read from
     * (whole seconds; replaced by tests). */
    static constexpr int64_t kCodeListGapSeconds = 5;

    /* The code boxes' fonts at a display rate: typed characters plain, the rest grey, in the
     * eight-character mode once a character is typed. */
    void applyCodeFonts(double rate);
    static constexpr int kCodeFontSize = 25;
    QLabel *m_digitLabels[8] = {};
    QFrame *m_digitLines[8] = {};
    int m_codeIndex = 0;   // characters typed
    int m_codeLength = 8;  // boxes in use
    bool m_isSixCode = false;
    std::function<int64_t()> m_secondsNow;

private:
    void InitEvent();
    void startProbe();
    void conferenceLeft();
    void storeStatusValue(int device::vyra::RemoteServiceStatus::*field, int value);
    void initDialogs();

    device::vyra::ShareServiceController *mShareServiceController = nullptr;
    TrayIcon *m_trayIcon = nullptr;
    SettingDialog *m_settingDialog = nullptr;
    AudioRecognitionDialog *m_audioRecognitionDialog = nullptr;
    UltrasoundCodeDialog *m_ultrasoundCodeDialog = nullptr;
    InputAssociationDialog *m_inputAssociationList = nullptr;
    QPointer<QWidget> m_mirrorShowDialog;
    QHelpDialog *m_helpTipDialog = nullptr;
    HelpInterfaceDialog *m_helpInterfaceDialog = nullptr;
    LicenseAgreementDialog *m_licenseAgreement = nullptr;
    OpenWifiDialog *m_openWifiDialog = nullptr;
    // The WLAN check: joined before the window goes, so it never outlives its receiver.
    std::thread m_wifiCheck;
    int m_typedCount = 0;
    int m_connectingFrame = 0;
    int m_mirrorFrame = 0;

    std::atomic<bool> m_isExiting{false};
    int m_maxRangeValue = 21;

    // Written on the SDK's thread, read on the GUI thread: under m_recordLock.
    mutable std::mutex m_recordLock;
    device::vyra::DiscoverResult m_discoverResult{};
    RemoteDeviceCapabilitys m_DeviceCapablility{};
    device::vyra::RemoteServiceStatus m_remoteServiceStatus{};
    bool m_isChairman = false;
    int m_confState = 0;
    bool m_isInConference = false;
    int64_t m_lastCodeListTime = 0;

    // The latest audio-device report waits here for the 100 ms delay's end (GUI thread).
    QTimer *m_audioReportTimer = nullptr;
    QString m_audioReport;

    // Errors, certificate prompts and upgrade; mirroring of the room device's screen; menus,
    // dialogs and diagnosis entry points
protected:
    bool showErrorHelpTip(device::vyra::ShareAppErr code);
    bool showErrorToast(device::vyra::ShareAppErr code);
    bool showErrorWidget(device::vyra::ShareAppErr code);
    void resetMirrorControlButton();
    /* Copies the CA files of srcDir that dstDir does not hold already (compared by their
     * certificates, not their bytes); both folders must exist. */
    void copyTrustCaToSystem(QString srcDir, QString dstDir);
    void setMoreButtonUpdateMark(bool on);
    /* Versions compared by their numeric components; a leading "V" is not one of them. */
    static int compareClientVersions(const QString &a, const QString &b);
    bool CheckShowMirror();
    void dealMirrorShowHandleOnMirrorStatusChanged(int code);
    void dealMirrorShowControlStatusChangecloseMirror();
    void dealMirrorShowHandleOnMirrorControlAuthResult(int result);
    void startMirrorControlLoading();
    /* Stops reverse sharing after the device or the network ended it, and cleans up. */
    void stopMirrorLocally();
    /* Runs a confirmation of a kind modally over parent (closed with the window's sessions);
     * true when it was accepted. */
    bool runConfirmation(QWidget *parent, int kind, bool centreOnScreen = false);
    void initCheckDeviceInfoDialog();
    /* The log upload window after consent, below the window's centre; entry names the caller in
     * the log, verifyNetwork adds the platform reachability check. */
    void showUploadLogWindow(const char *entry, bool verifyNetwork);
    QPoint currentScreenCenter();
    void keepDialogOnScreen(QVDialog *dialog);
    /* The BYOM hint's link: the help window on the FAQ list's BYOM driver page (Back returns to
     * the list). */
    void showHelpByomDriverPage();
    /* The main window's part of its event filter: the diagnosis window's activation after an
     * accepted multicast prompt. The filter (shutdown and session code) calls it first. */
    bool diagnosisWindowEvent(QObject *watched, QEvent *e);
    /* Brings a window up over this one: centred, rescaled, shown, centred again, activated. */
    void showCentred(QVDialog *dialog, QPoint offset = QPoint());
    /* The window's display scale taken to the nearest integer offset (halves away from zero). */
    int scaledOffset(int base);
    class MirrorShowDialog *mirrorWindow() const;
    QHelpDialog *helpTips();

    class FailurePromptForm *m_failurePromptForm = nullptr;
    class CertUpdateDialog *m_certUpdateDialog = nullptr;
    class Upgradedialog *m_upgradeDialog = nullptr;
    QTimer *m_mirrorLoadingTimer = nullptr;
    bool m_isMirroring = false;
    ShareAppCastAuthInfo m_castAuthInfo{};
    class CollectLogDialog *m_collectLogDialog = nullptr;
    class UploadingLogsDialog *m_uploadingLogsDialog = nullptr;
    class AboutDialog *m_aboutDialog = nullptr;
    class SettingMenuDialog *m_settingMenuDialog = nullptr;
    class CheckDeviceInfoDialog *m_checkDeviceInfoDialog = nullptr;
    bool m_openMulticastDiagnosis = false;

    // Owned by the code entry, connection, sharing and shutdown code; declared here until it lands.
    void stopShareLoading();
    void showShareWindow();
    void showStopShareWindow();
    void keepScreenOn();
    QTimer *m_waitTimer = nullptr;
    bool m_isSharing = false;
    bool m_isExitDialogShown = false;
    QString m_lastCode;
    // ---- Spine: start-up links, the shutdown protection, moving and showing the window
protected:
    void mouseMoveEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    /* The letter-code tip under the keypad: with an on-screen keyboard on this system it offers
     * a link that opens it; without one it keeps the form's text. */
    void installKeyboardHint(bool available);
    /* How long the shutdown waits for the device's disconnect answer (milliseconds). */
    int m_exitWaitMs = 3000;

private:
    /* Stops the SDK session before the window goes: the mirror, the ultrasound scan, and a
     * session that is still connected, waiting a bounded time for its disconnect answer. */
    void exitProtect();
    /* The display rate the base dialog applied last (the screen's own before the first). */
    double displayRate();
    /* The error toast, a child of the window once an error or notice has shown it. */
    ErrorDialog *errorToast() const;

    QTimer *m_sendTimer = nullptr;    // sharing request answer, started by the sharing paths
    QTimer *m_connectTimer = nullptr; // connection answer

    // Functions of the code-entry, session, sharing and menu features that the spine calls.
    void showMainWindow();
    void registerSessionNotification();
    void keepScreenOnWithConfigAndConnected();
    void disableKeepScreenOn();
    bool checkUltrasonicWaveCapability();
    void dismissUltrasonicShareCode();
    void updateConnectLabel();
    void sendUltrasoundListCode(QString code);
    void hideUltrasoundListWave();
};

#endif
