// The event translator: its tables of events and error codes, the dispatch, and the failure
// route. Records handed to the handler are built on the stack for the call and zero-filled apart
// from the fields the event sets; texts are copied up to their zero.
#include "corvalink_callback.h"

#include <openssl/crypto.h>

#include <cstring>
#include <memory>
#include <new>

#include "callback_common.h"
#include "corvalink_projection_records.h"

namespace device {
namespace vyra {

using namespace callback;

namespace {

// The standard failure route: log, OnError, then the request's own failure operation.
void Fail(const char *name, uint32_t code, IShareEventHandler *handler,
          void (IShareEventHandler::*op)(ShareAppErr, const std::string &))
{
    LOGE("%s notify: %d", name, static_cast<int>(code));
    handler->OnError(Err(code), "", nullptr);
    (handler->*op)(Err(code), "");
}

}  // namespace

CorvalinkCallBack::CorvalinkCallBack()
{
    const struct {
        uint32_t id;
        EventMember member;
    } events[] = {
        {0, &CorvalinkCallBack::OnErrorNotify},
        {1, &CorvalinkCallBack::OnConnectNotify},
        {2, &CorvalinkCallBack::OnDiscoverNotify},
        {307, &CorvalinkCallBack::OnResolveIPNotify},
        {3, &CorvalinkCallBack::OnDisconnectNotify},
        {4, &CorvalinkCallBack::OnSharePlayNotify},
        {5, &CorvalinkCallBack::OnShareStopNotify},
        {6, &CorvalinkCallBack::OnRemoteServiceStatusNotify},
        {7, &CorvalinkCallBack::OnMicMuteResultNotify},
        {8, &CorvalinkCallBack::OnSpeakerVolumeResultNotify},
        {9, &CorvalinkCallBack::OnSpeakerMuteResultNotify},
        {10, &CorvalinkCallBack::OnCameraMuteResultNotify},
        {11, &CorvalinkCallBack::OnLeaveConferenceNotify},
        {12, &CorvalinkCallBack::OnEndConferenceNotify},
        {13, &CorvalinkCallBack::OnUpdateRemoteMicMute},
        {14, &CorvalinkCallBack::OnUpdateRemoteCameraMute},
        {15, &CorvalinkCallBack::OnUpdateRemoteSpeakerVolume},
        {16, &CorvalinkCallBack::OnUpdateRemoteSpeakerMute},
        {17, &CorvalinkCallBack::OnUpdateRemoteChairman},
        {21, &CorvalinkCallBack::OnDevConfStateChanged},
        {18, &CorvalinkCallBack::OnRemoteServiceStatusChanged},
        {20, &CorvalinkCallBack::OnShareStatusChanged},
        {19, &CorvalinkCallBack::OnSdkLatestVersionNotify},
        {23, &CorvalinkCallBack::OnMouseShapeChanged},
        {34, &CorvalinkCallBack::OnMouseSupportChanged},
        {24, &CorvalinkCallBack::OnRemoteDeviceCapability},
        {27, &CorvalinkCallBack::OnNearbySearchNotify},
        {200, &CorvalinkCallBack::OnStartReverseShareNotify},
        {201, &CorvalinkCallBack::OnStopReverseShareNotify},
        {202, &CorvalinkCallBack::OnMirrorControlAuthNotify},
        {203, &CorvalinkCallBack::OnMirrorStatusChangeNotify},
        {204, &CorvalinkCallBack::OnMirrorControlStatusNotify},
        {206, &CorvalinkCallBack::OnMirrorBrightnessNotify},
        {207, &CorvalinkCallBack::OnMirrorAnnotationNotify},
        {205, &CorvalinkCallBack::OnMirrorScreenSwitchNotify},
        {32, &CorvalinkCallBack::OnScreenPlugNotify},
        {33, &CorvalinkCallBack::OnSnapshotNotify},
        {35, &CorvalinkCallBack::OnUltrasoundScanNotify},
        {309, &CorvalinkCallBack::OnCastAuthNotify},
        {209, &CorvalinkCallBack::OnMirrorToolBarNotify},
        {36, &CorvalinkCallBack::OnAudioDeviceNotify},
        {37, &CorvalinkCallBack::OnHardEncoderNotify},
        {310, &CorvalinkCallBack::OnDecodeFirstFrame},
        {308, &CorvalinkCallBack::OnCastClientListNotify},
        {313, &CorvalinkCallBack::OnDiagnosisResult},
        {314, &CorvalinkCallBack::OnVerifyCodeResult},
        {315, &CorvalinkCallBack::OnLogUploadResult},
        {316, &CorvalinkCallBack::OnDiagnosisFileUploadNotify},
        {317, &CorvalinkCallBack::OnUploadCertfileNotify},
        {38, &CorvalinkCallBack::OnScreenChange},
        {39, &CorvalinkCallBack::OnConnectionRetry},
    };
    for (const auto &e : events) {
        events_.emplace(e.id, e.member);
    }
    struct Codes {
        std::vector<uint32_t> codes;
        FailureMember member;
    };
    std::vector<uint32_t> mirror = {33, 428, 429, 431, 432, 433, 434, 440, 500};
    for (uint32_t code = 404; code <= 426; ++code) {
        mirror.push_back(code);
    }
    const Codes errors[] = {
        {{0, 15, 27, 28}, &CorvalinkCallBack::OnDiscoverFailed},
        {{1, 13, 14, 16, 18, 19, 20, 21, 30, 32}, &CorvalinkCallBack::OnConnectFailed},
        {{17}, &CorvalinkCallBack::OnTlsCheckFailed},
        {{2}, &CorvalinkCallBack::OnDisconnectFailed},
        {{3, 22, 23, 24, 25, 26, 31, 37, 38, 39, 40, 41, 43, 501}, &CorvalinkCallBack::OnPlayFailed},
        {{4}, &CorvalinkCallBack::OnStopFailed},
        {{5}, &CorvalinkCallBack::OnRemoteStatusFailed},
        {{6}, &CorvalinkCallBack::OnMicMuteFailed},
        {{7}, &CorvalinkCallBack::OnSpeakerVolumeFailed},
        {{8}, &CorvalinkCallBack::OnSpeakerMuteFailed},
        {{9}, &CorvalinkCallBack::OnCameraMuteFailed},
        {{10}, &CorvalinkCallBack::OnLeaveFailed},
        {{11}, &CorvalinkCallBack::OnEndFailed},
        {{12}, &CorvalinkCallBack::OnLatestVersionFailed},
        {{29}, &CorvalinkCallBack::OnMouseShapeFailed},
        {{200, 201, 202}, &CorvalinkCallBack::OnEnhancementsFailed},
        {mirror, &CorvalinkCallBack::OnMirrorFailed},
        {{36}, &CorvalinkCallBack::OnSnapshotFailed},
        {{34, 35, 427}, &CorvalinkCallBack::OnMirrorControlFailed},
        {{430, 44}, &CorvalinkCallBack::OnMediaCaptureFailed},
    };
    for (const auto &e : errors) {
        for (uint32_t code : e.codes) {
            errors_.emplace(code, e.member);
        }
    }
}

CorvalinkCallBack::~CorvalinkCallBack() = default;

WindowsCorvalinkCallBack::~WindowsCorvalinkCallBack() = default;

WindowsCorvalinkCallBack *WindowsCorvalinkCallBack::Instance()
{
    static std::once_flag once;
    static WindowsCorvalinkCallBack *instance = nullptr;
    // Never deleted: the notification thread may still use it while the process ends.
    std::call_once(once, [] { instance = new WindowsCorvalinkCallBack(); });
    return instance;
}

void CorvalinkCallBack::Dispatch(uint32_t id, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *handler)
{
    if (handler == nullptr) {
        return;
    }
    auto it = events_.find(id);
    if (it == events_.end()) {
        return;
    }
    (this->*(it->second))(id, p1, p2, data, handler);
}

std::vector<ShareAppCastClientInfo> CorvalinkCallBack::CastClients()
{
    std::lock_guard<std::mutex> guard(castLock_);
    return castClients_;
}

void CorvalinkCallBack::OnErrorNotify(uint32_t, uint32_t p1, uint32_t, const void *data, IShareEventHandler *handler)
{
    LOGD("OnError notify...");
    LOGI("OnError errcode = %d", static_cast<int>(p1));
    auto it = errors_.find(p1);
    if (it == errors_.end()) {
        return;
    }
    (this->*(it->second))(p1, data, handler);
}

// ---- Failures -----------------------------------------------------------------------------

#define STANDARD_FAILURE(member, name, op)                                                 \
    void CorvalinkCallBack::member(uint32_t code, const void *, IShareEventHandler *h)     \
    {                                                                                      \
        Fail(name, code, h, &IShareEventHandler::op);                                      \
    }

STANDARD_FAILURE(OnDiscoverFailed, "OnDiscoverFailed", OnDiscoverFailed)
STANDARD_FAILURE(OnConnectFailed, "OnConnectFailed", OnConnectFailed)
STANDARD_FAILURE(OnDisconnectFailed, "OnDisconnectFailed", OnDisconnectFailed)
STANDARD_FAILURE(OnPlayFailed, "OnSharePlayFailed", OnSharePlayFailed)
STANDARD_FAILURE(OnStopFailed, "OnShareStopFailed", OnShareStopFailed)
STANDARD_FAILURE(OnRemoteStatusFailed, "OnGetRemoteServiceStatusFailed", OnGetRemoteServiceStatusFailed)
STANDARD_FAILURE(OnMicMuteFailed, "OnSetRemoteMicMuteFailed", OnSetRemoteMicMuteFailed)
STANDARD_FAILURE(OnSpeakerVolumeFailed, "OnSetRemoteSpeakerVolumeFailed", OnSetRemoteSpeakerVolumeFailed)
STANDARD_FAILURE(OnSpeakerMuteFailed, "OnSetRemoteSpeakerMuteFailed", OnSetRemoteSpeakerMuteFailed)
STANDARD_FAILURE(OnCameraMuteFailed, "OnSetRemoteCameraMuteFailed", OnSetRemoteCameraMuteFailed)
STANDARD_FAILURE(OnLeaveFailed, "OnSetLeaveConferenceFailed", OnSetLeaveConferenceFailed)
STANDARD_FAILURE(OnEndFailed, "OnSetEndConferenceFailed", OnSetEndConferenceFailed)
STANDARD_FAILURE(OnLatestVersionFailed, "OnGetSDKLatestVersionFailed", OnGetSDKLatestVersionFailed)
STANDARD_FAILURE(OnMouseShapeFailed, "OnSetMouseShapreFailed", OnSetMouseShapeFailed)
STANDARD_FAILURE(OnEnhancementsFailed, "OnEnhancementsFailed", OnEnhancementsFailed)
STANDARD_FAILURE(OnMirrorFailed, "OnMirrorError", OnMirrorFailed)
STANDARD_FAILURE(OnMirrorControlFailed, "OnMirrorError", OnMirrorControlFailed)

void CorvalinkCallBack::OnTlsCheckFailed(uint32_t code, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnTLSCheckFailed extralInfo is null.");
        return;
    }
    const CertfileIssuerInfo record = ReadRecord<CertfileIssuerInfo>(data);
    CertInfo cert;
    cert.subject = Text(record.subject_name, sizeof(record.subject_name));
    cert.issuer = Text(record.comon_name, sizeof(record.comon_name));
    // Dates with their day's clock at zero, as the record carries them.
    cert.startTime = DateTime{record.startYear, record.startMonth, record.startDay, 0, 0, 0, record.startTimeT};
    cert.endTime = DateTime{record.endYear, record.endMonth, record.endDay, 0, 0, 0, record.endTimeT};
    cert.reason = record.verifyReason >= CERT_REASON_UNKNOWN && record.verifyReason <= CERT_REASON_NAME_MISMATCH
                      ? static_cast<CertReason>(record.verifyReason)
                      : CertReason::Unknown;
    // The fingerprint by which a trust decision is recorded; none when the library had none.
    static const char kHex[] = "0123456789abcdef";
    uint8_t any = 0;
    for (const uint8_t b : record.leafSha256) {
        any |= b;
    }
    if (any != 0) {
        for (const uint8_t b : record.leafSha256) {
            cert.fingerprint.push_back(kHex[b >> 4]);
            cert.fingerprint.push_back(kHex[b & 0xFu]);
        }
    }
    h->OnError(Err(code), "", &cert);
}

void CorvalinkCallBack::OnSnapshotFailed(uint32_t code, const void *data, IShareEventHandler *h)
{
    LOGE("OnSnapshotFailed notify: %d", static_cast<int>(code));
    h->OnError(Err(code), "", nullptr);
    std::string which;
    if (data != nullptr) {
        which = Value(data) != 0 ? "1" : "0";
    }
    h->OnSnapshotFailed(Err(code), which);
}

void CorvalinkCallBack::OnMediaCaptureFailed(uint32_t code, const void *, IShareEventHandler *h)
{
    LOGE("MediaCaptureError notify: %d", static_cast<int>(code));
    h->OnError(Err(code), "", nullptr);
}

}  // namespace vyra
}  // namespace device
