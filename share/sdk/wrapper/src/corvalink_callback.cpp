// The event translator. Records handed to the handler are built on the stack for the call and
// zero-filled apart from the fields the event sets; texts are copied up to their zero.
#include "corvalink_callback.h"

#include <json/json.h>
#include "corvalink_device_json.h"
#include <openssl/crypto.h>

#include <cstring>
#include <memory>
#include <new>

#include "corvalink_projection_records.h"
#include "corvalink_sdk_log.h"

namespace device {
namespace vyra {

namespace {

#define CB_LOG(level, ...) CorvalinkDebugPrintf((level), "CorvalinkCallBackDef", __LINE__, __VA_ARGS__)
#define LOGE(...) CB_LOG(CORVALINK_LOG_ERROR, __VA_ARGS__)
#define LOGI(...) CB_LOG(CORVALINK_LOG_INFO, __VA_ARGS__)
#define LOGD(...) CB_LOG(CORVALINK_LOG_DEBUG, __VA_ARGS__)

// Texts in data blocks carry no length; none of them is longer than this.
constexpr size_t kTextBound = 65536;

std::string Text(const char *text, size_t bound = kTextBound)
{
    return std::string(text, strnlen(text, bound));
}

int32_t Word(const void *data, size_t index)
{
    int32_t value;
    memcpy(&value, static_cast<const uint8_t *>(data) + index * sizeof(int32_t), sizeof(value));
    return value;
}

// The library's records, read by copy: the data block need not be aligned for them.
template <typename Record>
Record ReadRecord(const void *data)
{
    Record record;
    memcpy(&record, data, sizeof(record));
    return record;
}

// The capability record's words the log line shows.
constexpr size_t kCapMirrorControlStatus = 17;

// Device texts go through the one reader of device JSON: depth-limited, strict, never throwing.
std::unique_ptr<Json::Value> ParseJson(const char *text, size_t len)
{
    auto root = std::make_unique<Json::Value>();
    corvalink::DeviceJsonStatus status = corvalink::DeviceJsonParseObject(text, len, root.get());
    if (status != corvalink::DeviceJsonStatus::kOk) {
        LOGE("device json refused: %s", corvalink::DeviceJsonStatusName(status));
        return nullptr;
    }
    return root;
}

bool IsTrue(const Json::Value &object, const char *name)
{
    bool value = false;
    return corvalink::DeviceJsonGetBool(object, name, &value) && value;
}

std::string StringMember(const Json::Value &object, const char *name)
{
    std::string value;
    (void)corvalink::DeviceJsonGetString(object, name, &value);
    return value;
}

ShareAppErr Err(uint32_t code)
{
    return static_cast<ShareAppErr>(static_cast<int32_t>(code));
}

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
        {{3, 22, 23, 24, 25, 26, 31, 37, 38, 39, 40, 41, 501}, &CorvalinkCallBack::OnPlayFailed},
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
        {{430}, &CorvalinkCallBack::OnMediaCaptureFailed},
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

// ---- Events -------------------------------------------------------------------------------

void CorvalinkCallBack::OnConnectNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *handler)
{
    LOGD("onEvtConnect....");
    if (data == nullptr) {
        LOGE("southDeviceInfo is null");
        return;
    }
    const ::DeviceInfo block = ReadRecord<::DeviceInfo>(data);
    LOGD("southDeviceInfo: issupport remote = %d, terminatype = %d", block.supportRemote, block.terminalType);
    DeviceInfo info{};
    info.deviceAddress = Text(block.address, sizeof(block.address));
    info.siteName = Text(block.siteName, sizeof(block.siteName));
    info.supportRemote = block.supportRemote;
    info.terminalType = block.terminalType;
    handler->OnConnectResult(&info);
}

static bool DiscoverRecord(const void *data, DiscoverResult &out)
{
    if (data == nullptr) {
        LOGE("southdiscoverResult is null");
        return false;
    }
    ::DiscoverResult block = ReadRecord<::DiscoverResult>(data);
    LOGD("southdiscoverResult is %d", static_cast<int>(block.addrNum));
    out.result = 0;
    // Straight into the record: a temporary text would leave a copy of the password behind.
    out.password.assign(block.key, strnlen(block.key, sizeof(block.key)));
    for (uint32_t i = 0; i < block.addrNum && i < DISCOVER_ADDR_NUM; ++i) {
        out.addresses.push_back(Text(block.addr[i], sizeof(block.addr[i])));
    }
    OPENSSL_cleanse(&block, sizeof(block));
    return true;
}

// The connection password leaves the SDK only through the handler's call; the record's copy is
// wiped as soon as the call returns.
static void WipeDiscoverResult(DiscoverResult &result)
{
    if (result.password.capacity() != 0u) {
        OPENSSL_cleanse(result.password.data(), result.password.capacity());
    }
    result.password.clear();
}

void CorvalinkCallBack::OnDiscoverNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *handler)
{
    LOGD("onSearchProjectionCode....");
    DiscoverResult result{};
    if (DiscoverRecord(data, result)) {
        handler->OnDiscoverResult(&result);
    }
    WipeDiscoverResult(result);
}

void CorvalinkCallBack::OnResolveIPNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *handler)
{
    LOGD("OnResolveIPResult....");
    DiscoverResult result{};
    if (DiscoverRecord(data, result)) {
        handler->OnResolveIPResult(&result);
    }
    WipeDiscoverResult(result);
}

