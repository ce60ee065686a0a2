/*
 * Stands between the SDK's notifications and the main window, so that the window can be attached,
 * replaced or detached while the sender keeps one fixed receiver. The state its methods share is
 * one atomic window pointer, set by setMainWindow and looked up afresh for each notification.
 * Nothing is queued here: what arrives while no window is attached is lost to the GUI and is not
 * repeated when one is attached later. Changing threads is left to the window, and so is judging
 * the values.
 */
#include "NotifyUIEvent.h"

#include <QDebug>

#include <utility>

using namespace device::vyra;

// Each operation writes its entry line, then forwards the call to the attached window on this
// same thread; without a window it writes "<operation>: m_mainWindow is null " instead. Lines
// whose text ends in a space are written as printf-style messages so the space stays.

NotifyUIEvent::NotifyUIEvent(QObject *parent) : QObject(parent)
{
    qInfo("NotifyUIEvent construct!");
}

void NotifyUIEvent::setMainWindow(INotifyUI *mainWindow)
{
    // Release order makes what the attaching thread wrote before this store, such as the window's
    // own set-up, visible to a thread that reads the pointer with acquire order. The store does
    // not wait for a forward already under way, so a window being detached has to stay alive until
    // such calls have returned. Null detaches.
    m_mainWindow.store(mainWindow, std::memory_order_release);
}

// The record is passed on as a bare pointer, neither copied nor tested, so a null reaches the
// window as null. A window that finishes the work on another thread has to take its own copy
// before it returns, because nothing here prolongs the record's life.
void NotifyUIEvent::HandleConnectResult(DeviceInfo *deviceInfo)
{
    // The pointer is looked up once and kept in w, so the test and the call use the same value
    // even if setMainWindow runs in between. Calling window() a second time for the forward could
    // give null after the test had passed.
    if (INotifyUI *w = window()) {
        w->HandleConnectResult(deviceInfo);
        return;
    }
    qInfo("%s", "HandleConnectResult: m_mainWindow is null ");
}

// With a window attached this leaves no line of its own in the log; only the missing window is
// recorded.
void NotifyUIEvent::HandleDisConnectResult()
{
    if (INotifyUI *w = window()) {
        w->HandleDisConnectResult();
        return;
    }
    qInfo("%s", "HandleDisConnectResult: m_mainWindow is null ");
}

void NotifyUIEvent::HandleStartSharingResult()
{
    // Written before the window is looked up, so the log shows that the result arrived even when
    // it could not be delivered. If the null line follows, the result stopped here.
    qInfo("%s", "HandleStartSharingResult start");
    if (INotifyUI *w = window()) {
        w->HandleStartSharingResult();
        return;
    }
    qInfo("%s", "HandleStartSharingResult: m_mainWindow is null ");
}

void NotifyUIEvent::HandleStopSharingResult()
{
    qInfo("%s", "HandleStopSharingResult start");
    if (INotifyUI *w = window()) {
        w->HandleStopSharingResult();
        return;
    }
    qInfo("%s", "HandleStopSharingResult: m_mainWindow is null ");
}

// HandleOnMirrorControlStatusResult carries the same record type. The window can tell the two
// apart only by the method called, so they must not be merged or crossed.
void NotifyUIEvent::HandleGetRemoteSericeStatusResult(RemoteServiceStatus *status)
{
    qInfo("%s", "HandleGetRemoteSericeStatusResult: ");
    if (INotifyUI *w = window()) {
        w->HandleGetRemoteSericeStatusResult(status);
        return;
    }
    qInfo("%s", "HandleGetRemoteSericeStatusResult: m_mainWindow is null ");
}

void NotifyUIEvent::HandleUpdateMicMuteNotify(bool isMute)
{
    // QDebug puts a space between the streamed parts and writes a bool as a word, so the line
    // reads "HandleUpdateMicMuteNotify isMute= true".
    qInfo() << "HandleUpdateMicMuteNotify isMute=" << isMute;
    if (INotifyUI *w = window()) {
        w->HandleUpdateMicMuteNotify(isMute);
        return;
    }
    qInfo("%s", "HandleUpdateMicMuteNotify: m_mainWindow is null ");
}

