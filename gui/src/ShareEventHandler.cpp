/*
 * Turns SDK events into direct calls on one INotifyUI proxy, so the SDK's calling thread waits
 * until the proxy returns. A handler usually logs a receipt, stops if the proxy or another needed
 * pointer is null, and then forwards the data. Discovery and connection events also call back into
 * the controller. Some events are reshaped on the way: a status change is split by its changed
 * value, a stopped connection by its reason code, and a search result is cut down to its cast
 * codes. Among the failure handlers, OnSetTLSFailed and OnSnapshotFailed forward as well as log.
 */
#include "ShareEventHandler.h"

#include <QDebug>
#include <QString>

#include <openssl/crypto.h>

#include <vector>

using namespace device::vyra;

// The null line names the source line that found the missing pointer.
#define NULL_LINE() qInfo() << __LINE__ << "have NULL ptr !!"

// The receipt line, then the null line when there is no proxy.
#define RECEIPT_THEN_PROXY(text)                                                                                      \
    do {                                                                                                              \
        qInfo() << text;                                                                                              \
        if (m_proxy == nullptr) {                                                                                     \
            NULL_LINE();                                                                                              \
            return;                                                                                                   \
        }                                                                                                             \
    } while (0)

namespace {

// Converts to QString because QDebug prints that type in quotation marks and escapes unprintable
// characters, so the limits of a logged value stay visible even when it is empty or ends in a
// space.
QString Quoted(const std::string &text)
{
    // The explicit length keeps the conversion from stopping at a zero byte inside the text.
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace

ShareEventHandler::ShareEventHandler(INotifyUI *proxy, device::vyra::ShareServiceController *controller)
{
    // Either null argument leaves both fields null, even if the other one was valid. The object is
    // still usable: its handlers then log and return without forwarding.
    if (proxy == nullptr) {
        NULL_LINE();
        return;
    }
    if (controller == nullptr) {
        NULL_LINE();
        return;
    }
    m_proxy = proxy;
    m_controller = controller;
}

ShareEventHandler::~ShareEventHandler() {}

void ShareEventHandler::setEventHandler(INotifyUI *proxy)
{
    // Only the proxy is replaced. If the constructor refused its arguments, the controller stays
    // null, so discovery and resolve events still stop at their controller check after this call.
    // Null is accepted too and turns forwarding off, since the handlers test the proxy before they
    // use it.
    qInfo() << "setEventHandler";
    m_proxy = proxy;
}

void ShareEventHandler::OnDiscoverResult(DiscoverResult *result)
{
    qInfo() << "receive onDiscorver";
    // The controller is tested before the proxy, and both tests come before any work. Without a
    // proxy no connection is requested either, so the program never connects to a device that it
    // could not announce.
    if (m_controller == nullptr) {
        qInfo() << "share controller is null";
        return;
    }
    if (m_proxy == nullptr) {
        NULL_LINE();
        return;
    }
    (void)m_proxy->HandleDiscoverResult(result);
    // A separate copy is made so that the characters can be overwritten after Connect without
    // changing the SDK's own result. The proxy has already been told of the device at this point,
    // so it hears of the discovery before the connection starts.
    std::string password = result->password;
    (void)m_controller->Connect(result->addresses, 0, password);
    // The connection password leaves no copy of ours behind.
    if (!password.empty()) {
        // A plain memset on a string about to be destroyed may be dropped by the compiler;
        // OPENSSL_cleanse is made not to be. The empty test above skips the call when there is
        // nothing to wipe.
        OPENSSL_cleanse(&password[0], password.size());
    }
}

void ShareEventHandler::OnResolveIPResult(DiscoverResult *result)
{
    // This is the same text that OnDiscoverResult logs, so the receipt line alone does not tell
    // the two events apart.
    qInfo() << "receive onDiscorver";
    // The controller is required although nothing is requested from it here: while it is null, the
    // resolved address does not reach the proxy.
    if (m_controller == nullptr) {
        qInfo() << "share controller is null";
        return;
    }
    if (m_proxy == nullptr) {
        NULL_LINE();
        return;
    }
    // The proxy's answer only decides whether the extra line is logged. Unlike OnDiscoverResult,
    // this handler leaves connecting to others.
    if (m_proxy->HandleResolveIPResult(result)) {
        qInfo() << " ONLY DISCOVER ";
    }
}

void ShareEventHandler::OnConnectResult(DeviceInfo *deviceInfo)
{
    qInfo() << "receive OnConnectResult";
    // The version request comes before the other checks, so it is sent even when there is no proxy
    // or deviceInfo is null. Moving it below them would tie it to a successful hand-over.
    if (m_controller != nullptr) {
        (void)m_controller->GetSDKLatestVersion();
    }
    if (m_proxy == nullptr) {
        NULL_LINE();
        return;
    }
    if (deviceInfo == nullptr) {
        qInfo() << "deviceInfo is null, so return";
        return;
    }
    m_proxy->HandleConnectResult(deviceInfo);
}

void ShareEventHandler::OnDisconnectResult(int)
{
    // The macro can return from the handler itself, which a function could not do. The proxy call
    // below therefore needs no test of its own.
    RECEIPT_THEN_PROXY("receive OnDisconnectResult");
    m_proxy->HandleDisConnectResult();
}

void ShareEventHandler::OnSharePlayResult()
{
    RECEIPT_THEN_PROXY("VyraUI receive OnSharePlayResult");
    m_proxy->HandleStartSharingResult();
}

void ShareEventHandler::OnShareStopResult(int)
{
    RECEIPT_THEN_PROXY("receive OnShareStopResult");
    m_proxy->HandleStopSharingResult();
}

void ShareEventHandler::OnGetRemoteServiceStatusResult(RemoteServiceStatus *status)
{
    RECEIPT_THEN_PROXY("receive OnGetRemoteServiceStatusResult");
    // The macro has tested only the proxy, so the pointer from the SDK needs its own check. Both
    // cases log the same words and differ only in the source line number.
    if (status == nullptr) {
        NULL_LINE();
        return;
    }
    m_proxy->HandleGetRemoteSericeStatusResult(status);
}

void ShareEventHandler::OnSetLeaveConferenceResult(int result)
{
    // The macro pastes its argument after qInfo() <<, which is why a whole chain of values can be
    // passed. The result goes no further than the log: HandleLeaveConference takes no argument, so
    // the proxy is told the same thing for every value.
    RECEIPT_THEN_PROXY("receive OnSetLeaveConferenceResult" << result);
    m_proxy->HandleLeaveConference();
}

void ShareEventHandler::OnSetEndConferenceResult(int result)
{
    // As with leaving, the value is only logged and the proxy is called whatever it is.
    RECEIPT_THEN_PROXY("receive OnSetEndConferenceResult retult = " << result);
    m_proxy->HandleEndConference();
}

void ShareEventHandler::OnGetSDKLatestVersionResult(const std::string &version)
{
    RECEIPT_THEN_PROXY("service version = " << Quoted(version));
    m_proxy->HandVersionResult(version);
}

void ShareEventHandler::OnSetTLSFailed(ShareAppErr code, const std::string &text)
{
    RECEIPT_THEN_PROXY("receive OnSetTLSFailed");
    m_proxy->HandSetTLSFailed(code, text);
}

void ShareEventHandler::OnMouseShapeNotify(int value)
{
    RECEIPT_THEN_PROXY("OnMouseShapeNotify = " << value);
    m_proxy->HandleMouseStyleCapability(value);
}

void ShareEventHandler::OnMouseSupportNotify(int value)
{
    RECEIPT_THEN_PROXY("OnMouseSupportNotify = " << value);
    m_proxy->HandleMouseSupportCapability(value);
}

void ShareEventHandler::OnDevConfStateNotify(ConfSate confState, AuxState auxState)
{
    RECEIPT_THEN_PROXY("receive OnDevConfStateNotify");
    m_proxy->HandleDevConfStatusNotify(confState, auxState);
}

void ShareEventHandler::OnRemoteDeviceCapabilityNotify(RemoteDeviceCapabilitys *capabilitys)
{
    // One test covers both pointers, so the null line does not say which was missing. No receipt
    // is logged here: an event that is forwarded leaves no trace from this handler.
    if (m_proxy == nullptr || capabilitys == nullptr) {
        NULL_LINE();
        return;
    }
    m_proxy->HandRemoteDeviceCapability(capabilitys);
}

void ShareEventHandler::OnStartReverseShareingResult(int result, ViewSize size)
{
    RECEIPT_THEN_PROXY("OnStartReverseShareingResult");
    m_proxy->HandleStartReverseShareingResult(result, size);
}

void ShareEventHandler::OnStopReverseSharingResult(int result)
{
    RECEIPT_THEN_PROXY("OnStopReverseSharingResult");
    m_proxy->HandleStopReverseSharingResult(result);
}

void ShareEventHandler::OnMirrorControlAuthResult(int result)
{
    RECEIPT_THEN_PROXY("OnMirrorControlAuthResult");
    m_proxy->HandleOnMirrorControlAuthResult(result);
}

void ShareEventHandler::OnMirrorStatusChanged(int code)
{
    RECEIPT_THEN_PROXY("OnMirrorStatusChanged");
    m_proxy->HandleOnMirrorStatusChanged(code);
}

void ShareEventHandler::OnMirrorControlStatusResult(RemoteServiceStatus *status)
{
    RECEIPT_THEN_PROXY("OnMirrorControlStatusResult");
    m_proxy->HandleOnMirrorControlStatusResult(status);
}

void ShareEventHandler::OnMirrorControlSetRemoteBrightnessResult(int result)
{
    RECEIPT_THEN_PROXY("OnMirrorControlSetRemoteBrightnessResult");
    m_proxy->HandleOnMirrorControlSetRemoteBrightnessResult(result);
}

void ShareEventHandler::OnMirrorControlSetRemoteAnnotationResult(int result)
{
    RECEIPT_THEN_PROXY("OnMirrorControlSetRemoteAnnotationResult");
    m_proxy->HandleOnMirrorControlSetRemoteAnnotationResult(result);
}

void ShareEventHandler::OnMirrorControlSetRemoteScreenSwitchResult(int result)
{
    RECEIPT_THEN_PROXY("OnMirrorControlSetRemoteScreenSwitchResult");
    m_proxy->HandleOnMirrorControlSetRemoteScreenSwitchResult(result);
}

void ShareEventHandler::OnScreenPlugStatusChange(ShareAppScreenInfo info)
{
    // The test is written out instead of using the macro because this event has no receipt line;
    // only a missing proxy is logged.
    if (m_proxy == nullptr) {
        NULL_LINE();
        return;
    }
    m_proxy->HandleScreenPlugStatusChange(info);
}

void ShareEventHandler::OnSnapshotFinish(ShareAppSnapshot *snapshot)
{
    // A null snapshot is dropped here, so HandleSnapshotFinish can count on a real one. A failed
    // snapshot comes through OnSnapshotFailed.
    if (m_proxy == nullptr || snapshot == nullptr) {
        NULL_LINE();
        return;
    }
    m_proxy->HandleSnapshotFinish(snapshot);
}

void ShareEventHandler::OnCastClientAuthListChangeNotify(std::vector<ShareAppCastClientInfo> list)
{
    if (m_proxy == nullptr) {
        NULL_LINE();
        return;
    }
    // The list is forwarded even when it is empty, so the proxy also learns that no client is left
    // in it.
    m_proxy->HandleOnCastClientAuthListChangeNotify(list);
}

void ShareEventHandler::OnCastAuthChangeNotify(ShareAppCastAuthInfo info)
{
    if (m_proxy == nullptr) {
        NULL_LINE();
        return;
    }
    m_proxy->HandleOnCastAuthChangeNotify(info);
}

void ShareEventHandler::OnDecodeFirstFrameNotify()
{
    if (m_proxy == nullptr) {
        NULL_LINE();
        return;
    }
    m_proxy->HandleOnDecodeFirstFrameNotify();
}

void ShareEventHandler::OnMirrorControlToolBarStatusNotify(const std::string &json)
{
    if (m_proxy == nullptr) {
        NULL_LINE();
        return;
    }
    m_proxy->HandleOnMirrorControlToolBarStatusNotify(json);
}

void ShareEventHandler::OnAudioDeviceChangedNotify(bool isAvailable, const std::string &devName)
{
    if (m_proxy == nullptr) {
        NULL_LINE();
        return;
    }
    m_proxy->HandleOnAudioDeviceStatusNotify(isAvailable, devName);
}

void ShareEventHandler::OnHardEncoderChangedNotify(bool isAvailable)
{
    qInfo() << "OnHardEncoderChangedNotify";
    // A missing proxy is passed over without a null line. The receipt above is logged either way,
    // so the log does not show whether the event was forwarded.
    if (m_proxy != nullptr) {
        m_proxy->HandleOnHardEncoderChangedNotify(isAvailable);
    }
}

void ShareEventHandler::OnDiagnosisResultNotify(ShareDiagResult result)
{
    // The isFinal flag is logged, but it does not filter: results with either value are forwarded.
    qInfo() << "OnDiagnosisResultNotify" << result.isFinal;
    if (m_proxy != nullptr) {
        m_proxy->HandleDiagnosisResultNotify(result);
    }
}

void ShareEventHandler::OnArdenhallLogUploadVerifyCodeResult(ShareVerifyCodeResult result)
{
    RECEIPT_THEN_PROXY("OnArdenhallLogUploadVerifyCodeResult, errCode:" << result.errCode);
    m_proxy->HandleOnArdenhallLogUploadVerifyCodeResult(result);
}

void ShareEventHandler::OnArdenhallLogUploadResult(int32_t result)
{
    RECEIPT_THEN_PROXY("OnArdenhallLogUploadResult:" << result);
    m_proxy->HandleOnArdenhallLogUploadResult(result);
}

void ShareEventHandler::OnUploadCertfileResult(int32_t result)
{
    qInfo() << "OnUploadCertfileResult:" << result;
    if (m_proxy != nullptr) {
        m_proxy->HandleUploadCertfileResult(result);
    }
}

void ShareEventHandler::OnScreenChangeNotify(int32_t value)
{
    qInfo() << "OnScreenChangeNotify:" << value;
    if (m_proxy != nullptr) {
        m_proxy->HandleScreenChangeNotify(value);
    }
}

void ShareEventHandler::OnConnectionRetryNotify(int32_t failedTries)
{
    qInfo() << "OnConnectionRetryNotify:" << failedTries;
    if (m_proxy != nullptr) {
        m_proxy->HandleConnectionRetry(failedTries);
    }
}

// Failures reach the GUI through OnError; the per-request failure operations only log.

void ShareEventHandler::OnDiscoverFailed(ShareAppErr, const std::string &)
{
    // No proxy test is needed, because the handler does nothing beyond logging.
    qInfo() << "receive OnDiscoverFailed";
}

void ShareEventHandler::OnConnectFailed(ShareAppErr, const std::string &)
{
    // The test comes before the receipt, so without a proxy the log shows the null line and not
    // the failure itself.
    if (m_proxy == nullptr) {
        NULL_LINE();
        return;
    }
    qInfo() << "receive OnConnectFailed";
}

void ShareEventHandler::OnDisconnectFailed(ShareAppErr, const std::string &)
{
    RECEIPT_THEN_PROXY("receive OnDisconnectFailed");
}

void ShareEventHandler::OnSharePlayFailed(ShareAppErr code, const std::string &text)
{
    // The cast makes the code print as a number. The text goes out through c_str(), so it appears
    // without quotation marks and ends at the first zero byte.
    RECEIPT_THEN_PROXY("VyraUI receive OnSharePlayFailed, errorCode: " << static_cast<int>(code) << ", errorMsg: "
                                                                     << text.c_str());
}

void ShareEventHandler::OnShareStopFailed(ShareAppErr, const std::string &)
{
    RECEIPT_THEN_PROXY("receive OnShareStopFailed");
}

void ShareEventHandler::OnGetRemoteServiceStatusFailed(ShareAppErr, const std::string &)
{
    RECEIPT_THEN_PROXY("receive OnGetRemoteServiceStatusFailed");
}

void ShareEventHandler::OnSetRemoteMicMuteResult(int result)
{
    RECEIPT_THEN_PROXY("receive OnSetRemoteMicMuteResult");
    // Zero counts as success. Any other value adds a second log line and nothing is forwarded; the
    // proxy hears of the mute state through OnRemoteServiceStatusChangedNotify.
    if (result != 0) {
        qInfo() << "receive set remote mic mute failed";
    }
}

void ShareEventHandler::OnSetRemoteMicMuteFailed(ShareAppErr, const std::string &)
{
    RECEIPT_THEN_PROXY("receive OnSetRemoteMicMuteFailed");
}

void ShareEventHandler::OnSetRemoteSpeakerVolumeResult(int)
{
    RECEIPT_THEN_PROXY("receive OnSetRemoteSpeakerVolumeResult");
}

void ShareEventHandler::OnSetRemoteSpeakerVolumeFailed(ShareAppErr, const std::string &)
{
    RECEIPT_THEN_PROXY("receive OnSetRemoteSpeakerVolumeFailed");
}

void ShareEventHandler::OnSetRemoteSpeakerMuteResult(int result)
{
    RECEIPT_THEN_PROXY("receive OnSetRemoteSpeakerMuteResult");
    // Same rule as for the microphone: a non-zero result is only logged.
    if (result != 0) {
        qInfo() << "receive set remote speaker mute failed";
    }
}

void ShareEventHandler::OnSetRemoteSpeakerMuteFailed(ShareAppErr, const std::string &)
{
    RECEIPT_THEN_PROXY("receive OnSetRemoteSpeakerMuteFailed");
}

void ShareEventHandler::OnSetRemoteCameraMuteResult(int result)
{
    RECEIPT_THEN_PROXY("receive OnSetRemoteCameraMuteResult");
    if (result != 0) {
        qInfo() << "receive set remote camera mute failed";
    }
}

void ShareEventHandler::OnSetRemoteCameraMuteFailed(ShareAppErr, const std::string &)
{
    RECEIPT_THEN_PROXY("receive OnSetRemoteCameraMuteFailed");
}

void ShareEventHandler::OnSetLeaveConferenceFailed(ShareAppErr, const std::string &)
{
    RECEIPT_THEN_PROXY("receive OnSetLeaveConferenceFailed");
}

void ShareEventHandler::OnSetEndConferenceFailed(ShareAppErr, const std::string &)
{
    RECEIPT_THEN_PROXY("receive OnSetEndConferenceFailed");
}

void ShareEventHandler::OnGetSDKLatestVersionFailed(ShareAppErr, const std::string &)
{
    RECEIPT_THEN_PROXY("receive OnGetSDKLatestVersionFailed");
}

void ShareEventHandler::OnSetMouseShapeFailed(ShareAppErr, const std::string &)
{
    RECEIPT_THEN_PROXY("receive OnSetMouseShapeFailed");
}

void ShareEventHandler::OnEnhancementsFailed(ShareAppErr, const std::string &)
{
    RECEIPT_THEN_PROXY("receive OnEnhancementsFailed");
}

void ShareEventHandler::OnError(ShareAppErr code, const std::string &, void *data)
{
    if (m_proxy == nullptr) {
        NULL_LINE();
        return;
    }
    // The meaning of data depends on the code. For this one it must point to a CertInfo, since the
    // cast from void cannot check it; for other codes data is ignored. The return keeps the same
    // failure from also reaching HandleError.
    if (code == CORVALINK_TLS_CHECK_FAILED) {
        m_proxy->HandCheckTLSFailed(static_cast<CertInfo *>(data));
        return;
    }
    m_proxy->HandleError(code);
}

void ShareEventHandler::OnRemoteServiceStatusChangedNotify(RemoteServiceStatus *status, int changed)
{
    RECEIPT_THEN_PROXY("receive OnRemoteServiceStatusChangedNotify");
    if (status == nullptr) {
        NULL_LINE();
        return;
    }
    // The value picks the one field of status that is reported. With changed = 4 and volume = 30,
    // only HandleUpdateSpeakerVolumeNotify(30) is called and the other fields are not looked at. A
    // value without a case ends after the receipt line.
    switch (changed) {
    case 1:
        qInfo() << "receive OnUpdateRemoteMicMuteNotify";
        // The status fields are compared with zero to get a bool, so any non-zero value counts as
        // muted.
        m_proxy->HandleUpdateMicMuteNotify(status->isMute != 0);
        break;
    case 2:
        qInfo() << "receive OnUpdateRemoteCameraMuteNotify";
        m_proxy->HandleUpdateCameraMuteNotfiy(status->isCameraMute != 0);
        break;
    case 4:
        qInfo() << "receive OnUpdateRemoteSpeakerVloumeNotify";
        m_proxy->HandleUpdateSpeakerVolumeNotify(status->volume);
        break;
    case 8:
        qInfo() << "receive OnUpdateRemoteSpeakerMuteNotify";
        m_proxy->HandleUpdateSpeakerMuteNotify(status->isSpeakerMute != 0);
        break;
    case 16:
        qInfo() << "receive OnUpdateRemoteChariManNotify";
        m_proxy->HandleUpdateChairManNotify(status->isChairman != 0);
        break;
    default:
        break;
    }
}

void ShareEventHandler::OnShareStatusChangedNotify(ShareAppServerStatus status, ShareAppErr code)
{
    if (m_proxy == nullptr) {
        NULL_LINE();
        return;
    }
    // A stopped share is forwarded with its code whatever that code is. Only for a stopped
    // connection does the code choose the method: 2 leads to HandleDisconnectbyNetwork and, for
    // example, 5 to HandleServerDisconnect(5). Other statuses do nothing.
    if (status == SHARE_SERVER_STOP_SHARE) {
        qInfo() << "receive STOP SHARE";
        m_proxy->HandleServerStopShare(code);
    } else if (status == SHARE_SERVER_STOP_CONNECT) {
        if (code == 2) {
            qInfo() << "Network STOP connect";
            m_proxy->HandleDisconnectbyNetwork(static_cast<ShareAppErr>(2));
        } else {
            qInfo() << "receive STOP connect";
            m_proxy->HandleServerDisconnect(code);
        }
    }
}

void ShareEventHandler::OnNearBySearchResult(int, std::vector<RemoteDeviceInfo> devices)
{
    if (m_proxy == nullptr) {
        NULL_LINE();
        return;
    }
    // Only castCode is taken from each device. The order and any duplicates are kept, and the size
    // comes from the vector, not from the unnamed count argument. No devices gives an empty list,
    // which is still sent so that the proxy can clear old codes.
    std::vector<std::string> codes;
    codes.reserve(devices.size());
    for (const RemoteDeviceInfo &device : devices) {
        codes.push_back(device.castCode);
    }
    m_proxy->HandUpdateCodeList(codes);
}

void ShareEventHandler::OnSnapshotFailed(ShareAppErr, const std::string &text)
{
    RECEIPT_THEN_PROXY("receive OnSnapshotFailed, screen: " << Quoted(text));
    // The text carries the screen and not an error message. Exactly "1" gives SHARE_SCREEN_1;
    // anything else, such as "0" or an empty text, gives SHARE_SCREEN_0.
    m_proxy->HandleSnapshotFailed(text == "1" ? SHARE_SCREEN_1 : SHARE_SCREEN_0);
}

void ShareEventHandler::OnUltrasoundScanResultNotify(int result, const std::string &code)
{
    qInfo() << "OnUltrasoundScanResultNotify " << QString("result %1").arg(result);
    // Only the first half of a projection code ever reaches the log.
    const QString text = Quoted(code);
    // Integer division rounds down, so an odd length shows the smaller half: a code of 7
    // characters logs 3 and a code of 1 logs none, each followed by the four stars. This happens
    // before the proxy test, so the scan is logged even when nobody receives it.
    qInfo() << "UltrasoundScanResultCode  " << text.left(text.size() / 2) << "****";
    if (m_proxy == nullptr) {
        NULL_LINE();
        return;
    }
    // A scan without a microphone hears no code: the code page says why, until the next result.
    if (result == device::vyra::SHARE_ULTRASOUND_NO_MICROPHONE) {
        m_proxy->HandleOnUltrasoundScanNoMicrophone();
        return;
    }
    // The proxy gets the full code but not the result number, so it cannot tell the remaining
    // result values apart.
    m_proxy->HandleOnUltrasoundScanResult(code);
}