void CorvalinkCallBack::OnDisconnectNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *handler)
{
    LOGD("onDisconnectResult....");
    handler->OnDisconnectResult(static_cast<int>(p1));
}

void CorvalinkCallBack::OnSharePlayNotify(uint32_t, uint32_t, uint32_t, const void *, IShareEventHandler *handler)
{
    LOGD("onSharePlayResult....");
    handler->OnSharePlayResult();
}

void CorvalinkCallBack::OnShareStopNotify(uint32_t, uint32_t, uint32_t, const void *, IShareEventHandler *handler)
{
    LOGD("onShareStopResult....");
    handler->OnShareStopResult(0);
}

void CorvalinkCallBack::OnRemoteServiceStatusNotify(uint32_t, uint32_t, uint32_t, const void *data,
                                                    IShareEventHandler *handler)
{
    LOGD("onGetRemoteServiceStatus....");
    if (data == nullptr) {
        LOGE("RemoteServiceStatus is null");
        return;
    }
    RemoteServiceStatus status{};
    status.isMute = Word(data, 0);
    status.isCameraMute = Word(data, 1);
    status.volume = Word(data, 2);
    status.isSpeakerMute = Word(data, 3);
    status.isChairman = Word(data, 4);
    status.isBase = Word(data, 5);
    LOGI("status isMute=%d,isCameraMute=%d,volume=%d,isSpeakerMute=%d,isChairman=%d,isBase=%d", status.isMute,
         status.isCameraMute, status.volume, status.isSpeakerMute, status.isChairman, status.isBase);
    handler->OnGetRemoteServiceStatusResult(&status);
}

// Events 7 to 12: one 32-bit result for one handler operation.
static void ResultEvent(const void *data, const char *entry, const char *valueLine, const char *nullLine,
                        IShareEventHandler *handler, void (IShareEventHandler::*op)(int))
{
    LOGD("%s", entry);
    if (data == nullptr) {
        LOGE("%s", nullLine);
        return;
    }
    int result = Word(data, 0);
    CB_LOG(CORVALINK_LOG_INFO, valueLine, result);
    (handler->*op)(result);
}

void CorvalinkCallBack::OnMicMuteResultNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    ResultEvent(data, "onSetRemoteMicMuteResult....", "mic mute result = %d", "SetRemoteMicMuteResult is null", h,
                &IShareEventHandler::OnSetRemoteMicMuteResult);
}