void NotifyUIEvent::HandleUpdateSpeakerMuteNotify(bool isSpeakerMute)
{
    qInfo() << "HandleUpdateSpeakerMuteNotify isSpeakerMute=" << isSpeakerMute;
    if (INotifyUI *w = window()) {
        w->HandleUpdateSpeakerMuteNotify(isSpeakerMute);
        return;
    }
    qInfo("%s", "HandleUpdateSpeakerMuteNotify: m_mainWindow is null ");
}

// Unlike the microphone and speaker calls, the line here does not hold the new state, so the log
// tells when the camera notice came but not whether it was on or off.
void NotifyUIEvent::HandleUpdateCameraMuteNotfiy(bool isMute)
{
    qInfo("%s", "HandleUpdateCameraMuteNotfiy: ");
    if (INotifyUI *w = window()) {
        w->HandleUpdateCameraMuteNotfiy(isMute);
        return;
    }
    qInfo("%s", "HandleUpdateCameraMuteNotfiy: m_mainWindow is null ");
}

// The number is neither clamped nor compared with an earlier one: two notices of 40 give two calls
// with 40, and a value out of range reaches the window as it came.
void NotifyUIEvent::HandleUpdateSpeakerVolumeNotify(int volume)
{
    qInfo() << "HandleUpdateSpeakerVolumeNotify: volume =" << volume;
    if (INotifyUI *w = window()) {
        w->HandleUpdateSpeakerVolumeNotify(volume);
        return;
    }
    qInfo("%s", "HandleUpdateSpeakerVolumeNotify: m_mainWindow is null ");
}

void NotifyUIEvent::HandleUpdateChairManNotify(bool isChairMan)
{
    qInfo() << "HandleUpdateChairManNotify: handle update chairman notify isChairMan =" << isChairMan;
    if (INotifyUI *w = window()) {
        w->HandleUpdateChairManNotify(isChairMan);
        return;
    }
    qInfo("%s", "HandleUpdateChairManNotify: m_mainWindow is null ");
}

void NotifyUIEvent::HandleDevConfStatusNotify(ConfSate confState, AuxState auxState)
{
    // The cast prints the state as its number, so a state of value 2 ends the line with "confState
    // = 2". auxState is not logged and is seen by the window alone.
    qInfo() << "HandleDevConfStatusNotify: handle dev conf status notify,confState =" << static_cast<int>(confState);
    if (INotifyUI *w = window()) {
        w->HandleDevConfStatusNotify(confState, auxState);
        return;
    }
    qInfo("%s", "HandleDevConfStatusNotify: m_mainWindow is null ");
}

// This call and the next three have the same single parameter, so the method chosen is what tells
// a stopped share, a server disconnect, a network loss and a general error apart. A forward to the
// wrong one would still compile. The code itself is not written to the log.
void NotifyUIEvent::HandleServerStopShare(ShareAppErr code)
{
    qInfo("%s", "HandleServerStopShare:");
    if (INotifyUI *w = window()) {
        w->HandleServerStopShare(code);
        return;
    }
    qInfo("%s", "HandleServerStopShare: m_mainWindow is null ");
}

void NotifyUIEvent::HandleServerDisconnect(ShareAppErr code)
{
    qInfo("%s", "HandleServerDisconnect:");
    if (INotifyUI *w = window()) {
        w->HandleServerDisconnect(code);
        return;
    }
    qInfo("%s", "HandleServerDisconnect: m_mainWindow is null ");
}

void NotifyUIEvent::HandleDisconnectbyNetwork(ShareAppErr code)
{
    qInfo("%s", "HandleDisconnectbyNetwork:");
    if (INotifyUI *w = window()) {
        w->HandleDisconnectbyNetwork(code);
        return;
    }
    qInfo("%s", "HandleDisconnectbyNetwork: m_mainWindow is null ");
}

void NotifyUIEvent::HandleError(ShareAppErr code)
{
    qInfo("%s", "HandleError:");
    if (INotifyUI *w = window()) {
        w->HandleError(code);
        return;
    }
    qInfo("%s", "HandleError: m_mainWindow is null ");
}

