// The SDK's notifications reach the window on the SDK's thread. None of them touches a widget
// there: each posts one of the window's events, emits a signal whose connection to its receiver
// is queued, or runs its widget work through a queued call with the window as context.
#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <new>

#include "Config.h"
#include "CustomEvents.h"
#include "MainWindow.h"
#include "MirrorShowDialog.h"
#include "QHelpDialog.h"
#include "SettingSnapshots.h"
#include "ToolBarStatus.h"
#include "UltrasoundCodeDialog.h"

using namespace device::vyra;

namespace {

// Posts a window event; an event that cannot be made is not posted.
template <typename E, typename... A>
void Post(QObject *window, A &&...args)
{
    // The event must come from the heap: after postEvent the Qt event queue owns it and deletes it
    // once delivered, so nothing here may delete or touch it. Posting is allowed from another
    // thread, and the event is handled later on the window's thread, in MainWindow::event.
    E *e = new (std::nothrow) E(std::forward<A>(args)...);
    if (e != nullptr) {
        QCoreApplication::postEvent(window, e, Qt::NormalEventPriority);
    }
}

} // namespace

void MainWindow::HandleConnectResult(device::vyra::DeviceInfo *deviceInfo)
{
    if (m_isExiting) {
        return;
    }
    emit signalDeviceTypeIsSupportMouse(true);
    // A null deviceInfo still announces mouse support but posts no connect event, so dealOnConnect
    // is not reached from this call.
    if (deviceInfo != nullptr) {
        Post<ConnectResultEvent>(this, deviceInfo->siteName);
    }
}

void MainWindow::HandleDisConnectResult()
{
    // The shutdown wait ends on this signal, so it goes out even while exiting.
    emit signalQuit();
    if (m_isExiting) {
        return;
    }
    Post<DisconnectResultEvent>(this);
}

void MainWindow::HandleStartSharingResult()
{
    qInfo() << "HandleStartSharingResult start";
    if (m_isExiting) {
        return;
    }
    Post<ShareDisplayEvent>(this);
}

void MainWindow::HandleStopSharingResult()
{
    qInfo() << "HandleStopSharingResult start";
    // Runs ahead of the exit check, so audio recognition is switched off even when the window is
    // exiting and the stop event is no longer posted.
    AudioRecognitionChange(false);
    if (m_isExiting) {
        return;
    }
    emit signalDeviceTypeIsSupportMouse(true);
    Post<ShareStopEvent>(this);
}

void MainWindow::HandleGetRemoteSericeStatusResult(RemoteServiceStatus *status)
{
    if (m_isExiting) {
        return;
    }
    qInfo() << "Handler get remote serivceStatusResult";
    if (status == nullptr) {
        qInfo() << "remoteServiceStatus is null,so return";
        return;
    }
    emit signalSetVolume(status->volume);
    // The device reports what is muted, while these signals say what is open, so each flag is
    // inverted: isSpeakerMute 1 emits signalVoiceIsOpen(false). The single mute notifications
    // below invert in the same way.
    emit signalVoiceIsOpen(!status->isSpeakerMute);
    emit signalVideoIsOpen(!status->isCameraMute);
    emit signalMuteIsOpen(!status->isMute);
    qInfo() << "set confstatus :" << m_confState.load();
    m_isChairman = status->isChairman != 0;
    emit signalOnMirrorControlSetRemoteConfStateResult(status->isChairman);
    // Emitted last, after the volume, mute and chairman values. Queued calls from one thread to
    // one receiver keep their order, so a receiver has the current values before it is told to
    // show the remote page.
    emit signalRemoteControlWindow();
}

void MainWindow::HandleUpdateMicMuteNotify(bool isMute)
{
    if (m_isExiting) {
        return;
    }
    emit signalMuteIsOpen(!isMute);
}

void MainWindow::HandleUpdateSpeakerMuteNotify(bool isSpeakerMute)
{
    if (m_isExiting) {
        return;
    }
    emit signalVoiceIsOpen(!isSpeakerMute);
}