void CorvalinkCallBack::OnSpeakerVolumeResultNotify(uint32_t, uint32_t, uint32_t, const void *data,
                                                    IShareEventHandler *h)
{
    ResultEvent(data, "onSetRemoteSpeakerVolumeResult...", "speaker volume result = %d",
                "SetRemoteSpeakerVolumeResult is null", h, &IShareEventHandler::OnSetRemoteSpeakerVolumeResult);
}

void CorvalinkCallBack::OnSpeakerMuteResultNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    ResultEvent(data, "onSetRemoteSpeakerMuteResult...", "speaker mute result = %d",
                "SetRemoteSpeakerMuteResult is null", h, &IShareEventHandler::OnSetRemoteSpeakerMuteResult);
}

void CorvalinkCallBack::OnCameraMuteResultNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    ResultEvent(data, "onSetRemoteCameraMuteResult...", "camera mute result = %d",
                "SetRemoteCameraMuteResult is null", h, &IShareEventHandler::OnSetRemoteCameraMuteResult);
}

void CorvalinkCallBack::OnLeaveConferenceNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    ResultEvent(data, "onLeaveConferenceResult...", "leave conference result = %d", "SetLeaveConferenceResult is null",
                h, &IShareEventHandler::OnSetLeaveConferenceResult);
}

void CorvalinkCallBack::OnEndConferenceNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    ResultEvent(data, "onEndConferenceResult...", "end conference result = %d", "SetEndConferenceResult is null", h,
                &IShareEventHandler::OnSetEndConferenceResult);
}

// Events 13 to 17: one field of the status and the mask that names it.
static void StatusUpdate(const void *data, const char *entry, const char *valueLine, const char *nullLine, int mask,
                         int RemoteServiceStatus::*field, IShareEventHandler *handler)
{
    LOGD("%s", entry);
    if (data == nullptr) {
        LOGE("%s", nullLine);
        return;
    }
    RemoteServiceStatus status{};
    status.*field = Word(data, 0);
    CB_LOG(CORVALINK_LOG_INFO, valueLine, status.*field);
    handler->OnRemoteServiceStatusChangedNotify(&status, mask);
}

void CorvalinkCallBack::OnUpdateRemoteMicMute(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    StatusUpdate(data, "onUpdateRemoteMicMute...", "update micMute isMute1 = %d", "UpdateRemoteMicMute is null", 1,
                 &RemoteServiceStatus::isMute, h);
}

void CorvalinkCallBack::OnUpdateRemoteCameraMute(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    StatusUpdate(data, "onUpdateRemoteCameraMute...", "update cammeramute isCameraMute = %d",
                 "UpdateRemoteCameraMute is null", 2, &RemoteServiceStatus::isCameraMute, h);
}

void CorvalinkCallBack::OnUpdateRemoteSpeakerVolume(uint32_t, uint32_t, uint32_t, const void *data,
                                                    IShareEventHandler *h)
{
    StatusUpdate(data, "onUpdateRemoteSpeakerVolume...", "update speaker volume volume = %d",
                 "UpdateRemoteSpeakerVolume is null", 4, &RemoteServiceStatus::volume, h);
}

void CorvalinkCallBack::OnUpdateRemoteSpeakerMute(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    StatusUpdate(data, "onUpdateRemoteSpeakerMute", "update speaker mute isSpeakerMute = %d",
                 "UpdateRemoteSpeakerMute is null", 8, &RemoteServiceStatus::isSpeakerMute, h);
}

void CorvalinkCallBack::OnUpdateRemoteChairman(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    StatusUpdate(data, "onUpdateRemoteChariman Notify", "update remote chairman isChairMan = %d",
                 "UpdateRemoteChariman is null", 16, &RemoteServiceStatus::isChairman, h);
}

