// Finding, connecting to and sharing with a device: the arguments checked and copied into the
// projection library's fixed buffers.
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

}  // namespace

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

}  // namespace vyra
}  // namespace device