void MainWindow::HandleUpdateCameraMuteNotfiy(bool isMute)
{
    if (m_isExiting) {
        return;
    }
    qInfo() << "Handler update camera mute notify";
    emit signalVideoIsOpen(!isMute);
}

void MainWindow::HandleUpdateSpeakerVolumeNotify(int volume)
{
    if (m_isExiting) {
        return;
    }
    emit signalSetVolume(volume);
}

void MainWindow::HandleUpdateChairManNotify(bool isChairMan)
{
    if (m_isExiting) {
        return;
    }
    qInfo() << "handle update chairman notify isChairMan" << isChairMan;
    // The flag is set at once on this thread, while the mirror window hears of it later through
    // the queued call. A click on the leave button in between already reads the new value.
    m_isChairman = isChairMan;
    QMetaObject::invokeMethod(
        this,
        [this, isChairMan] {
            // The mirror window is looked up when the queued call runs, not when it is posted,
            // because it may be closed or created in between. The cast gives null for a null
            // pointer or another type, and the report is then skipped.
            if (auto *mirror = qobject_cast<MirrorShowDialog *>(m_mirrorShowDialog.data())) {
                mirror->slotUpdateChairManNotify(isChairMan);
            }
        },
        Qt::QueuedConnection);
}

void MainWindow::HandleDevConfStatusNotify(ConfSate confState, AuxState)
{
    if (m_isExiting) {
        return;
    }
    const int state = static_cast<int>(confState);
    // Any nonzero state counts as being in a conference, but the leave button is shown for state 1
    // alone. State 2, for example, sets m_isInConference and still hides the button.
    m_isInConference = state != 0;
    qInfo() << "handle dev conf status notify";
    m_confState = state;
    if (state == 0) {
        qInfo() << "Set chair man false";
        m_isChairman = false;
    }
    // Read after the reset above, so a report of state 0 carries false to the mirror window even
    // if the PC was chairman until now.
    const bool chairman = m_isChairman;
    // The state and the chairman flag travel as copies: the GUI thread acts on what was reported.
    QMetaObject::invokeMethod(
        this,
        [this, state, chairman] {
            pushButtonLeaveTheMeeting->setVisible(state == 1);
            if (auto *mirror = qobject_cast<MirrorShowDialog *>(m_mirrorShowDialog.data())) {
                mirror->slotDevConfStatusNotify(state);
                mirror->slotUpdateChairManNotify(chairman);
            }
        },
        Qt::QueuedConnection);
}

void MainWindow::HandleServerStopShare(ShareAppErr)
{
    if (m_isExiting) {
        return;
    }
    emit signalDeviceTypeIsSupportMouse(true);
    Post<ServerStopShareEvent>(this);
}

void MainWindow::HandleServerDisconnect(ShareAppErr)
{
    if (m_isExiting) {
        return;
    }
    Post<ServerDisConnectEvent>(this);
}

void MainWindow::HandleDisconnectbyNetwork(ShareAppErr)
{
    if (m_isExiting) {
        return;
    }
    Post<NeworkDisConnectEvent>(this);
}

void MainWindow::HandleError(ShareAppErr code)
{
    if (m_isExiting) {
        return;
    }
    // The code travels as a plain int and is cast back to ShareAppErr in CustomEventA.
    // HandleOnMirrorStatusChanged posts the same event with its own codes, so both sources end in
    // dealError.
    Post<ErrorEvent>(this, static_cast<int>(code));
}

bool MainWindow::HandleDiscoverResult(device::vyra::DiscoverResult *result)
{
    // The connection password goes from the SDK's handler straight to Connect: the window keeps
    // the status and the addresses only.
    if (result != nullptr) {
        // The lock is held for the three assignments only and is released before the controller is
        // called below. A null result leaves the stored record as it was.
        std::lock_guard<std::mutex> lock(m_recordLock);
        m_discoverResult.result = result->result;
        m_discoverResult.password.clear();
        m_discoverResult.addresses = result->addresses;
    }
    if (mShareServiceController != nullptr) {
        mShareServiceController->VyraSetNetWorkMode(1);
    }
    return false;
}