void CorvalinkCallBack::OnDevConfStateChanged(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    LOGD("OnDevConfSateNotify.....");
    if (data == nullptr) {
        LOGE("ConfState Notify is null");
        return;
    }
    LOGI("conf state is %d, aux stzate is %d", Word(data, 0), Word(data, 1));
    h->OnDevConfStateNotify(static_cast<ConfSate>(Word(data, 0)), static_cast<AuxState>(Word(data, 1)));
}

void CorvalinkCallBack::OnRemoteServiceStatusChanged(uint32_t, uint32_t, uint32_t, const void *, IShareEventHandler *)
{
    LOGI("OnRemoteServiceStatus changed Notify...");
}

void CorvalinkCallBack::OnShareStatusChanged(uint32_t, uint32_t p1, uint32_t p2, const void *, IShareEventHandler *h)
{
    LOGD("OnShareStatus changed Notify...");
    LOGI("status = %d,reason = %d", static_cast<int>(p1), static_cast<int>(p2));
    h->OnShareStatusChangedNotify(static_cast<ShareAppServerStatus>(static_cast<int32_t>(p1)), Err(p2));
}

void CorvalinkCallBack::OnSdkLatestVersionNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    LOGD("GetSDKLatestVersion Notify");
    if (data == nullptr) {
        LOGE("GetSDKLatestVersion Notify is null");
        return;
    }
    h->OnGetSDKLatestVersionResult(Text(static_cast<const char *>(data)));
}

void CorvalinkCallBack::OnUnreachable1(uint32_t, uint32_t, uint32_t, const void *, IShareEventHandler *) {}
void CorvalinkCallBack::OnUnreachable2(uint32_t, uint32_t, uint32_t, const void *, IShareEventHandler *) {}
void CorvalinkCallBack::OnUnreachable3(uint32_t, uint32_t, uint32_t, const void *, IShareEventHandler *) {}
void CorvalinkCallBack::OnUnreachable4(uint32_t, uint32_t, uint32_t, const void *, IShareEventHandler *) {}

void CorvalinkCallBack::OnMouseShapeChanged(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGI("OnMouseShapeNotify... param [%u]", p1);
    h->OnMouseShapeNotify(static_cast<int>(p1));
}

void CorvalinkCallBack::OnMouseSupportChanged(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGI("OnMouseSupportNotify... param [%u]", p1);
    h->OnMouseSupportNotify(static_cast<int>(p1));
}

void CorvalinkCallBack::OnRemoteDeviceCapability(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("RemoteDeviceCapability Notify is null");
        return;
    }
    LOGI("OnRemoteDeviceCapabilityNotify... data");
    LOGI("remote dev cap:hasCam is %d, hasMic is %d, supportBYOM is %d, maxvolum is %d, transcode is %dBYOMSwitchStatus "
         "is %d, BYOMDriverStatus is %d, mirrorControlStatus[%d]",
         Word(data, 0), Word(data, 1), Word(data, 2), Word(data, 3), Word(data, 4), Word(data, 5), Word(data, 6),
         Word(data, kCapMirrorControlStatus));
    // The library's own record, passed on unchanged.
    h->OnRemoteDeviceCapabilityNotify(static_cast<RemoteDeviceCapabilitys *>(const_cast<void *>(data)));
}

void CorvalinkCallBack::OnNearbySearchNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("Nearby search is null.");
        return;
    }
    std::vector<RemoteDeviceInfo> list;
    std::string token;
    // Each ',' ends one code; text after the last ',' is not a code.
    for (char c : Text(static_cast<const char *>(data))) {
        if (c == ',') {
            RemoteDeviceInfo info;
            info.castCode = token;
            list.push_back(info);
            token.clear();
        } else {
            token.push_back(c);
        }
    }
    h->OnNearBySearchResult(0, list);
}

