// The controller: argument checks, conversion into the projection library's fixed buffers, and
// the start-up of the client (log path, service boot, library initialisation).
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "corvalink_adapt.h"
#include "corvalink_callback.h"
#include "corvalink_projection_records.h"
#include "corvalink_sdk_interfaces.h"
#include "corvalink_sdk_log.h"
#include "tls_trust.h"
#include "windows_share_service_controller.h"

namespace device {
namespace vyra {

namespace {

#define LOGE(...) CORVALINK_LOG(CORVALINK_LOG_ERROR, __VA_ARGS__)
#define LOGI(...) CORVALINK_LOG(CORVALINK_LOG_INFO, __VA_ARGS__)
#define LOGD(...) CORVALINK_LOG(CORVALINK_LOG_DEBUG, __VA_ARGS__)

constexpr size_t kAppIdMax = 127;
constexpr size_t kAppExtraMax = 128;
constexpr size_t kLogPathLimit = 226;   // the log path must be shorter
constexpr size_t kLogPathBuffer = 255;
constexpr size_t kCodeBuffer = 128;
constexpr size_t kAddressBuffer = 256;
constexpr int kPortLimit = 65536;
constexpr size_t kPasswordMax = 128;
constexpr int kVolumeMax = 100;
constexpr size_t kVersionBuffer = 128;
constexpr uint32_t kChannelMsgMax = 4096;
constexpr int kScreenTypeLimit = 3;
constexpr int kRawFormatLimit = 10;
constexpr uint32_t kThumbWidthMax = 3840;
constexpr uint32_t kThumbHeightMax = 2160;

// Settings of SetLog, read by the next Create (both on the GUI's main thread).
std::string g_logPath;
int g_logLevel = 3;
bool g_recordSwitch = true;

const char *const kForbidden[] = {"..", "|", ";", "&", "$", "<", ">", "!", "\n", "`"};

bool IsAbnormal(const std::string &text)
{
    for (const char *entry : kForbidden) {
        if (text.find(entry) != std::string::npos) {
            LOGE("The character string contains abnormal characters.");
            return true;
        }
    }
    return false;
}

// Copies text with its zero into a buffer of size bytes; false when it does not fit.
bool CopyText(char *dst, size_t size, const std::string &text)
{
    if (text.size() >= size) {
        return false;
    }
    memcpy(dst, text.c_str(), text.size() + 1);
    return true;
}

uint32_t LogLevelFor(int stored)
{
    switch (stored) {
        case 0: return 1u;
        case 1: return 2u;
        case 2: return 3u;
        case 3:
        case 4: return 4u;
        default: return 5u;
    }
}

bool DiscoverArgsValid(const std::string &castCode, const std::string &address, int port)
{
    if (IsAbnormal(castCode) || IsAbnormal(address)) {
        LOGE("Verification failed, Cross-directory symbols exist");
        return false;
    }
    if (castCode.empty() || castCode.size() > kAppIdMax) {
        LOGE("castCode is NULL or the length exceeds the limit.");
        return false;
    }
    if (address.size() >= kAddressBuffer) {
        LOGE("address exceed max len");
        return false;
    }
    // Negative ports pass here; the library refuses them.
    if (port >= kPortLimit) {
        LOGE("port exceed max value");
        return false;
    }
    return true;
}

void ControllerNotify(uint32_t id, uint32_t p1, uint32_t p2, void *data)
{
    ShareServiceController *self = ShareServiceController::mControllerInstance;
    if (self == nullptr) {
        LOGE("mControllerInstance is null so return");
        return;
    }
    self->NotifyCallback(id, p1, p2, data);
}

}  // namespace

ShareServiceController *ShareServiceController::mControllerInstance = nullptr;

ShareServiceController *ShareServiceController::GetInstance()
{
    if (mControllerInstance == nullptr) {
        mControllerInstance = new (std::nothrow) WindowsShareServiceController();
    }
    return mControllerInstance;
}

ShareServiceController::ShareServiceController() = default;

ShareServiceController::~ShareServiceController()
{
    CorvalinkLogStop();
}

int ShareServiceController::Create(AppInfo &appInfo, IEventHandler *handler)
{
    LOGI("init corvalink wrapper sdk....");
    if (mControllerInstance == nullptr) {
        return CORVALINK_INVALID_ARGUMENT;
    }
    if (handler == nullptr) {
        handler_.store(nullptr);
        return CORVALINK_INVALID_ARGUMENT;
    }
    handler_.store(dynamic_cast<IShareEventHandler *>(handler));
    if (handler_.load() == nullptr) {
        return CORVALINK_INVALID_ARGUMENT;
    }
    size_t idLen = appInfo.appId.size();
    size_t extraLen = appInfo.appExtra.size();
    if (idLen == 0 || idLen > kAppIdMax || extraLen == 0 || extraLen > kAppExtraMax) {
        LOGE("app info err:%u %u", static_cast<unsigned>(idLen), static_cast<unsigned>(extraLen));
        return CORVALINK_LENGTH_ERROR;
    }
    CorvalinkAppInfo init;
    memset(&init, 0, sizeof(init));
    if (!CopyText(init.clientName, kCodeBuffer, appInfo.appId)) {
        LOGE("strcpy_s fail");
        return CORVALINK_INVALID_ARGUMENT;
    }
    InitLogPath();
    std::string configFolder = GetConfigFolderPath();
    std::string workFolder = GetWorkFolderPath();
    if (!configFolder.empty()) {
        (void)VyraOmCustUtilSetCfgPathAdapt(configFolder.c_str(), static_cast<uint32_t>(configFolder.size()));
        (void)VyraOmCustUtilSetStoragePathAdapt(workFolder.c_str(), static_cast<uint32_t>(workFolder.size()));
        if (OsSysctrlSystemBootAdapt(configFolder.c_str(), static_cast<uint32_t>(configFolder.size())) != 0u) {
            return CORVALINK_INVALID_ARGUMENT;
        }
        CorvalinkLogStart();
        LOGI("appPath = %s, storagePath = %s", configFolder.c_str(), workFolder.c_str());
    }
    int result = CORVALINK_SUCCESS;
    if (CorvalinkInitializeAdapt(&init, ControllerNotify) != 0u) {
        result = CORVALINK_LIBRARY_REFUSED;
    }
    if (!g_recordSwitch) {
        (void)VyraOmLogRecordSwitchAdapt(0u);
    }
    return result;
}

int ShareServiceController::Destory()
{
    return static_cast<int>(CorvalinkUninitializeAdapt());
}

void ShareServiceController::InitLogPath()
{
    std::string path = g_logPath;
    if (path.size() >= kLogPathLimit) {
        LOGE("log paht len out of range");
        return;
    }
    if (path.empty()) {
        path = GetLogFolderPath();
    }
    char buffer[kLogPathBuffer] = {0};
    if (!CopyText(buffer, sizeof(buffer), path)) {
        LOGI("CP logInfo path failed");
        return;
    }
    int ret = OsSetLogPathAdapt(buffer, static_cast<uint32_t>(strlen(buffer)));
    if (ret != 0) {
        LOGI("OsSetLogPath failed  ret %d", ret);
        return;
    }
    LogForceProperties props;
    memset(&props, 0, sizeof(props));
    props.level = LogLevelFor(g_logLevel);
    (void)VyraOmLogForceSetPropertiesAdapt(&props);
}

int ShareServiceController::SetLog(LogInfo &info)
{
    LOGI("Set LogInfo....");
    g_recordSwitch = info.recordSwitch;
    g_logLevel = info.level;
    g_logPath = info.path;
    if (info.path.size() >= kLogPathLimit) {
        return CORVALINK_LENGTH_ERROR;
    }
    if (static_cast<unsigned>(info.level) >= 5u) {
        return CORVALINK_VALUE_OUT_OF_RANGE;
    }
    return CORVALINK_SUCCESS;
}

int ShareServiceController::SetTLS(ShareTlsInfo &info)
{
    LOGI("Set TLS....");
    CorvalinkTlsSettings tls;
    memset(&tls, 0, sizeof(tls));
    if (!CopyText(tls.caDir, sizeof(tls.caDir), info.caCertPath)) {
        LOGI("CP caCert path failed");
        return CORVALINK_INVALID_ARGUMENT;
    }
    if (!CopyText(tls.secondPath, sizeof(tls.secondPath), info.clientCertPath)) {
        LOGI("CP client Certpath failed");
        return CORVALINK_INVALID_ARGUMENT;
    }
    // The verify mode comes from the trust rules: 1, or 0 for the one reconnect to a
    // certificate the user was shown and chose to trust.
    return TlsTrust::Instance().Apply(tls, info.tlsVersion);
}

int ShareServiceController::SetDeviceType(ShareDeviceType type)
{
    LOGI("set share device type");
    if (CorvalinkSetDeviceTypeAdapt(static_cast<uint32_t>(type)) != 0u) {
        LOGE("set device type error");
        return CORVALINK_LIBRARY_REFUSED;
    }
    return CORVALINK_SUCCESS;
}

int ShareServiceController::SetPolicy(SharePolicy &policy)
{
    LOGI("Set Policy");
    if (static_cast<unsigned>(policy.shareQuality) >= 3u) {
        LOGE("shareQuality out of range");
        return CORVALINK_VALUE_OUT_OF_RANGE;
    }
    ::SharePolicy record;
    memset(&record, 0, sizeof(record));
    record.quality = static_cast<uint32_t>(policy.shareQuality);
    record.audioSwitch = policy.isShareAudio ? 1u : 0u;
    record.isCompatibility = policy.isCompatibility ? 1u : 0u;
    uint32_t ret = CorvalinkSetPolicyAdapt(&record);
    if (ret != 0u) {
        LOGE("call corvalink_set_policy failed, result = %d", static_cast<int>(ret));
        return CORVALINK_LIBRARY_REFUSED;
    }
    return CORVALINK_SUCCESS;
}

int ShareServiceController::ResolveIP(const std::string &castCode, const std::string &address, int port)
{
    if (!DiscoverArgsValid(castCode, address, port)) {
        LOGE("discover param invalid.");
        return CORVALINK_INVALID_ARGUMENT;
    }
    char code[kCodeBuffer] = {0};
    char host[kAddressBuffer] = {0};
    if (!CopyText(code, sizeof(code), castCode)) {
        LOGI("CP southCastCode path failed");
        return CORVALINK_INVALID_ARGUMENT;
    }
    if (!CopyText(host, sizeof(host), address)) {
        LOGE("CP southCastCode path failed");
        return CORVALINK_INVALID_ARGUMENT;
    }
    return static_cast<int>(CorvalinkResolveIPAdapt(code, host, static_cast<uint32_t>(port)));
}

int ShareServiceController::Discover(const std::string &castCode, const std::string &address, int port)
{
    int result = CORVALINK_SUCCESS;
    char code[kCodeBuffer] = {0};
    char host[kAddressBuffer] = {0};
    if (!DiscoverArgsValid(castCode, address, port)) {
        LOGE("discover param invalid.");
        result = CORVALINK_INVALID_ARGUMENT;
    } else if (!CopyText(code, sizeof(code), castCode)) {
        LOGI("CP southCastCode path failed");
        result = CORVALINK_INVALID_ARGUMENT;
    } else if (!CopyText(host, sizeof(host), address)) {
        LOGE("CP southCastCode path failed");
        result = CORVALINK_INVALID_ARGUMENT;
    } else {
        uint32_t ret = CorvalinkDiscoverAdapt(code, host, static_cast<uint32_t>(port));
        if (ret != 0u) {
            LOGE("call corvalink_discover failed:%d", static_cast<int>(ret));
            result = CORVALINK_LIBRARY_REFUSED;
        }
    }
    // The application hears of a failed discovery as of one the device refused.
    IShareEventHandler *handler = handler_.load();
    if (result != CORVALINK_SUCCESS && handler != nullptr) {
        WindowsCorvalinkCallBack::Instance()->Dispatch(0u, 0u, 0u, nullptr, handler);
    }
    return result;
}

int ShareServiceController::Connect(const std::vector<std::string> &addresses, int port, const std::string &password)
{
    LOGI("Connect the device.....");
    std::string secret = password;
    struct Wipe {
        std::string &text;
        ~Wipe()
        {
            if (!text.empty()) {
                OPENSSL_cleanse(&text[0], text.size());
            }
        }
    } wipeSecret{secret};
    bool valid = true;
    for (const std::string &address : addresses) {
        if (IsAbnormal(address)) {
            LOGE("Verification failed, Cross-directory symbols exist");
            valid = false;
            break;
        }
    }
    if (valid && IsAbnormal(secret)) {
        LOGE("Verification failed, Cross-directory symbols exist");
        valid = false;
    }
    if (valid && secret.size() > kPasswordMax) {
        LOGE("password length exceeds the limit.");
        valid = false;
    }
    if (valid && port > 65535) {
        LOGE("port value exceeds the limit");
        valid = false;
    }
    if (!valid) {
        LOGE("connect param invalid.");
        return CORVALINK_INVALID_ARGUMENT;
    }
    size_t count = addresses.size();
    auto *slots = static_cast<char(*)[CORVALINK_ADDR_TEXT_LEN]>(calloc(count == 0 ? 1 : count, CORVALINK_ADDR_TEXT_LEN));
    if (slots == nullptr) {
        return CORVALINK_INVALID_ARGUMENT;
    }
    LOGD("Go to the for cycle.....");
    for (size_t i = 0; i < count; ++i) {
        LOGD("cp index = %d", static_cast<int>(i));
        if (!CopyText(slots[i], CORVALINK_ADDR_TEXT_LEN, addresses[i])) {
            LOGE("cp address list failed");
            free(slots);
            return CORVALINK_INVALID_ARGUMENT;
        }
    }
    char pass[CORVALINK_PASSWORD_LEN] = {0};
    if (!CopyText(pass, sizeof(pass), secret)) {
        LOGE("cp password failed");
        free(slots);
        return CORVALINK_INVALID_ARGUMENT;
    }
    uint32_t ret = CorvalinkConnectAdapt(static_cast<uint32_t>(port), static_cast<uint32_t>(count), slots, pass);
    if (ret != 0u) {
        LOGE("call corvalink_connect failed");
    }
    OPENSSL_cleanse(pass, sizeof(pass));
    free(slots);
    return static_cast<int>(ret);
}

int ShareServiceController::Disconnect()
{
    LOGI("disconnect ...begin");
    if (CorvalinkDisconnectAdapt() != 0u) {
        LOGE("call corvalink_disconnect failed");
        return CORVALINK_LIBRARY_REFUSED;
    }
    return CORVALINK_SUCCESS;
}

int ShareServiceController::SetDisplayScreen(ShareAppScreenType screen)
{
    LOGI("choose screen,screenId = %d", static_cast<int>(screen));
    if (static_cast<int>(screen) >= kScreenTypeLimit) {
        LOGE("param out of range");
        return CORVALINK_VALUE_OUT_OF_RANGE;
    }
    if (CorvalinkSetDisplayScreenAdapt(static_cast<uint32_t>(screen)) != 0u) {
        LOGE("call corvalink_set_display_screen failed");
        return CORVALINK_LIBRARY_REFUSED;
    }
    return CORVALINK_SUCCESS;
}

int ShareServiceController::GetHwnd(HwndInfo &)
{
    LOGI("get hwnd info");
    return CORVALINK_SUCCESS;
}

int ShareServiceController::SetSharingInfo(CorvalinkInfo &)
{
    return CORVALINK_SUCCESS;
}

int ShareServiceController::StartSharing()
{
    LOGI("start sharing");
    DetectShareHandle();
    if (CorvalinkPlayAdapt() != 0u) {
        LOGE("call corvalink_play failed");
        return CORVALINK_LIBRARY_REFUSED;
    }
    return CORVALINK_SUCCESS;
}

int ShareServiceController::StopSharing()
{
    LOGI("stop sharing");
    if (CorvalinkStopAdapt() != 0u) {
        LOGE("call corvalink_stop failed");
        return CORVALINK_LIBRARY_REFUSED;
    }
    LOGI("share stop");
    return CORVALINK_SUCCESS;
}

// One queued conference request: entry line, call, failure line and 7.
static int Queue(const char *entry, uint32_t (*call)(), const char *failure)
{
    LOGI("%s", entry);
    if (call() != 0u) {
        LOGE("%s", failure);
        return CORVALINK_LIBRARY_REFUSED;
    }
    return CORVALINK_SUCCESS;
}

int ShareServiceController::GetRemoteServiceStatus()
{
    return Queue("get remote service status", CorvalinkGetRemoteServiceStatusAdapt,
                 "call corvalink_get_remote_service_status failed");
}

int ShareServiceController::SetRemoteMicMute(bool mute)
{
    LOGI("set remote mic Mute isMute = %d", mute ? 1 : 0);
    if (CorvalinkSetRemoteMicMuteAdapt(mute ? 1u : 0u) != 0u) {
        LOGE("call SetRemoteMicMute failed");
        return CORVALINK_LIBRARY_REFUSED;
    }
    return CORVALINK_SUCCESS;
}

int ShareServiceController::SetRemoteSpeakerVolume(int volume)
{
    LOGI("set remote speaker volume, volume = %d", volume);
    if (static_cast<unsigned>(volume) > static_cast<unsigned>(kVolumeMax)) {
        LOGE("volume out of range");
        return CORVALINK_VALUE_OUT_OF_RANGE;
    }
    if (CorvalinkSetRemoteSpeakerVolumeAdapt(static_cast<uint32_t>(volume)) != 0u) {
        LOGE("call set remote speaker volume failed");
        return CORVALINK_LIBRARY_REFUSED;
    }
    return CORVALINK_SUCCESS;
}

int ShareServiceController::SetRemoteSpeakerMute(bool mute)
{
    LOGI("set remote speaker mute isSpeakerMute = %d", mute ? 1 : 0);
    if (CorvalinkSetRemoteSpeakerMuteAdapt(mute ? 1u : 0u) != 0u) {
        LOGE("call set remote speaker mute failed");
        return CORVALINK_LIBRARY_REFUSED;
    }
    return CORVALINK_SUCCESS;
}

int ShareServiceController::SetRemoteCameraMute(bool mute)
{
    LOGI("set remote camerata mute:%d", mute ? 1 : 0);
    if (CorvalinkSetRemoteCameraMuteAdapt(mute ? 1u : 0u) != 0u) {
        LOGE("call set remote camerata mute failed");
        return CORVALINK_LIBRARY_REFUSED;
    }
    return CORVALINK_SUCCESS;
}

int ShareServiceController::LeaveConference()
{
    int ret = Queue("leave conference", CorvalinkLeaveConferenceAdapt, "call leave conference failed");
    if (ret == CORVALINK_SUCCESS) {
        LOGI(" LeaveConference result = %d", ret);
    }
    return ret;
}

int ShareServiceController::EndConference()
{
    int ret = Queue("end conference", CorvalinkEndConferenceAdapt, "call end conference failed");
    if (ret == CORVALINK_SUCCESS) {
        LOGI("EndConference result = %d", ret);
    }
    return ret;
}

int ShareServiceController::GetShareStatus()
{
    LOGI("get share status");
    uint32_t status = 3u;
    (void)CorvalinkGetShareStatusAdapt(&status);
    return static_cast<int>(status);
}

std::string ShareServiceController::GetSDKVersion()
{
    LOGI("Get sdk version");
    char version[kVersionBuffer] = {0};
    uint32_t ret = CorvalinkGetSdkVersionAdapt(version, sizeof(version));
    if (ret != 0u) {
        LOGE("GetSDKVersion failed");
        version[0] = '\0';
    }
    version[sizeof(version) - 1] = '\0';
    LOGI(" GetSDKVersion result = %d,and versionNum = %s", static_cast<int>(ret), version);
    return std::string(version);
}

int ShareServiceController::GetSDKLatestVersion()
{
    return Queue("Get client latest version", CorvalinkGetSdkLastestVersionAdapt, "Get client latest version failed");
}

int ShareServiceController::SetMouseShape(ShareMouseShape shape)
{
    LOGI("set mouse shape: %d", static_cast<int>(shape));
    if (CorvalinkSetMouseShapeAdapt(static_cast<uint32_t>(shape)) != 0u) {
        LOGE("set mouse shape error");
        return CORVALINK_LIBRARY_REFUSED;
    }
    return CORVALINK_SUCCESS;
}

// The key's text, cut at its terminating zero, in a fresh zeroed key.
static bool CopyKey(const CorvalinkAppTableKey &from, CorvalinkAppTableKey &to)
{
    memset(&to, 0, sizeof(to));
    size_t len = strnlen(from.name, sizeof(from.name));
    if (len >= sizeof(to.name)) {
        LOGE("strcpy_s fail");
        return false;
    }
    memcpy(to.name, from.name, len);
    return true;
}

int ShareServiceController::ChannelRegisterApp(CorvalinkAppTableKey key, uint32_t (*callback)(uint32_t, CorvalinkAppMsg *))
{
    LOGI("channel register app");
    CorvalinkAppTableKey copy;
    if (!CopyKey(key, copy)) {
        return CORVALINK_INVALID_ARGUMENT;
    }
    uint32_t ret = VyraChannelRegisterAppAdapt(copy, callback);
    if (ret != 0u) {
        LOGE("call VyraChannelRegisterApp fail, result = %d", static_cast<int>(ret));
        return CORVALINK_LIBRARY_REFUSED;
    }
    return CORVALINK_SUCCESS;
}

int ShareServiceController::ChannelSendMsg(uint32_t id, const uint8_t *msg, uint32_t length)
{
    LOGI("channel send msg");
    if (msg == nullptr) {
        LOGE("msg null");
        return CORVALINK_ARG_MISSING;
    }
    if (length > kChannelMsgMax) {
        LOGE("length too long");
        return CORVALINK_LENGTH_ERROR;
    }
    uint32_t ret = VyraChannelSendMsgAdapt(id, msg, length);
    if (ret != 0u) {
        LOGE("call VyraChannelSendMsg failed, result = %d", static_cast<int>(ret));
        return CORVALINK_LIBRARY_REFUSED;
    }
    return CORVALINK_SUCCESS;
}

int ShareServiceController::ChannelUnRegisterApp(CorvalinkAppTableKey key)
{
    CorvalinkAppTableKey copy;
    if (!CopyKey(key, copy)) {
        return CORVALINK_INVALID_ARGUMENT;
    }
    uint32_t ret = VyraChannelUnRegisterAppAdapt(copy);
    if (ret != 0u) {
        LOGE("call VyraChannelUnRegisterApp failed, result = %d", static_cast<int>(ret));
        return CORVALINK_LIBRARY_REFUSED;
    }
    return CORVALINK_SUCCESS;
}

int ShareServiceController::VyraSetNearbySearch(std::vector<int> values)
{
    int ret = CORVALINK_LIBRARY_REFUSED;
    for (int value : values) {
        ret = static_cast<int>(CorvalinkSetNearbySearchAdapt(static_cast<uint32_t>(value)));
    }
    return ret;
}

int ShareServiceController::VyraSetNetWorkMode(int mode)
{
    return static_cast<int>(CorvalinkSetNetWorkModeAdapt(static_cast<uint32_t>(mode)));
}

int ShareServiceController::VyraEnableServices(int)
{
    return CORVALINK_SUCCESS;
}

bool ShareServiceController::IsSupportHardEncoder()
{
    LOGI("Get Is Support Image Enhancement");
    return CorvalinkGetIsSupportHardEncoderAdapt() == 1u;
}

bool ShareServiceController::IsSupportMouseShape()
{
    uint32_t ret = CorvalinkGetIsSupportMouseShapeAdapt();
    LOGI("CorvalinkGetIsSupportMouseShape: %d", static_cast<int>(ret));
    return ret == 1u;
}

int ShareServiceController::SetEncodeMode(ShareEncodeMode mode)
{
    LOGI("Set Encode Mode: %d", static_cast<int>(mode));
    if (CorvalinkSetHardEncoderAdapt(static_cast<uint32_t>(mode)) != 0u) {
        return 1;
    }
    LOGE("Set Encode Mode error");
    return 0;
}

// A mirror control: entry line, then the library's own result.
static int Raw(const char *entry, uint32_t (*call)())
{
    LOGI("%s", entry);
    return static_cast<int>(call());
}

int ShareServiceController::StartReverseShareing()
{
    return Raw("StartReverseShareing", CorvalinkStartReverseShareingAdapt);
}

int ShareServiceController::StopReverseShareing()
{
    return Raw("StopReverseShareing", CorvalinkStopReverseShareingAdapt);
}

int ShareServiceController::BindRender(uintptr_t window)
{
    LOGI("BindRender %lx", static_cast<unsigned long>(window));
    return CORVALINK_SUCCESS;
}

int ShareServiceController::UnBindRender(uintptr_t window)
{
    LOGI("UnBindRender %lx", static_cast<unsigned long>(window));
    return CORVALINK_SUCCESS;
}

int ShareServiceController::MirrorSwitchScreen(int screen)
{
    LOGI("MirrorSwitchScreen start %d", screen);
    return static_cast<int>(CorvalinkMirrorSwitchScreenAdapt(static_cast<uint32_t>(screen)));
}

int ShareServiceController::MirrorRollback()
{
    return Raw("MirrorRollback start ", CorvalinkMirrorRollbackAdapt);
}

int ShareServiceController::MirrorBackHomePage()
{
    return Raw("MirrorBackHomePage start ", CorvalinkMirrorBackHomePageAdapt);
}

int ShareServiceController::CorvalinkMirrorTouchSwitch(bool on)
{
    LOGI("CorvalinkMirrorTouchSwitch %d ", on ? 1 : 0);
    return CORVALINK_SUCCESS;
}

int ShareServiceController::OpenCorvalinkMirrorAnnotation()
{
    return Raw("OpenCorvalinkMirrorAnnotation", CorvalinkMirrorAnnotationAdapt);
}

int ShareServiceController::SetRemoteBrightness(int brightness)
{
    LOGI("SetRemoteBrightness %d ", brightness);
    return static_cast<int>(CorvalinkSetRemoteBrightnessAdapt(static_cast<uint32_t>(brightness)));
}

int ShareServiceController::QueryCorvalinkByomStatus()
{
    uint32_t status = 0u;
    uint32_t ret = CorvalinkGetByomStatusAdapt(&status);
    LOGI("QueryCorvalinkByomStatus: status = %d; ret = %d", static_cast<int>(status), static_cast<int>(ret));
    return static_cast<int>(status);
}

int ShareServiceController::GetNetworkMode()
{
    return Raw("GetNetworkMode called", CorvalinkGetNetworkModeAdapt);
}

bool ShareServiceController::GetScreenInfo(std::vector<ShareAppScreenInfo> &list)
{
    LOGI("GetScreenInfo");
    list.clear();
    CorvalinkScreenCaptureInfo info;
    memset(&info, 0, sizeof(info));
    if (CorvalinkGetScreenCaptureInfoAdapt(&info) != 0u) {
        LOGE("Get Screen info error");
        return false;
    }
    LOGI("GetScreenInfo succeed, screen count: %d", static_cast<int>(info.count));
    // The record holds three screens whatever its count says.
    uint32_t count = info.count > CORVALINK_CAPTURE_SCREENS ? CORVALINK_CAPTURE_SCREENS : info.count;
    for (uint32_t i = 0; i < count; ++i) {
        const CorvalinkScreenCaptureEntry &e = info.screens[i];
        LOGI("screen linkState: %d, x: %d, y: %d, :width: %d,height: %d, screenType: %d, screenTypeChoise: %d, "
             "screenInstalled:%d.",
             e.linkState, e.x, e.y, e.width, e.height, e.screenType, e.screenTypeChoise, e.screenInstalled);
        ShareAppScreenInfo out{};
        out.linkState = e.linkState;
        out.x = e.x;
        out.y = e.y;
        out.width = e.width;
        out.height = e.height;
        out.screenType = static_cast<ShareAppScreenType>(e.screenType);
        out.screenTypeChoise = static_cast<ShareAppScreenTypeChoice>(e.screenTypeChoise);
        out.screenInstalled = e.screenInstalled != 0;
        list.push_back(out);
    }
    return true;
}

bool ShareServiceController::GetScreenThumnail(ShareAppScreenType type, ShareAppRawFormat format, uint32_t width,
                                               uint32_t height)
{
    LOGI("GetScreenThumnail, screen type: %d, format:%d, target width: %d, height: %d", static_cast<int>(type),
         static_cast<int>(format), static_cast<int>(width), static_cast<int>(height));
    if (static_cast<int>(type) >= kScreenTypeLimit) {
        LOGE("screen type is invalid");
        return false;
    }
    if (static_cast<int>(format) >= kRawFormatLimit) {
        LOGE("snapshot format is invalid");
        return false;
    }
    if (width > kThumbWidthMax || height > kThumbHeightMax) {
        LOGE("snapshot target size is invalid");
        return false;
    }
    if (CorvalinkSnapshotScreenAdapt(static_cast<uint32_t>(type), static_cast<uint32_t>(format), width, height) != 0u) {
        LOGE("Get screen thumnail error, screen type: %d", static_cast<int>(type));
        return false;
    }
    return true;
}

int ShareServiceController::StartUltrasoundScan()
{
    return Raw("StartUltrasoundScan called", CorvalinkStartUltrasoundScanAdapt);
}

int ShareServiceController::StopUltrasoundScan()
{
    return Raw("StopUltrasoundScan called", CorvalinkStopUltrasoundScanAdapt);
}

int ShareServiceController::IsSupportUltrasoundScan()
{
    return Raw("IsSupportUltrasoundScan called", CorvalinkIsSupportUltrasoundScanAdapt);
}

int ShareServiceController::SetCastAuth(uint32_t clientId, int actionType, int value)
{
    LOGI("SetCastAuth called %u, %d, %d", clientId, actionType, value);
    return static_cast<int>(
        CorvalinkSetCastAuthAdapt(clientId, static_cast<uint32_t>(actionType), static_cast<uint32_t>(value)));
}

int ShareServiceController::GetCastClientAuthList(std::vector<ShareAppCastClientInfo> &list)
{
    LOGI("GetCastClientAuthList called");
    list = WindowsCorvalinkCallBack::Instance()->CastClients();
    if (list.empty()) {
        return static_cast<int>(CorvalinkGetCastClientAuthListAdapt());
    }
    LOGE("get client list succeed, size %u", static_cast<unsigned>(list.size()));
    return static_cast<int>(list.size());
}

int ShareServiceController::CancelHandleCheckTlsFailed()
{
    TlsTrust::Instance().Decline();
    return Raw("CancelHandleCheckTlsFailed call", CorvalinkCancelHandleCheckTlsFailedAdapt);
}

int ShareServiceController::ApplyArdenhallVerifyCode(const std::string &code, bool first, bool second)
{
    LOGI("ApplyArdenhallVerifyCode");
    // The library takes the code as a 32-bit number.
    uint32_t number = static_cast<uint32_t>(strtoul(code.c_str(), nullptr, 10));
    return static_cast<int>(CorvalinkApplyArdenhallVerifyCodeAdapt(number, first ? 1u : 0u, second ? 1u : 0u));
}

int ShareServiceController::StartArdenhallUploadLog(const std::string &a, const std::string &b, const std::string &c)
{
    LOGI("StartArdenhallUploadLog called");
    auto number = [](const std::string &text) { return static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 10)); };
    return static_cast<int>(CorvalinkStartArdenhallUploadLogAdapt(number(a), number(b), number(c)));
}