bool MainWindow::HandleResolveIPResult(device::vyra::DiscoverResult *result)
{
    // Only the answer to the latest lookup reaches the diagnosis: an earlier code's addresses
    // would be checked as the new code's. Answers come on this thread only, in the order the
    // lookups were asked; an answer nobody counted (none asked) is passed on.
    const uint64_t asked = m_lookupsAsked.load();
    // With three lookups asked, the first answer counts as 1 and the second as 2, both below 3, so
    // they are dropped; the third is passed on. A fourth, unasked answer is passed on too, but the
    // stored count is held at 3, so the answer to the next lookup is again counted as 4 and
    // matches.
    const uint64_t answer = m_lookupsAnswered.load() + 1;
    m_lookupsAnswered.store(answer > asked ? asked : answer);
    if (answer < asked) {
        qInfo() << "resolve answer of an earlier code dropped";
        return false;
    }
    // A null result, or one with nothing but empty strings, still emits the signal with an empty
    // list, so the receiver learns that the lookup has ended without an address.
    QStringList addresses;
    if (result != nullptr) {
        for (const std::string &a : result->addresses) {
            if (!a.empty()) {
                addresses << QString::fromStdString(a);
            }
        }
    }
    emit signalDisCoverIP(addresses);
    return false;
}

void MainWindow::HandleLeaveConference()
{
    if (m_isExiting) {
        return;
    }
    qInfo() << "Handler leave conference";
    conferenceLeft();
}

// The PC is no longer in the device's meeting: neither chairman nor in a conference state.
void MainWindow::conferenceLeft()
{
    {
        // The inner block frees the lock before the signals go out. The mutex is not recursive, so
        // a slot that ran directly and took the same lock would otherwise block forever.
        std::lock_guard<std::mutex> lock(m_recordLock);
        m_remoteServiceStatus.isChairman = 0;
    }
    // The flags are cleared before the signals are emitted, so a receiver that reads them finds
    // the meeting already left: slotShowRemoteControlWindow, for one, shows the leave button only
    // when m_confState is 1.
    m_isChairman = false;
    m_confState = 0;
    emit signalOnMirrorControlSetRemoteConfStateResult(0);
    emit signalOnMirrorControlSetRemoteMeetingResult(0);
}

void MainWindow::HandleEndConference()
{
    if (m_isExiting) {
        return;
    }
    qInfo() << "Handler end conference";
    conferenceLeft();
}

void MainWindow::HandleMouseStyleCapability(int value)
{
    if (m_isExiting) {
        return;
    }
    qInfo() << "in HandleMouseStyleCapability fun = " << value;
    // Only the value 1 means supported; zero, a negative or a larger number is reported as false.
    // HandleMouseSupportCapability reads its value by the same rule.
    emit signalMouseSupportChoice(value == 1);
}

void MainWindow::HandleMouseSupportCapability(int value)
{
    if (m_isExiting) {
        return;
    }
    qInfo() << "in HandleMouseSupportCapability fun = " << value;
    emit signalDeviceTypeIsSupportMouse(value == 1);
}

