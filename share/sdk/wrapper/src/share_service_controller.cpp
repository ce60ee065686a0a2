// The controller's life: the one instance, Create (log path, service boot, library
// initialisation), Destory, the log and TLS settings and the default folders.
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "controller_common.h"
#include "corvalink_adapt.h"
#include "corvalink_callback.h"
#include "corvalink_projection_records.h"
#include "corvalink_sdk_interfaces.h"
#include "tls_trust.h"
#include "windows_share_service_controller.h"

namespace device {
namespace vyra {

using namespace controller;

namespace {

// Settings of SetLog, read by the next Create (both on the GUI's main thread).
std::string g_logPath;
// The stored level is on the application's scale: InitLogPath maps it with LogLevelFor, so the
// default 3 reaches the log library as 4.
int g_logLevel = 3;
bool g_recordSwitch = true;

// Shifts the application's levels up by one and lets 3 and 4 share the library's 4. Any other
// value, also a negative one, becomes 5: 2 gives 3, 4 gives 4, -1 gives 5.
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

// The callback Create registers with the library. It gets no controller pointer in its arguments,
// so it finds the controller through the static instance; a notification that comes while there is
// none is logged and dropped.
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

// Creates the platform controller on first use. The nothrow allocation gives null when there is no
// memory for the object, so callers have to test the result; the next call then tries again.
ShareServiceController *ShareServiceController::GetInstance()
{
    if (mControllerInstance == nullptr) {
        mControllerInstance = new (std::nothrow) WindowsShareServiceController();
    }
    return mControllerInstance;
}

ShareServiceController::ShareServiceController() = default;

// Runs after the derived destructor, so lines logged while the watch and the input are torn down
// still come before the log stops.
ShareServiceController::~ShareServiceController()
{
    CorvalinkLogStop();
}

// Checks the handler and the application info first, then sets the log path, boots the service and
// initialises the library, in that order. The instance must exist already, because
// ControllerNotify delivers through it.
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
    // The cast gives null for a handler that is not an IShareEventHandler, so the load below
    // refuses it just like a null one.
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
    // With an empty config folder, which is what the base class returns, the paths, the system
    // boot and the log start are all skipped and only the library is initialised.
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
    // A refusal is kept in result instead of being returned at once, so the record switch below is
    // still applied.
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

// Each failure here is only logged and ends the method early; Create gets no result and goes on
// without these log settings.
void ShareServiceController::InitLogPath()
{
    std::string path = g_logPath;
    // SetLog keeps a path even when it reports it as too long, so the limit is tested again here.
    // Such a path is not replaced by the default folder; only an empty one is.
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

// Only stores the values: they take effect when the next Create runs InitLogPath and reads the
// record switch.
int ShareServiceController::SetLog(LogInfo &info)
{
    LOGI("Set LogInfo....");
    g_recordSwitch = info.recordSwitch;
    g_logLevel = info.level;
    g_logPath = info.path;
    if (info.path.size() >= kLogPathLimit) {
        return CORVALINK_LENGTH_ERROR;
    }
    // The unsigned cast lets one comparison cover both ends: 0 to 4 pass, and -1 becomes
    // 4294967295 and is refused.
    if (static_cast<unsigned>(info.level) >= 5u) {
        return CORVALINK_VALUE_OUT_OF_RANGE;
    }
    return CORVALINK_SUCCESS;
}

int ShareServiceController::SetTLS(ShareTlsInfo &info)
{
    LOGI("Set TLS....");
    CorvalinkTlsSettings tls;
    // The verify mode stays zero only up to Apply, which sets it before anything goes to the
    // library.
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
    // This is the library's record from the global namespace, not the wrapper's type of the same
    // name. It is zeroed so that a field not set below goes out as 0.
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

// The base class knows no folders; the platform controller overrides these three methods.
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

}  // namespace vyra
}  // namespace device