int ShareServiceController::StartDiagnosis(ShareDiagParam &param)
{
    LOGI("StartDiagnosis %u, %d, %d", param.diagType, param.isAllowLocalStorage, param.returnInBatches);
    // One block: the library's head, then the text with its zero right behind it (the block is
    // copied onto the bus, so the text travels inside it rather than behind a pointer).
    size_t textSize = param.param.size() + 1;
    size_t total = sizeof(CorvalinkDiagnosisHead) + textSize;
    auto *block = static_cast<uint8_t *>(calloc(1, total));
    if (block == nullptr) {
        LOGE("new transParam failed");
        return CORVALINK_LENGTH_ERROR;
    }
    auto *head = reinterpret_cast<CorvalinkDiagnosisHead *>(block);
    head->first = param.diagType;
    head->second = static_cast<uint32_t>(param.isAllowLocalStorage) | (static_cast<uint32_t>(param.returnInBatches) << 8) |
                   (static_cast<uint32_t>(param.diagOption) << 16);
    head->dataLen = static_cast<uint32_t>(textSize);
    memcpy(block + sizeof(CorvalinkDiagnosisHead), param.param.c_str(), textSize);
    uint32_t ret = CorvalinkStartDiagnosisAdapt(head);
    free(block);
    return static_cast<int>(ret);
}