void CorvalinkCallBack::OnStartReverseShareNotify(uint32_t, uint32_t p1, uint32_t, const void *data,
                                                  IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnStartReverseShareingResult data is null.");
        return;
    }
    ViewSize size{Word(data, 0), Word(data, 1)};
    LOGI("OnStartReverseShareingResult result : %d , w*h = %d*%d", static_cast<int>(p1), size.width, size.height);
    h->OnStartReverseShareingResult(static_cast<int>(p1), size);
}

void CorvalinkCallBack::OnStopReverseShareNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    h->OnStopReverseSharingResult(static_cast<int>(p1));
}

void CorvalinkCallBack::OnMirrorControlAuthNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGD("OnMirrorControlAuthNotify: %d", static_cast<int>(p1));
    h->OnMirrorControlAuthResult(static_cast<int>(p1));
}

void CorvalinkCallBack::OnMirrorStatusChangeNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGD("OnMirrorStatusChangeNotify: %d", static_cast<int>(p1));
    h->OnMirrorStatusChanged(static_cast<int>(p1));
}

void CorvalinkCallBack::OnMirrorControlStatusNotify(uint32_t, uint32_t, uint32_t, const void *data,
                                                    IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnMirrorControlStatusNotify data is null.");
        return;
    }
    const CorvalinkMirrorStatus record = ReadRecord<CorvalinkMirrorStatus>(data);
    RemoteServiceStatus status{};
    // The device sends the camera state first and the microphone state second.
    status.isMute = record.micMute;
    status.isCameraMute = record.cameraMute;
    status.volume = record.volume;
    status.brightness = record.brightness;
    status.screenNum = record.screenNum;
    status.mirrorProjectScreen = record.mirrorProjectScreen;
    status.annotationState = record.annotationState;
    status.screenShotState = record.screenShotState;
    status.homePageState = record.homePageState;
    status.rollBackState = record.rollBackState;
    LOGI("Remote Device Status isMute=[%d],isCameraMute=[%d],Brightness=[%d],volume=[%d],         ScreenNum=[%d],"
         "mirrorProjectScreen=[%d],annotationState=[%d] homePageState=[%d] rollBackState=[%d]",
         status.isMute, status.isCameraMute, status.brightness, status.volume, status.screenNum,
         status.mirrorProjectScreen, status.annotationState, status.homePageState, status.rollBackState);
    // The record holds 32 pairs whatever the count says.
    size_t pairs = status.screenNum < 0 ? 0 : static_cast<size_t>(status.screenNum);
    pairs = pairs > CORVALINK_MIRROR_SCREEN_PAIRS ? CORVALINK_MIRROR_SCREEN_PAIRS : pairs;
    for (size_t i = 0; i < pairs; ++i) {
        status.screenProperty[i].index = record.screens[i].index;
        status.screenProperty[i].screenProperty = record.screens[i].property;
        LOGI("screenPropertye = [%d], [%d]", static_cast<int>(i), status.screenProperty[i].index);
        LOGI("screenPropertye = [%d], [%d]", static_cast<int>(i), status.screenProperty[i].screenProperty);
    }
    h->OnMirrorControlStatusResult(&status);
}

void CorvalinkCallBack::OnMirrorBrightnessNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGD("brightness: %d", static_cast<int>(p1));
    h->OnMirrorControlSetRemoteBrightnessResult(static_cast<int>(p1));
}

void CorvalinkCallBack::OnMirrorAnnotationNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGD("annotate: %d", static_cast<int>(p1));
    h->OnMirrorControlSetRemoteAnnotationResult(static_cast<int>(p1));
}

void CorvalinkCallBack::OnMirrorScreenSwitchNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGD("mirrorProjectScreen: %d", static_cast<int>(p1));
    h->OnMirrorControlSetRemoteScreenSwitchResult(static_cast<int>(p1));
}