void MainWindow::HandRemoteDeviceCapability(RemoteDeviceCapabilitys *capabilitys)
{
    if (capabilitys == nullptr) {
        qInfo() << "capabilitys = nullptr";
        return;
    }
    const RemoteDeviceCapabilitys &c = *capabilitys;
    // Decided under the lock but acted on after it, so that no signal is emitted while the record
    // is locked.
    bool withdrawn;
    {
        // Only the fields the window acts on are taken; the rest of the stored record stays.
        std::lock_guard<std::mutex> lock(m_recordLock);
        RemoteDeviceCapabilitys &s = m_DeviceCapablility;
        s.camera = c.camera;
        s.microphone = c.microphone;
        s.isSupportBYOM = c.isSupportBYOM;
        s.volume = c.volume;
        s.transcode = c.transcode;
        s.byomSwitchStatus = c.byomSwitchStatus;
        s.byomDriverStatus = c.byomDriverStatus;
        s.imageCtlSupport = c.imageCtlSupport;
        qInfo() << " m_DeviceCapablility.isSupportMirrorControl " << s.imageCtlSupport;
        s.isBYOMDriverError = c.isBYOMDriverError;
        // Mirror control counts only when it is withdrawn: on to off closes it.
        withdrawn = c.imageCtlStatus == 0 && s.imageCtlStatus != 0;
        // Must follow the comparison. If the new status were stored first, old and new would be
        // equal and withdrawn could not become true. Stored 1 and reported 0 gives true; 0 to 0, 0
        // to 1 and 1 to 1 give false.
        s.imageCtlStatus = c.imageCtlStatus;
    }
    if (withdrawn) {
        emit signalRemoteMirrorControlStatusChange();
    }
    qInfo().nospace() << "remote dev cap : hasCam : " << c.camera << " hasMic: " << c.microphone
                      << " maxVolume: " << c.volume << " isSupportTranscode: " << c.transcode
                      << " isSupportBYOM: " << c.isSupportBYOM << " BYOMSwitchStatus : " << c.byomSwitchStatus
                      << " BYOMDriverStatus : " << c.byomDriverStatus
                      << " isSupportMirrorControl : " << c.imageCtlSupport
                      << " mirrorControlStatus : " << c.imageCtlStatus << " maxBrightness : " << c.maxBrightness
                      << " mirrorSupportAnnotate : " << c.mirrorSupportAnnotate
                      << " isBYOMDriverError : " << c.isBYOMDriverError;
    emit signalRemoteDeviceCapabilitys();
}

void MainWindow::HandVersionResult(std::string version)
{
    qInfo() << "HandVersionResult " << QString::fromStdString(version);
    Post<UpGradeEvent>(this, QString::fromStdString(version));
}

void MainWindow::HandSetTLSFailed(ShareAppErr code, std::string)
{
    qInfo() << "HandSetTLSFailed  " << static_cast<int>(code);
}

void MainWindow::HandCheckTLSFailed(CertInfo *cert)
{
    qInfo() << "HandCheckTLSFailed  ";
    Post<VerificationEvent>(this, cert);
}

void MainWindow::HandUpdateCodeList(std::vector<std::string> codes)
{
    const int64_t now = m_secondsNow();
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        // A list that comes too soon after the last accepted one is dropped, not kept for later.
        // The time moves on only for an accepted list, so a steady stream of early lists cannot
        // hold back the next update for good. Check and update share one lock, so two calls cannot
        // both pass on the same old time.
        if (now - m_lastCodeListTime < kCodeListGapSeconds) {
            return;
        }
        qInfo() << " timestamp " << (now - m_lastCodeListTime);
        m_lastCodeListTime = now;
    }
    QStringList list;
    for (const std::string &c : codes) {
        const QString code = QString::fromStdString(c);
        // Only the first half of a code is logged, rounded down: six characters show three and
        // nine show four, followed by the stars. The event below carries the full codes.
        qInfo().noquote() << "castCode  " + code.left(code.size() / 2) + "****";
        list << code;
    }
    Post<UpdateCodeListEvent>(this, list);
}

void MainWindow::HandleStartReverseShareingResult(int result, ViewSize size)
{
    if (m_isExiting) {
        return;
    }
    emit signalStartReverseShareingResult(result, size);
}

void MainWindow::HandleStopReverseSharingResult(int result)
{
    if (m_isExiting) {
        return;
    }
    emit signalStopReverseSharingResult(result);
}

void MainWindow::HandleOnMirrorControlAuthResult(int result)
{
    if (m_isExiting) {
        return;
    }
    emit signalOnMirrorControlAuthResult(result);
}

void MainWindow::HandleOnMirrorStatusChanged(int code)
{
    qInfo() << "HandleOnMirrorStatusChanged" << code;
    if (m_isExiting) {
        return;
    }
    // Three codes go out through their own signal and 438 starts the multicast diagnosis. Every
    // other code becomes an ErrorEvent, which ends the running connect attempt and goes to
    // dealError, so a new code that is not a failure needs its own branch here.
    if (code == 412 || code == 421 || code == 428) {
        emit signalOnOnMirrorStatusChanged(code);
    } else if (code == 438) {
        qInfo() << "HandleOnMirrorStatusChanged errorCode =" << code;
        emit signalMulticastDiagnostics();
    } else {
        Post<ErrorEvent>(this, code);
    }
}

