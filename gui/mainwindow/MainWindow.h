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
#include <QRect>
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
#include "SessionWatch.h"
#include "corvalink_projection_records.h"
#include "corvalink_sdk_interfaces.h"
#include "ui_MainWindow.h"

class AudioRecognitionDialog;
class ErrorDialog;
enum CUSTOMERROR : int;
class QGraphicsBlurEffect;
class QCloseEvent;
class QFontMetrics;
class QMouseEvent;
class InputAssociationDialog;
class LicenseAgreementDialog;
class OpenWifiDialog;
class QHelpDialog;
class QSlider;
class QKeyEvent;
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
    void HandleConnectionRetry(int32_t failedTries) override;
    void HandleOnUltrasoundScanNoMicrophone() override;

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
    // Keys for Share/Stop Share, Disconnect and the keypad, named in the buttons' tips.
    void initKeyboardShortcuts();
    // The share page's line follows the shared second monitor being unplugged and plugged back.
    void followSharedMonitor();
    void updateSharedMonitorLine();
    /* The share page while the connection to the device is made again: "Reconnecting..." from
     * the first unanswered try, the page's own line again once the device answered. */
    void showConnectionRetry(bool retrying);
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
    int64_t m_lastCodeListTime = 0;
    // Written on the SDK's thread and read on the GUI thread, each a single word.
    std::atomic<bool> m_isChairman{false};
    std::atomic<int> m_confState{0};
    std::atomic<bool> m_isInConference{false};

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
    QHelpDialog *helpTips();

    class FailurePromptForm *m_failurePromptForm = nullptr;
    class CertUpdateDialog *m_certUpdateDialog = nullptr;
    class Upgradedialog *m_upgradeDialog = nullptr;
    QTimer *m_mirrorLoadingTimer = nullptr;
    ShareAppCastAuthInfo m_castAuthInfo{};
    class CollectLogDialog *m_collectLogDialog = nullptr;
    class UploadingLogsDialog *m_uploadingLogsDialog = nullptr;
    class AboutDialog *m_aboutDialog = nullptr;
    class SettingMenuDialog *m_settingMenuDialog = nullptr;
    class CheckDeviceInfoDialog *m_checkDeviceInfoDialog = nullptr;
    bool m_openMulticastDiagnosis = false;


    // ---- Spine: start-up links, the shutdown protection, moving and showing the window
protected:
    void mouseMoveEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    /* The letter-code tip under the keypad: with an on-screen keyboard on this system it offers
     * a link that opens it; without one it keeps the form's text. */
    void installKeyboardHint(bool available);
    QTimer *m_sendTimer = nullptr;    // sharing request answer, started by the sharing paths
    QTimer *m_connectTimer = nullptr; // connection answer

private:
    /* The display rate the base dialog applied last (the screen's own before the first). */
    double displayRate();
    /* The error toast, a child of the window once an error or notice has shown it. */
    ErrorDialog *errorToast() const;
    /* The error toast, made (with its clear-code link) when no error or notice has shown it yet. */
    ErrorDialog *ensureErrorToast();

    // The full code list's choice and folding (the spine connects the first list, later ones when made).
    void sendUltrasoundListCode(QString code);
    void hideUltrasoundListWave();
    // Remote conference controls, device capabilities and the volume slider