// The window's answer goes straight back to the caller, so the window has to decide before it
// returns and cannot leave the answer to an event handled later. Time spent there holds up the
// calling thread.
bool NotifyUIEvent::HandleDiscoverResult(DiscoverResult *result)
{
    qInfo("%s", "HandleDiscoverResult:");
    if (INotifyUI *w = window()) {
        return w->HandleDiscoverResult(result);
    }
    qInfo("%s", "HandleDiscoverResult: m_mainWindow is null ");
    // With nobody to ask, the caller gets the same answer as from a window that returned false;
    // the null line in the log is what tells the two apart.
    return false;
}

// Takes the same record type as HandleDiscoverResult and passes the answer back in the same way,
// but reaches a different method of the window.
bool NotifyUIEvent::HandleResolveIPResult(DiscoverResult *result)
{
    qInfo("%s", "HandleResolveIPResult:");
    if (INotifyUI *w = window()) {
        return w->HandleResolveIPResult(result);
    }
    qInfo("%s", "HandleResolveIPResult: m_mainWindow is null ");
    return false;
}

void NotifyUIEvent::HandleLeaveConference()
{
    qInfo("%s", "HandleLeaveConference:");
    if (INotifyUI *w = window()) {
        w->HandleLeaveConference();
        return;
    }
    qInfo("%s", "HandleLeaveConference: m_mainWindow is null ");
}

void NotifyUIEvent::HandleEndConference()
{
    qInfo("%s", "HandleEndConference:");
    if (INotifyUI *w = window()) {
        w->HandleEndConference();
        return;
    }
    qInfo("%s", "HandleEndConference: m_mainWindow is null ");
}

// This value and the one of HandleMouseSupportCapability are plain ints passed on as they came, so
// a mix-up of the two forwards would not be caught by the compiler.
void NotifyUIEvent::HandleMouseStyleCapability(int value)
{
    qInfo("%s", "HandleMouseStyleCapability:");
    if (INotifyUI *w = window()) {
        w->HandleMouseStyleCapability(value);
        return;
    }
    qInfo("%s", "HandleMouseStyleCapability: m_mainWindow is null ");
}

void NotifyUIEvent::HandleMouseSupportCapability(int value)
{
    qInfo("%s", "HandleMouseSupportCapability:");
    if (INotifyUI *w = window()) {
        w->HandleMouseSupportCapability(value);
        return;
    }
    qInfo("%s", "HandleMouseSupportCapability: m_mainWindow is null ");
}

// Only the pointer travels, and it is neither freed nor kept here, so the ownership of the record
// is the same after the call as before it.
void NotifyUIEvent::HandRemoteDeviceCapability(RemoteDeviceCapabilitys *capabilitys)
{
    qInfo("%s", "HandRemoteDeviceCapability:");
    if (INotifyUI *w = window()) {
        w->HandRemoteDeviceCapability(capabilitys);
        return;
    }
    qInfo("%s", "HandRemoteDeviceCapability: m_mainWindow is null ");
}

void NotifyUIEvent::HandVersionResult(std::string version)
{
    qInfo("%s", "HandVersionResult:");
    if (INotifyUI *w = window()) {
        // The text came by value and is moved on, which spares a second copy. After the move its
        // content is unspecified, so a log line that shows the version would have to stand before
        // this call.
        w->HandVersionResult(std::move(version));
        return;
    }
    qInfo("%s", "HandVersionResult: m_mainWindow is null ");
}

// Neither the code nor the text appears in the log line, so the window is the one place where the
// reason for the failure can still be shown or recorded.
void NotifyUIEvent::HandSetTLSFailed(ShareAppErr code, std::string text)
{
    qInfo("%s", "HandSetTLSFailed:");
    if (INotifyUI *w = window()) {
        w->HandSetTLSFailed(code, std::move(text));
        return;
    }
    qInfo("%s", "HandSetTLSFailed: m_mainWindow is null ");
}

// No copy of the certificate record is made here. VerificationEvent makes one in its constructor,
// which is what lets the record cross to another thread; the bare pointer does not.
void NotifyUIEvent::HandCheckTLSFailed(CertInfo *cert)
{
    qInfo("%s", "HandCheckTLSFailed:");
    if (INotifyUI *w = window()) {
        w->HandCheckTLSFailed(cert);
        return;
    }
    qInfo("%s", "HandCheckTLSFailed: m_mainWindow is null ");
}