int ShareServiceController::StopDiagnosis()
{
    return Raw("StopDiagnosis", CorvalinkStopDiagnosisAdapt);
}

int ShareServiceController::StartDiagnosisFileTransfer(const std::string &path)
{
    LOGI("StartDiagnosisFileTransfer called");
    if (path.empty()) {
        LOGE("file path is empty");
        return CORVALINK_ARG_MISSING;
    }
    uint32_t ret = CorvalinkStartDiagnosisFileTransferAdapt(path.c_str());
    if (ret != 0u) {
        LOGE("StartDiagnosisFileTransfer failed, result: %d", static_cast<int>(ret));
        return CORVALINK_LIBRARY_REFUSED;
    }
    LOGI("StartDiagnosisFileTransfer succeed");
    return CORVALINK_SUCCESS;
}

int ShareServiceController::UpdateCertificate()
{
    LOGI("UpdateCertificate called");
    uint32_t ret = CorvalinkUpdateCertificateAdapt();
    if (ret != 0u) {
        LOGE("UpdateCertificate failed, result: %d", static_cast<int>(ret));
        return CORVALINK_LIBRARY_REFUSED;
    }
    LOGI("UpdateCertificate succeed");
    return CORVALINK_SUCCESS;
}

std::string ShareServiceController::GetConfigFolderPath()
{
    return std::string();
}