void CorvalinkCallBack::OnScreenPlugNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnScreenPlugStatusChange, screen data is null.");
        return;
    }
    const CorvalinkScreenCaptureEntry e = ReadRecord<CorvalinkScreenCaptureEntry>(data);
    ShareAppScreenInfo info{};
    info.linkState = e.linkState;
    info.x = e.x;
    info.y = e.y;
    info.width = e.width;
    info.height = e.height;
    info.screenType = static_cast<ShareAppScreenType>(e.screenType);
    info.screenTypeChoise = static_cast<ShareAppScreenTypeChoice>(e.screenTypeChoise);
    info.screenInstalled = e.screenInstalled != 0;
    LOGI("OnScreenPlugStatusChange, screen type:%d, linkstate: %d, x: %d, y: %d, width: %dheight: %d, "
         "screenTypeChoice: %d, screenInstalled: %d.",
         e.screenType, info.linkState, info.x, info.y, info.width, info.height, e.screenTypeChoise, e.screenInstalled);
    h->OnScreenPlugStatusChange(info);
}

void CorvalinkCallBack::OnSnapshotNotify(uint32_t, uint32_t p1, uint32_t p2, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnSnapshotFinish, snapshot data is null.");
        return;
    }
    // The head, then the picture's bytes right behind it (param2 says how many).
    const CorvalinkSnapshotInfo block = ReadRecord<CorvalinkSnapshotInfo>(data);
    if (block.dataLen != p2) {
        LOGE("OnSnapshotFinish, picture length %u is not the event's %u.", block.dataLen, p2);
        return;
    }
    ShareAppSnapshot snapshot{};
    snapshot.screenType = static_cast<ShareAppScreenType>(static_cast<int32_t>(p1));
    snapshot.format = static_cast<ShareAppRawFormat>(static_cast<int32_t>(block.format));
    snapshot.width = block.width;
    snapshot.height = block.height;
    snapshot.dataLen = block.dataLen;
    snapshot.data = static_cast<const uint8_t *>(data) + sizeof(CorvalinkSnapshotInfo);
    LOGI("OnSnapshotFinish, screen type: %d, format: %d, width: %d, height: %d, dataLen: %d", static_cast<int>(p1),
         static_cast<int>(block.format), static_cast<int>(block.width), static_cast<int>(block.height),
         static_cast<int>(block.dataLen));
    h->OnSnapshotFinish(&snapshot);
}

void CorvalinkCallBack::OnUltrasoundScanNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnUltrasoundScanResultNotify, data is null.");
        return;
    }
    h->OnUltrasoundScanResultNotify(Word(data, 0), Text(static_cast<const char *>(data) + sizeof(int32_t)));
}

void CorvalinkCallBack::OnCastAuthNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnCastAuthChangeNotify, data is null.");
        return;
    }
    ShareAppCastAuthInfo info{Word(data, 0), Word(data, 1), Word(data, 2), Word(data, 3)};
    h->OnCastAuthChangeNotify(info);
}

void CorvalinkCallBack::OnMirrorToolBarNotify(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnMirrorToolBarStatusChangeNotify, data is null.");
        return;
    }
    std::string text = Text(static_cast<const char *>(data));
    LOGI("OnMirrorToolBarStatusChangeNotify, data %s.", text.c_str());
    h->OnMirrorControlToolBarStatusNotify(text);
}

void CorvalinkCallBack::OnAudioDeviceNotify(uint32_t, uint32_t p1, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnAudioDeviceChangedNotify, data is null");
        return;
    }
    std::string name = Text(static_cast<const char *>(data));
    LOGI("OnAudioDeviceChangedNotify, isAvailable %u, devName %s.", p1, name.c_str());
    h->OnAudioDeviceChangedNotify(p1 != 0u, name);
}

void CorvalinkCallBack::OnHardEncoderNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGI("Hard encoder isAvailable %u,", p1);
    h->OnHardEncoderChangedNotify(p1 != 0u);
}