// Writes no entry line, so codes that reach a window leave no trace from this class. An empty list
// is forwarded like any other, so the window has to accept one.
void NotifyUIEvent::HandUpdateCodeList(std::vector<std::string> codes)
{
    if (INotifyUI *w = window()) {
        w->HandUpdateCodeList(std::move(codes));
        return;
    }
    qInfo("%s", "HandUpdateCodeList: m_mainWindow is null ");
}

void NotifyUIEvent::HandleStartReverseShareingResult(int result, ViewSize size)
{
    qInfo("%s", "HandleStartReverseShareingResult:");
    if (INotifyUI *w = window()) {
        // The size goes along whatever the result says. The window has to look at the result
        // before it relies on the size.
        w->HandleStartReverseShareingResult(result, std::move(size));
        return;
    }
    qInfo("%s", "HandleStartReverseShareingResult: m_mainWindow is null ");
}

void NotifyUIEvent::HandleStopReverseSharingResult(int result)
{
    qInfo("%s", "HandleStopReverseSharingResult:");
    if (INotifyUI *w = window()) {
        w->HandleStopReverseSharingResult(result);
        return;
    }
    qInfo("%s", "HandleStopReverseSharingResult: m_mainWindow is null ");
}

void NotifyUIEvent::HandleOnMirrorControlAuthResult(int result)
{
    qInfo("%s", "HandleOnMirrorControlAuthResult:");
    if (INotifyUI *w = window()) {
        w->HandleOnMirrorControlAuthResult(result);
        return;
    }
    qInfo("%s", "HandleOnMirrorControlAuthResult: m_mainWindow is null ");
}

// The number is not compared with the last one, so a repeated status is forwarded again and the
// window has to bear the same code twice.
void NotifyUIEvent::HandleOnMirrorStatusChanged(int code)
{
    qInfo("%s", "HandleOnMirrorStatusChanged:");
    if (INotifyUI *w = window()) {
        w->HandleOnMirrorStatusChanged(code);
        return;
    }
    qInfo("%s", "HandleOnMirrorStatusChanged: m_mainWindow is null ");
}

void NotifyUIEvent::HandleOnMirrorControlStatusResult(RemoteServiceStatus *status)
{
    qInfo("%s", "HandleOnMirrorControlStatusResult:");
    if (INotifyUI *w = window()) {
        w->HandleOnMirrorControlStatusResult(status);
        return;
    }
    qInfo("%s", "HandleOnMirrorControlStatusResult: m_mainWindow is null ");
}

// The brightness, annotation and screen switch results share one form, an int without a name for
// the setting. Which setting was answered is known from the method alone.
void NotifyUIEvent::HandleOnMirrorControlSetRemoteBrightnessResult(int value)
{
    qInfo("%s", "HandleOnMirrorControlSetRemoteBrightnessResult:");
    if (INotifyUI *w = window()) {
        w->HandleOnMirrorControlSetRemoteBrightnessResult(value);
        return;
    }
    qInfo("%s", "HandleOnMirrorControlSetRemoteBrightnessResult: m_mainWindow is null ");
}

void NotifyUIEvent::HandleOnMirrorControlSetRemoteAnnotationResult(int value)
{
    qInfo("%s", "HandleOnMirrorControlSetRemoteAnnotationResult:");
    if (INotifyUI *w = window()) {
        w->HandleOnMirrorControlSetRemoteAnnotationResult(value);
        return;
    }
    qInfo("%s", "HandleOnMirrorControlSetRemoteAnnotationResult: m_mainWindow is null ");
}

void NotifyUIEvent::HandleOnMirrorControlSetRemoteScreenSwitchResult(int value)
{
    qInfo("%s", "HandleOnMirrorControlSetRemoteScreenSwitchResult:");
    if (INotifyUI *w = window()) {
        w->HandleOnMirrorControlSetRemoteScreenSwitchResult(value);
        return;
    }
    qInfo("%s", "HandleOnMirrorControlSetRemoteScreenSwitchResult: m_mainWindow is null ");
}