void MainWindow::HandleOnMirrorControlStatusResult(RemoteServiceStatus *status)
{
    qDebug() << "HandleOnMirrorControlStatusResult";
    if (m_isExiting || status == nullptr) {
        return;
    }
    // Filled under the lock and emitted after it is released. Receivers get one consistent state,
    // even if another notification changes the stored record before their queued slot runs.
    RemoteServiceStatus copy;
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        // The stored screen-shot state stays; only the valid screen entries are copied, never
        // more than the record holds.
        const int shot = m_remoteServiceStatus.screenShotState;
        const ScreenProperty *from = status->screenProperty;
        // The reported count is clamped to the size of the array: -1 gives 0 and copies nothing,
        // and a count above SHARE_SCREEN_PROPERTY_NUM gives that number. Without the clamp the
        // copy could run past both arrays.
        const int screens = std::max(0, std::min(status->screenNum, SHARE_SCREEN_PROPERTY_NUM));
        // Copies the raw bytes from the start of the record up to, but not including,
        // screenShotState. What is taken therefore depends on the order of the fields in
        // RemoteServiceStatus: a field declared after screenShotState is not carried by this copy.
        // It also needs a type that may be copied bytewise, so no strings or containers in that
        // range.
        std::copy(reinterpret_cast<const char *>(status),
                  reinterpret_cast<const char *>(&status->screenShotState),
                  reinterpret_cast<char *>(&m_remoteServiceStatus));
        m_remoteServiceStatus.screenShotState = shot;
        std::copy(from, from + screens, m_remoteServiceStatus.screenProperty);
        copy = m_remoteServiceStatus;
    }
    emit signalOnMirrorControlStatusResult(copy);
}

void MainWindow::storeStatusValue(int RemoteServiceStatus::*field, int value)
{
    // The member pointer picks the field, so the brightness, annotation and screen switch handlers
    // share one locked write and cannot forget the lock.
    std::lock_guard<std::mutex> lock(m_recordLock);
    m_remoteServiceStatus.*field = value;
}

void MainWindow::HandleOnMirrorControlSetRemoteBrightnessResult(int value)
{
    if (m_isExiting) {
        return;
    }
    // Stored before the signal is emitted, so a receiver that looks at the record finds the new
    // brightness there. The two handlers that follow keep the same order.
    storeStatusValue(&RemoteServiceStatus::brightness, value);
    emit signalOnMirrorControlSetRemoteBrightnessResult(value);
}

void MainWindow::HandleOnMirrorControlSetRemoteAnnotationResult(int value)
{
    if (m_isExiting) {
        return;
    }
    storeStatusValue(&RemoteServiceStatus::annotationState, value);
    emit signalOnMirrorControlSetRemoteAnnotationResult(value);
}

void MainWindow::HandleOnMirrorControlSetRemoteScreenSwitchResult(int value)
{
    if (m_isExiting) {
        return;
    }
    storeStatusValue(&RemoteServiceStatus::mirrorProjectScreen, value);
    emit signalOnMirrorControlSetRemoteScreenSwitchResult(value);
}

void MainWindow::HandleOnUltrasoundScanResult(std::string code)
{
    qInfo() << " HandleOnUltrasoundScanResult ";
    emit signalOnUltrasoundScanResult(QString::fromStdString(code));
}

void MainWindow::HandleScreenPlugStatusChange(ShareAppScreenInfo info)
{
    qInfo() << "HandleScreenPlugStatusChange, screenType: " << info.screenType << " linkState: " << info.linkState
            << " x: " << info.x << " y: " << info.y << " width: " << info.width << " height: " << info.height
            << " screenInstalled: " << info.screenInstalled;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_ultrasoundCodeDialog != nullptr) {
                // The blur is lifted before the list goes, because it also disables the keypad:
                // without this call frameKeys would stay blurred and unusable with no list left to
                // close.
                setBlurEffectWindow(false);
                delete m_ultrasoundCodeDialog;
                // Cleared so that later uses see there is no list: on_pushButtonExpand_clicked
                // returns at its null check, and a second screen change finds nothing to delete.
                m_ultrasoundCodeDialog = nullptr;
            }
        },
        Qt::QueuedConnection);
    // The screen details are sent on only while there is a settings dialog; the code list is
    // removed in either case.
    if (m_settingDialog != nullptr) {
        emit signalScreenStatusChange(info);
    }
}