void CorvalinkCallBack::OnDecodeFirstFrame(uint32_t, uint32_t, uint32_t, const void *, IShareEventHandler *h)
{
    LOGI("OnDecodeFirstFrameNotify");
    h->OnDecodeFirstFrameNotify();
}

bool CorvalinkCallBack::TakeCastClientPage(const char *text, size_t len, std::vector<ShareAppCastClientInfo> &complete)
{
    std::unique_ptr<Json::Value> root = ParseJson(text, len);
    std::lock_guard<std::mutex> guard(castLock_);
    if (root == nullptr || !root->isObject()) {
        LOGE("json parse failed");
    } else {
        if (castComplete_) {
            LOGI("clear list");
            castClients_.clear();
        }
        const Json::Value &root_ = *root;
        int64_t status = 0;
        if (corvalink::DeviceJsonMember(root_, "count") == nullptr ||
            !corvalink::DeviceJsonGetInt64(root_, "status", &status)) {
            LOGE("missing count or status");
        } else {
            castComplete_ = (status == 1);
            const Json::Value *clients = corvalink::DeviceJsonMember(root_, "clients");
            if (clients == nullptr || !clients->isArray()) {
                LOGE("clients member invalid");
            } else {
                for (const Json::Value &c : *clients) {
                    ShareAppCastClientInfo info;
                    std::string name;
                    int32_t type = 0;
                    int32_t auth = 0;
                    int32_t service = 0;
                    if (!c.isObject() || !corvalink::DeviceJsonGetUInt32(c, "clientID", &info.clientID) ||
                        !corvalink::DeviceJsonGetString(c, "clientName", &name) ||
                        !corvalink::DeviceJsonGetInt32(c, "clientType", &type) ||
                        !corvalink::DeviceJsonGetInt32(c, "castAuthValue", &auth) ||
                        !corvalink::DeviceJsonGetInt32(c, "serviceStatus", &service)) {
                        LOGE("client info invalid");
                        continue;
                    }
                    // The name goes through a 256-byte buffer: what fits is kept.
                    if (name.size() > 255u) {
                        LOGE("strcpy_s failed");
                        name.resize(255u);
                    }
                    info.clientName = Text(name.c_str(), name.size());
                    info.clientType = type;
                    info.castAuthValue = auth;
                    info.serviceStatus = service;
                    castClients_.push_back(info);
                }
            }
        }
    }
    if (castComplete_) {
        LOGE("g_clientList size %d", static_cast<int>(castClients_.size()));
        complete = castClients_;
        return true;
    }
    return false;
}

void CorvalinkCallBack::OnCastClientListNotify(uint32_t, uint32_t p1, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnCastClientAuthListChangeNotify, data is null.");
        return;
    }
    std::vector<ShareAppCastClientInfo> complete;
    if (TakeCastClientPage(static_cast<const char *>(data), p1, complete)) {
        h->OnCastClientAuthListChangeNotify(complete);
    }
}

void CorvalinkCallBack::OnDiagnosisResult(uint32_t, uint32_t, uint32_t p2, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnDiagnosisResultNotify, data is null.");
        return;
    }
    ShareDiagResult result{};
    result.isFinal = false;
    std::unique_ptr<Json::Value> root = ParseJson(static_cast<const char *>(data), p2);
    if (root == nullptr || !root->isObject()) {
        LOGE("json parse failed");
    } else if (corvalink::DeviceJsonMember(*root, "count") == nullptr ||
               corvalink::DeviceJsonMember(*root, "isFinal") == nullptr) {
        LOGE("missing count or isFinal");
    } else {
        const Json::Value *list = corvalink::DeviceJsonMember(*root, "list");
        uint32_t count = 0u;
        if (!corvalink::DeviceJsonGetUInt32(*root, "count", &count)) {
            LOGE("count member invalid");
        } else if (list == nullptr || !list->isArray()) {
            LOGE("resultList member invalid");
        } else if (list->size() != count) {
            LOGE("countValue %u is not equle to listSize %u", count, static_cast<unsigned>(list->size()));
        } else {
            result.isFinal = IsTrue(*root, "isFinal");
            for (const Json::Value &item : *list) {
                ShareDiagItem entry;
                if (!item.isObject() || !corvalink::DeviceJsonGetString(item, "name", &entry.name) ||
                    !corvalink::DeviceJsonGetString(item, "result", &entry.result)) {
                    LOGE("resultItem info invalid");
                    continue;
                }
                result.list.push_back(entry);
            }
        }
    }
    h->OnDiagnosisResultNotify(result);
}