// Like HandUpdateCodeList this has no entry line, and the code is moved on unread: repeated or
// empty codes are not filtered out.
void NotifyUIEvent::HandleOnUltrasoundScanResult(std::string code)
{
    if (INotifyUI *w = window()) {
        w->HandleOnUltrasoundScanResult(std::move(code));
        return;
    }
    qInfo("%s", "HandleOnUltrasoundScanResult: m_mainWindow is null ");
}

void NotifyUIEvent::HandleScreenPlugStatusChange(ShareAppScreenInfo info)
{
    qInfo("%s", "HandleScreenPlugStatusChange:");
    if (INotifyUI *w = window()) {
        w->HandleScreenPlugStatusChange(std::move(info));
        return;
    }
    qInfo("%s", "HandleScreenPlugStatusChange: m_mainWindow is null ");
}

// The snapshot is lent to the window for the call and is not released here on either path, with or
// without a window.
void NotifyUIEvent::HandleSnapshotFinish(ShareAppSnapshot *snapshot)
{
    qInfo("%s", "HandleSnapshotFinish:");
    if (INotifyUI *w = window()) {
        w->HandleSnapshotFinish(snapshot);
        return;
    }
    qInfo("%s", "HandleSnapshotFinish: m_mainWindow is null ");
}

// The screen type is all the window learns of a failure; no error code comes with it.
void NotifyUIEvent::HandleSnapshotFailed(ShareAppScreenType type)
{
    qInfo("%s", "HandleSnapshotFailed:");
    if (INotifyUI *w = window()) {
        w->HandleSnapshotFailed(type);
        return;
    }
    qInfo("%s", "HandleSnapshotFailed: m_mainWindow is null ");
}

void NotifyUIEvent::HandleOnDecodeFirstFrameNotify()
{
    qInfo("%s", "HandleOnDecodeFirstFrameNotify:");
    if (INotifyUI *w = window()) {
        w->HandleOnDecodeFirstFrameNotify();
        return;
    }
    qInfo("%s", "HandleOnDecodeFirstFrameNotify: m_mainWindow is null ");
}

// The text is not parsed or checked, so an empty or broken JSON text arrives at the window, which
// has to cope with it.
void NotifyUIEvent::HandleOnMirrorControlToolBarStatusNotify(std::string json)
{
    qInfo("%s", "HandleOnMirrorControlToolBarStatusNotify:");
    if (INotifyUI *w = window()) {
        w->HandleOnMirrorControlToolBarStatusNotify(std::move(json));
        return;
    }
    qInfo("%s", "HandleOnMirrorControlToolBarStatusNotify: m_mainWindow is null ");
}

void NotifyUIEvent::HandleDiagnosisResultNotify(ShareDiagResult result)
{
    qInfo("%s", "HandleDiagnosisResultNotify");
    if (INotifyUI *w = window()) {
        w->HandleDiagnosisResultNotify(std::move(result));
        return;
    }
    qInfo("%s", "HandleDiagnosisResultNotify: m_mainWindow is null ");
}

void NotifyUIEvent::HandleUploadCertfileResult(int32_t result)
{
    // When no window is attached this line is the sole trace of the result, and it does not hold
    // the value.
    qInfo("%s", "HandleUploadCertfileResult");
    if (INotifyUI *w = window()) {
        w->HandleUploadCertfileResult(result);
        return;
    }
}

void NotifyUIEvent::HandleScreenChangeNotify(int32_t value)
{
    // The value is in the line, so a notice of 2 can be followed in the log as
    // "HandleScreenChangeNotify: 2".
    qInfo() << "HandleScreenChangeNotify:" << value;
    if (INotifyUI *w = window()) {
        w->HandleScreenChangeNotify(value);
        return;
    }
    qInfo("%s", "HandleScreenChangeNotify: m_mainWindow is null ");
}

void NotifyUIEvent::HandleOnArdenhallLogUploadVerifyCodeResult(ShareVerifyCodeResult result)
{
    // errCode is read here, ahead of the forward, because result is moved from further down. The
    // record's other content is not logged.
    qInfo() << "HandleOnArdenhallLogUploadVerifyCodeResult, errCode:" << result.errCode;
    if (INotifyUI *w = window()) {
        w->HandleOnArdenhallLogUploadVerifyCodeResult(std::move(result));
        return;
    }
    qInfo("%s", "HandleOnArdenhallLogUploadVerifyCodeResult: m_mainWindow is null ");
}