protected:
    /* A slider position to a device volume step (toDevice non-zero) or a step to a position,
     * with the slider's current maximum and the device's highest step. */
    uint32_t valueRangeConversion(uint32_t value, uint32_t toDevice);
    /* Moves the slider's handle to a left click outside the handle. */
    void moveSliderToClick(QSlider *slider, QMouseEvent *event);
    /* A mouse-button release delivered to the volume slider, before the slider's own handling
     * (the event filter calls it): the handle moves to the click and the volume there is sent. */
    void handleVolumeSliderRelease(QMouseEvent *event);
    /* The BYOM hint on the share page from the stored capabilities and the share status. */
    void freshBYOMStates();
    /* The slider's look for the display scale times factor (1.1 while held, 1.0 otherwise). */
    void applyVolumeSliderLook(double factor);
    /* Whether the cursor stands inside the round button's circle. */
    bool clickInsideRoundButton(QWidget *button);
    /* Asks the device for the opposite of the state the button's name shows (muted while the
     * name holds offName); sends nothing without a controller. */
    void requestOpposite(QWidget *button, const QString &offName,
                         int (device::vyra::ShareServiceController::*request)(bool));
    /* Asks for the remote page; it is shown with the next status answer. */
    void requestRemotePage();
    /* The mirror window while it exists, else null. */
    class MirrorShowDialog *mirrorWindow() const;
    /* Renames a state-carrying widget and lets the style sheet pick its new look. */
    static void renameForLook(QWidget *w, const QString &name);
    /* The highest volume step the device accepts. */
    static constexpr uint32_t kRemoteVolumeLimit = 100;

    uint32_t m_remoteVolume = 0;       // the device's last reported volume, in steps (GUI thread)
    bool m_remotePageRequested = false; // GUI thread
    /* The wait for the device's status after a remote control click (single shot, named
     * "remoteAnswerTimer"): without an answer the user is told. */
    QTimer *m_remoteAnswerTimer = nullptr;
    bool m_isSharing = false;          // the PC's screen is being shared (the sharing flow sets it)
    bool m_shareSoundMissing = false;  // the share went on without the PC's sound (the SDK said so)

    // Code entry and connection
protected:
    void keyPressEvent(QKeyEvent *e) override;
    /* A non-empty key fills the cursor box, an empty one deletes the character before it. */
    void KeyPressAddDeleteKey(const QString &key);
    /* Shows the boxes of the current length, names the other length on its button and puts the
     * cursor at the mode's first box; the box texts stay. */
    void applyCodeLengthMode();
    void startWaitSign();
    void stopWaitSign();
    /* Starts discovery when the visible boxes hold a complete code. */
    void connectionProcess();
    /* The certificate checking of the next lookups and connections: 1 checks, 0 accepts only
     * the certificate the user trusted (one reconnect). */
    void setCertificateCheck(int mode);
    /* A discovery began: its time-out runs from here. */
    void connectAttemptStarted();
    /* The attempt ended (connected, failed, or a certificate is asked about): its time-out stops
     * and a reconnect with a trusted certificate gives certificate checking back. */
    void connectAttemptEnded();
    bool isWaitSignRunning() const;
    /* Copies of what the SDK's thread stores, read under its lock. */
    device::vyra::DiscoverResult discoveredDevice() const;
    RemoteDeviceCapabilitys storedCapabilities() const;
    QString m_inputCode;
    QString m_lastCode;
    QString m_connectedDevice;
    QString m_connectLabelText; // the device line as last set, fitted again on a resize
    QTimer *m_waitTimer = nullptr;
    bool m_pinnedReconnect = false;
    // Lookups for the diagnosis: each asked lookup answers once, in order; only the answer to
    // the latest one is passed on.
    std::atomic<uint64_t> m_lookupsAsked{0};
    std::atomic<uint64_t> m_lookupsAnswered{0};
    bool m_isMirroring = false;
    QString m_ultrasoundCode;
    // Shutdown, session and power; code suggestions and ultrasonic codes; sharing start and stop