void MainWindow::HandleSnapshotFinish(ShareAppSnapshot *snapshot)
{
    // A missing snapshot or one without data ends here: nothing is saved and no finish signal is
    // sent.
    if (snapshot == nullptr || snapshot->data == nullptr) {
        qWarning() << "snapshot is null";
        return;
    }
    qInfo() << "HandleSnapshotFinish, screen type: " << snapshot->screenType;
    // Saved here, on the SDK's thread: the picture is valid only during this call.
    vyra::client::SaveSettingSnapshot(snapshot->screenType, snapshot->data, snapshot->dataLen, snapshot->width,
                                      snapshot->height);
    // Sent after the save call has returned, and with the screen type alone, since the picture's
    // memory may not be used once this handler ends.
    emit signalSnapshotFinish(snapshot->screenType);
}

void MainWindow::HandleSnapshotFailed(ShareAppScreenType type)
{
    if (m_settingDialog != nullptr) {
        emit signalSnapshotFailed(type);
        return;
    }
    qInfo() << "HandleSnapshotFailed, setting dialog is null";
}

void MainWindow::HandleOnDecodeFirstFrameNotify()
{
    emit signalShowMirrorControlWindow();
}

void MainWindow::HandleOnMirrorControlToolBarStatusNotify(std::string json)
{
    qInfo() << "HandleOnMirrorControlToolBarStatusNotify qJsonStr =" << QString::fromStdString(json);
    if (json.empty()) {
        return;
    }
    // Only the home and back buttons lead to a signal. Text that names another button, or none, is
    // logged above and has no further effect.
    const mainwindow::ToolBarStatus status = mainwindow::ParseToolBarStatus(QByteArray::fromStdString(json));
    if (status.button == mainwindow::ToolBarButton::Home) {
        qInfo() << "HandleOnMirrorControlToolBarStatusNotify homeButtonStatus value =" << status.isValid;
        emit signalOnMirrorControlSetRemoteHomeButtonResult(status.isValid);
    } else if (status.button == mainwindow::ToolBarButton::Back) {
        qInfo() << "HandleOnMirrorControlToolBarStatusNotify backButtonStatus value =" << status.isValid;
        emit signalOnMirrorControlSetRemoteBackButtonResult(status.isValid);
    }
}

void MainWindow::HandleDiagnosisResultNotify(ShareDiagResult)
{
    qInfo() << "MainWindow::HandleDiagnosisResultNotify";
    Config *config = Config::getInstance();
    // A missing Config counts as no full check. Because full can be true only with a config, the
    // branch below uses the pointer without testing it again.
    const bool full = config != nullptr && config->getIsFullChecking();
    qInfo() << "getIsFullChecking" << full;
    if (full) {
        // Cleared before the signal, so one full check is finished once: a further diagnosis
        // result finds the flag false and emits nothing until a new full check sets it.
        config->setIsFullChecking(false);
        emit signalFinishFullCheck();
    }
}

void MainWindow::HandleUploadCertfileResult(int32_t result)
{
    qInfo() << "MainWindow::HandleUploadCertfileResult" << result;
    emit signalUploadCertfileResult(result);
}

void MainWindow::HandleScreenChangeNotify(int32_t value)
{
    qInfo() << "MainWindow::HandleScreenChangeNotify:" << value;
    // With the window as context the lambda runs on the window's thread, where widgets have to be
    // created, and it does not run if the window has been destroyed by then.
    QTimer::singleShot(0, this, [this] {
        // The dialog is made on the first notification and reused afterwards; later ones just set
        // the tip again. As its parent, the window deletes it.
        if (m_helpTipDialog == nullptr) {
            m_helpTipDialog = new (std::nothrow) QHelpDialog(this);
        }
        if (m_helpTipDialog != nullptr) {
            m_helpTipDialog->SetTipsID(HELP_TIP_SCREEN_CHANGED_RESTART);
        }
    });
}