std::string ShareServiceController::GetWorkFolderPath()
{
    return std::string();
}

std::string ShareServiceController::GetLogFolderPath()
{
    return std::string();
}

void ShareServiceController::OperBeforeDisconnectResCallback(uint32_t, uint32_t, uint32_t, const void *, bool &)
{
    sharing_.store(0);
}

void ShareServiceController::OperBeforePlayResCallback(uint32_t, uint32_t, uint32_t, const void *, bool &)
{
    sharing_.store(1);
}

void ShareServiceController::OperBeforeStopResCallback(uint32_t, uint32_t, uint32_t, const void *, bool &)
{
    sharing_.store(0);
}

void ShareServiceController::OperBeforeShareStatusChangedCallback(uint32_t, uint32_t p1, uint32_t, const void *, bool &)
{
    if (p1 == 2u || p1 == 3u) {
        sharing_.store(0);
    }
}

void ShareServiceController::OperBeforeSetScreenShotStateCallback(uint32_t, uint32_t, uint32_t, const void *,
                                                                  bool &consumed)
{
    consumed = true;
}

void ShareServiceController::OperBeforeMirrorCtlStatusCallback(uint32_t, uint32_t, uint32_t, const void *data,
                                                               bool &consumed)
{
    if (data == nullptr) {
        consumed = true;
        LOGE("CORVALINK_ON_MIRROR_CONTROL_STATUS_NOTIFY data is null.");
    }
}