void NotifyUIEvent::HandleOnArdenhallLogUploadResult(int32_t result)
{
    qInfo() << "HandleOnArdenhallLogUploadResult:" << result;
    if (INotifyUI *w = window()) {
        w->HandleOnArdenhallLogUploadResult(result);
        return;
    }
    qInfo("%s", "HandleOnArdenhallLogUploadResult: m_mainWindow is null ");
}

// An empty list is passed on and not taken for "no change", so the window hears of it when the
// last entry has gone.
void NotifyUIEvent::HandleOnCastClientAuthListChangeNotify(std::vector<ShareAppCastClientInfo> list)
{
    qInfo("%s", "HandleOnCastClientAuthListChangeNotify:");
    if (INotifyUI *w = window()) {
        w->HandleOnCastClientAuthListChangeNotify(std::move(list));
        return;
    }
    qInfo("%s", "HandleOnCastClientAuthListChangeNotify: m_mainWindow is null ");
}

void NotifyUIEvent::HandleOnCastAuthChangeNotify(ShareAppCastAuthInfo info)
{
    qInfo("%s", "HandleOnCastAuthChangeNotify:");
    if (INotifyUI *w = window()) {
        w->HandleOnCastAuthChangeNotify(std::move(info));
        return;
    }
    qInfo("%s", "HandleOnCastAuthChangeNotify: m_mainWindow is null ");
}

// Both values reach the window, the name also when isAvailable is false. Neither of them is
// logged.
void NotifyUIEvent::HandleOnAudioDeviceStatusNotify(bool isAvailable, std::string devName)
{
    qInfo("%s", "HandleOnAudioDeviceStatusNotify:");
    if (INotifyUI *w = window()) {
        w->HandleOnAudioDeviceStatusNotify(isAvailable, std::move(devName));
        return;
    }
    qInfo("%s", "HandleOnAudioDeviceStatusNotify: m_mainWindow is null ");
}

void NotifyUIEvent::HandleOnHardEncoderChangedNotify(bool isAvailable)
{
    qInfo("%s", "HandleOnHardEncoderChangedNotify:");
    if (INotifyUI *w = window()) {
        w->HandleOnHardEncoderChangedNotify(isAvailable);
        return;
    }
    qInfo("%s", "HandleOnHardEncoderChangedNotify: m_mainWindow is null ");
}

// The count is passed on without a filter, and 0 must not be dropped as if it were nothing: tries
// of 1, 2 and then 0 give three calls, and the last one tells the window that the device answered.
void NotifyUIEvent::HandleConnectionRetry(int32_t failedTries)
{
    qInfo("%s", "HandleConnectionRetry:");
    if (INotifyUI *w = window()) {
        w->HandleConnectionRetry(failedTries);
        return;
    }
    qInfo("%s", "HandleConnectionRetry: m_mainWindow is null ");
}

// Brings no value and has no counterpart for the end of the condition. The window learns that from
// a later HandleOnUltrasoundScanResult, so that call must keep being forwarded for a shown hint to
// go away.
void NotifyUIEvent::HandleOnUltrasoundScanNoMicrophone()
{
    qInfo("%s", "HandleOnUltrasoundScanNoMicrophone:");
    if (INotifyUI *w = window()) {
        w->HandleOnUltrasoundScanNoMicrophone();
        return;
    }
    qInfo("%s", "HandleOnUltrasoundScanNoMicrophone: m_mainWindow is null ");
}

void NotifyUIEvent::HandleOnDecDisplayAbnormalNotify(std::string text)
{
    qInfo("%s", "HandleOnDecDisplayAbnormalNotify:");
    if (INotifyUI *w = window()) {
        // The text is moved to the window and does not appear in the log, so the entry line shows
        // only that a notice came.
        w->HandleOnDecDisplayAbnormalNotify(std::move(text));
        return;
    }
    qInfo("%s", "HandleOnDecDisplayAbnormalNotify: m_mainWindow is null ");
}