void MainWindow::HandleOnArdenhallLogUploadVerifyCodeResult(ShareVerifyCodeResult result)
{
    if (m_isExiting) {
        return;
    }
    emit signalVerifyCodeResult(result);
}

void MainWindow::HandleOnArdenhallLogUploadResult(int32_t result)
{
    if (m_isExiting) {
        return;
    }
    emit signalUploadLogResult(result);
}

void MainWindow::HandleOnCastClientAuthListChangeNotify(std::vector<ShareAppCastClientInfo> list)
{
    // The signal takes a Qt list, so the entries are copied over one by one. An empty list is sent
    // on too, which tells the receiver that no client is left.
    QList<ShareAppCastClientInfo> clients;
    clients.reserve(static_cast<int>(list.size()));
    for (const ShareAppCastClientInfo &c : list) {
        clients.append(c);
    }
    emit signalOnMirrorAuthList(clients);
}

void MainWindow::HandleOnCastAuthChangeNotify(ShareAppCastAuthInfo info)
{
    emit signalOnMirrorAuth(info);
}

void MainWindow::HandleOnAudioDeviceStatusNotify(bool isAvailable, std::string devName)
{
    qInfo() << "HandleOnAudioDeviceStatusNotify:isAvalible =" << isAvailable
            << ",devName =" << QString::fromStdString(devName);
    if (m_audioRecognitionDialog == nullptr) {
        qInfo() << " m_audioRecognitionDialog nullptr return ";
        return;
    }
    // One timer on the GUI thread carries the latest report: a later report replaces an earlier
    // one that has not been shown yet, so two reports never arrive in the wrong order.
    const QString report = isAvailable ? QString() : QString::fromStdString(devName);
    QMetaObject::invokeMethod(
        this,
        [this, report] {
            m_audioReport = report;
            // A QTimer may be started only from the thread it lives in, which is why this sits
            // inside the queued call. Starting it while it is running begins its interval anew.
            m_audioReportTimer->start();
        },
        Qt::QueuedConnection);
}

void MainWindow::HandleOnHardEncoderChangedNotify(bool isAvailable)
{
    qInfo() << "HandleOnHardEncoderChangedNotify:isAvalible =" << isAvailable;
    // The reported flag is only logged. The controller is asked for the present support instead,
    // and without a controller the answer is false.
    const bool supported = mShareServiceController != nullptr && mShareServiceController->IsSupportHardEncoder();
    emit signalShowWidgetHWA(supported);
}

void MainWindow::HandleOnDecDisplayAbnormalNotify(std::string)
{
    qInfo() << "HandleOnDecDisplayAbnormalNotify";
}

void MainWindow::HandleConnectionRetry(int32_t failedTries)
{
    if (m_isExiting) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, failedTries] { showConnectionRetry(failedTries > 0); }, Qt::QueuedConnection);
}

void MainWindow::HandleOnUltrasoundScanNoMicrophone()
{
    qInfo() << " HandleOnUltrasoundScanNoMicrophone ";
    if (m_isExiting) {
        return;
    }
    // Queued like the scan's results, so the two arrive in the order the library told them.
    QMetaObject::invokeMethod(
        this, [this] { onUltrasoundScanNoMicrophone(); }, Qt::QueuedConnection);
}

// ---- GUI thread: the window's events