void ShareServiceController::DetectShareHandle()
{
}

void ShareServiceController::OperationBeforeCallback(uint32_t id, uint32_t p1, uint32_t p2, const void *data,
                                                     bool &consumed)
{
    using PreCallback = void (ShareServiceController::*)(uint32_t, uint32_t, uint32_t, const void *, bool &);
    struct Entry {
        uint32_t id;
        PreCallback op;
    };
    // Member pointers to virtual operations: a subclass's overrides are the ones called.
    static const Entry kTable[] = {
        {3u, &ShareServiceController::OperBeforeDisconnectResCallback},
        {4u, &ShareServiceController::OperBeforePlayResCallback},
        {5u, &ShareServiceController::OperBeforeStopResCallback},
        {20u, &ShareServiceController::OperBeforeShareStatusChangedCallback},
        {208u, &ShareServiceController::OperBeforeSetScreenShotStateCallback},
        {204u, &ShareServiceController::OperBeforeMirrorCtlStatusCallback},
    };
    for (const Entry &e : kTable) {
        if (e.id == id) {
            (this->*e.op)(id, p1, p2, data, consumed);
            return;
        }
    }
}

void ShareServiceController::NotifyCallback(uint32_t id, uint32_t p1, uint32_t p2, const void *data)
{
    // The trust rules follow the library whether or not an application listens.
    TlsTrust::Instance().OnEvent(id, p1, data);
    IShareEventHandler *handler = handler_.load();
    if (handler == nullptr) {
        return;
    }
    LOGI("msgid = %u, param1 = %u, param2 = %u", id, p1, p2);
    bool consumed = false;
    OperationBeforeCallback(id, p1, p2, data, consumed);
    if (!consumed) {
        WindowsCorvalinkCallBack::Instance()->Dispatch(id, p1, p2, data, handler);
    }
}

}  // namespace vyra
}  // namespace device
