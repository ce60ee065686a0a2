// Requests to the connected device: conference controls, versions, the mouse shape, the
// application channel, nearby search and the encoder.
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

}  // namespace vyra
}  // namespace device