bool MainWindow::CustomEventA(QEvent *e)
{
    // Returns true only for an event it has handled. If the type matches but the cast fails, it
    // returns false and the event goes on to CustomEventB and then to the base class.
    const int type = e->type();
    if (type == ErrorEvent::eventType()) {
        auto *ev = dynamic_cast<ErrorEvent *>(e);
        if (ev == nullptr) {
            return false;
        }
        qInfo() << "error code:" << ev->getData();
        // The attempt is closed before the error is dealt with; the verification branch in
        // CustomEventB does the same ahead of dealVerification. A new event that ends an attempt
        // needs this call too.
        connectAttemptEnded();
        dealError(static_cast<ShareAppErr>(ev->getData()));
        return true;
    }
    if (type == ShareDisplayEvent::eventType()) {
        dealOnSharingDisplay();
        return true;
    }
    if (type == ShareStopEvent::eventType()) {
        dealOnSharingStop();
        return true;
    }
    if (type == ConnectResultEvent::eventType()) {
        auto *ev = dynamic_cast<ConnectResultEvent *>(e);
        if (ev == nullptr) {
            return false;
        }
        dealOnConnect(ev->getData());
        return true;
    }
    return false;
}

bool MainWindow::CustomEventB(QEvent *e)
{
    // Takes the events that CustomEventA left, under the same rule for the return value. Events
    // without data are known by type alone; those with data are cast first, since their content is
    // needed.
    const int type = e->type();
    if (type == DisconnectResultEvent::eventType()) {
        qInfo() << "disconnect Event";
        dealDisconnect();
        return true;
    }
    if (type == ServerStopShareEvent::eventType()) {
        qInfo() << "server Stop share";
        dealServerStopShare();
        return true;
    }
    if (type == ServerDisConnectEvent::eventType()) {
        qInfo() << "server disconnet";
        dealServerDisconnect();
        return true;
    }
    if (type == NeworkDisConnectEvent::eventType()) {
        qInfo() << "Network disconnet";
        dealNeworkDisconnect();
        return true;
    }
    if (type == UpGradeEvent::eventType()) {
        auto *ev = dynamic_cast<UpGradeEvent *>(e);
        if (ev == nullptr) {
            return false;
        }
        qInfo() << ev->getData();
        dealUpGrade(ev->getData());
        return true;
    }
    if (type == VerificationEvent::eventType()) {
        auto *ev = dynamic_cast<VerificationEvent *>(e);
        if (ev == nullptr) {
            return false;
        }
        connectAttemptEnded();
        dealVerification(ev->getData());
        return true;
    }
    if (type == UpdateCodeListEvent::eventType()) {
        auto *ev = dynamic_cast<UpdateCodeListEvent *>(e);
        if (ev == nullptr) {
            return false;
        }
        dealUpdateCodeList(ev->getData());
        return true;
    }
    return false;
}

bool MainWindow::event(QEvent *e)
{
    // The window's own events stop here and do not reach QVDialog::event. The Qt events in the
    // switch are only accompanied: each one breaks out and still goes to the base class, so normal
    // handling is kept.
    if (CustomEventA(e) || CustomEventB(e)) {
        return true;
    }
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        // Folded away as its own button does, so the keypad behind it is usable and sharp again.
        hideUltrasoundCodeDialog();
        break;
    case QEvent::WindowStateChange: {
        qInfo() << "Current States" << windowState();
        // The title stays the program's name when minimised: a desktop's task bar and window
        // switcher show the title of a minimised window, and a blank one leaves an empty entry.
        setWindowTitle(QStringLiteral("Corvalink"));
        // Brings the mirror window back along with this one, but only when this window is in its
        // normal state. Qt counts a minimised window as visible, so a minimised mirror window is
        // restored, while a hidden one stays hidden.
        if (windowState() == Qt::WindowNoState && m_mirrorShowDialog != nullptr && m_mirrorShowDialog->isVisible()) {
            m_mirrorShowDialog->showNormal();
            m_mirrorShowDialog->raise();
        }
        break;
    }
    case QEvent::WindowActivate: {
        showNormal();
        Config *config = Config::getInstance();
        // The share code is dismissed only when the ultrasonic capability is missing and there are
        // no project codes either. A missing Config counts as having no codes; a single code is
        // enough to keep the share code.
        if (!checkUltrasonicWaveCapability() && (config == nullptr || config->getTempData().projectCodes.isEmpty())) {
            dismissUltrasonicShareCode();
        }
        break;
    }
    default:
        break;
    }
    return QVDialog::event(e);
}