public:
    /* Ends the SDK session in order before the window goes: the mirror and the ultrasonic scan
     * stopped; off the code page sharing stopped, the policy reset and the device disconnected,
     * with a wait for the disconnect result bounded by m_exitWaitMs; then the SDK released. The
     * SDK is released once, however often this runs. */
    void exitProtect();
    /* Deletes the controller and clears the SDK's own pointer to it when it is the same object,
     * so nothing reaches the deleted controller through the SDK afterwards. */
    void releaseController();
    /* The code-entry state after a session (or at start): pages, nearby search and ultrasonic
     * scan as configured, keep-awake released. */
    void showMainWindow();
    /* Keep-awake requests; made on the GUI thread. */
    void keepScreenOn();
    void disableKeepScreenOn();
    void keepScreenOnWithConfig();
    void keepScreenOnWithConfigAndConnected();
    /* The ultrasonic scan is supported by the controller and switched on by the user. */
    bool checkUltrasonicWaveCapability();
    bool isSharing() const { return m_isSharing; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    /* The session was locked, or the program was told to terminate (GUI thread). */
    void sessionLocked();
    void terminateRequested();
    /* Puts a dialog's centre point on the window's. */
    void centreOnWindow(QVDialog *dialog);
    /* Asks whether to end the program (the exit question); true when the user agreed. */
    bool confirmExit();
    /* Hides the mirror window and ends reverse sharing into it. */
    void closeMirrorWindow();
    /* The share button's waiting animation while the device authorises a share. Stopping it
     * also ends the share-start wait below. */
    void startShareLoading();
    void stopShareLoading();
    /* The share-start wait (a single-shot timer named "shareStartTimer", made with the first
     * share request): a request that the device neither starts nor refuses within it ends the
     * waiting animation with a notice, and the button asks again. */
    void shareStartTimedOut();
    QTimer *m_shareStartTimer = nullptr;
    /* The connected page offering sharing, and while sharing. */
    void showShareWindow();
    void showStopShareWindow();
    /* The share page's line under "Cast audio": shown while the box is ticked and this computer's
     * sound cannot be shared (no sound server answers, or the share went on without its sound),
     * hidden otherwise. */
    void updateShareSoundLine();
    /* The device line: "Connect:" and the device, elided in the middle when it does not fit,
     * the whole text then in the tool tip. */
    void updateConnectLabel();
    void applyConnectLabel(const QString &text);
    /* The text in lines at most width wide, broken where a line may break. */
    static QString wrapAtBreaks(const QString &text, const QFontMetrics &metrics, int width);
    /* The share button is usable again 2000 ms after each click and each share notice. */
    void startSendTimer();
    /* The stop of sharing (by the user, the client or the device), and the end of the connection
     * by the device or the network with its notice. */
    void sharingStopped();
    void connectionEnded(CUSTOMERROR reason);
    bool showNoticeToast(CUSTOMERROR code);

    /* The strip of code buttons: layout from the nearby codes and the heard code, the first
     * button's picture, the heard code shown or forgotten, the full list closed. */
    void updateUltrasoundBackground();
    /* The scan said it has no microphone (GUI thread); the line that says so, shown while the
     * scan has none and the ultrasonic discovery is on, hidden otherwise. */
    void onUltrasoundScanNoMicrophone();
    void updateUltrasoundNoMicrophoneLine();
    void showUltrasonicShareCode(const QString &code);
    void dismissUltrasonicShareCode();
    void hideUltrasoundCodeDialog();
    void initUltrasoundCodeDialog();
    void setCodeButtonText(QPushButton *button, QString code);
    QString codeButtonStyle(const char *background) const;
    void setCodeButtonStyle(const char *background);
    void setStripVisible(bool visible);
    void setCodePagePartVisible(QWidget *part, bool visible);
    /* Starts discovery with a code the user picked from the strip or the full list. */
    void discoverChosenCode(const QString &code);
    /* Blurs the keypad and the hint behind the full code list (or removes the blur). */
    void setBlurEffectWindow(bool on);
    /* Where the full code list lies over the window for a number of rows and a display scale
     * (0: not yet scaled). */
    static QRect codeListGeometry(int rows, double scale);

    // Owned by the code entry: the waiting sign, the code of the last discovery, the device.
    QString connectedDevice() const;
    void setLastCode(const QString &code);

    bool m_isExitDialogShown = false;
    bool m_sdkReleased = false;
    bool m_byomLinkConnected = false;
    // The longest wait for the disconnect result at exit (milliseconds).
    int m_exitWaitMs = 3000;
    QTimer *m_shareLoadingTimer = nullptr;
    bool m_isFirstWaveShow = true;
    /* The scan said it has no microphone, and no result since; the line that says so is made
     * the first time it is needed. */
    bool m_ultrasoundNoMicrophone = false;
    QLabel *m_labelUltrasoundNoMicrophone = nullptr;
    static constexpr int kCodeButtonFontSize = 14;
    // The full list whose signals are connected (it is made again after a screen change).
    QPointer<UltrasoundCodeDialog> m_panelConnected;
    QGraphicsBlurEffect *m_keysBlur = nullptr;
    QGraphicsBlurEffect *m_tipBlur = nullptr;
    SessionWatch m_sessionWatch{this, [this] { sessionLocked(); }, [this] { terminateRequested(); }};
};

#endif