void CorvalinkCallBack::OnVerifyCodeResult(uint32_t, uint32_t, uint32_t p2, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnArdenhallLogUploadVerifyCodeResultNotify, data is null.");
        return;
    }
    std::unique_ptr<Json::Value> root = ParseJson(static_cast<const char *>(data), p2);
    if (root == nullptr || !root->isObject()) {
        LOGE("json parse failed");
        return;
    }
    ShareVerifyCodeResult result{};
    int32_t errCode = 0;
    if (!corvalink::DeviceJsonGetInt32(*root, "errCode", &errCode)) {
        LOGE("missing count or status");
        return;
    }
    result.errCode = errCode;
    const Json::Value *certMember = corvalink::DeviceJsonMember(*root, "expiredCertInfo");
    if (certMember != nullptr && certMember->isObject()) {
        const Json::Value &cert = *certMember;
        result.expiredCertInfo.user = StringMember(cert, "user");
        result.expiredCertInfo.issuer = StringMember(cert, "issuer");
        result.expiredCertInfo.notBefore = StringMember(cert, "notBefore");
        result.expiredCertInfo.notAfter = StringMember(cert, "notAfter");
        result.expiredCertInfo.isOverDue = IsTrue(cert, "isOverDue");
    }
    LOGD("OnArdenhallLogUploadVerifyCodeResultNotify, result=%d", result.errCode);
    h->OnArdenhallLogUploadVerifyCodeResult(result);
}

void CorvalinkCallBack::OnLogUploadResult(uint32_t, uint32_t, uint32_t, const void *data, IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnArdenhallLogUploadResultNotify, data is null.");
        return;
    }
    LOGD("OnArdenhallLogUploadResultNotify, result=%d", Word(data, 0));
    h->OnArdenhallLogUploadResult(Word(data, 0));
}

void CorvalinkCallBack::OnDiagnosisFileUploadNotify(uint32_t, uint32_t, uint32_t, const void *data,
                                                    IShareEventHandler *h)
{
    if (data == nullptr) {
        LOGE("OnDiagnosisFileUploadResultNotify, data is null.");
        return;
    }
    LOGD("OnDiagnosisFileUploadResultNotify, result=%d", Word(data, 0));
    h->OnDiagnosisFileUploadResult(Word(data, 0));
}

void CorvalinkCallBack::OnUploadCertfileNotify(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGD("OnUploadCertfileResult: %u", p1);
    h->OnUploadCertfileResult(static_cast<int32_t>(p1));
}

void CorvalinkCallBack::OnScreenChange(uint32_t, uint32_t p1, uint32_t, const void *, IShareEventHandler *h)
{
    LOGI("OnScreenChangeNotify %u", p1);
    h->OnScreenChangeNotify(static_cast<int32_t>(p1));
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
    h->OnError(Err(code), "", &cert);
}

void CorvalinkCallBack::OnSnapshotFailed(uint32_t code, const void *data, IShareEventHandler *h)
{
    LOGE("OnSnapshotFailed notify: %d", static_cast<int>(code));
    h->OnError(Err(code), "", nullptr);
    std::string which;
    if (data != nullptr) {
        which = Word(data, 0) != 0 ? "1" : "0";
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
