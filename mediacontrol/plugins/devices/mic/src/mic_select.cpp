// Which microphone is in use and how: selection, activation around calls, switching, the global
// and per-device mute, the gain, the local loop, wake-up recording and the audio data callback.
#include <atomic>
#include <string>

#include "media_capability.h"
#include "media_invoke_note.h"
#include "media_platform.h"
#include "mic_manager.h"
#include "vyra_audio_device_names.h"

namespace {
const char kSelectKey[] = "MEDIACTRL.MIC.SELECT.NAME";
const char kSelectCapability[] = "is_support_select_audio_device";
const char kMuteAllCapability[] = "is_support_mute_all_devices";

// Written on the server task, read by the audio client's thread when it calls the entry.
std::atomic<MicAudioCallback> g_audioCallback{nullptr};

int32_t AsInt(uint32_t port)
{
    return static_cast<int32_t>(port);
}
} // namespace

int32_t MicAudioCallbackEntry(uint32_t value)
{
    const MicAudioCallback callback = g_audioCallback.load();
    if (callback == nullptr) {
        return -1;
    }
    callback(nullptr, &value, sizeof value);
    return 0;
}

int MicrophoneManager::SelectMic(uint32_t deviceId)
{
    if (deviceId == kNoMicPort) {
        auto it = portToDevice.find(selectedPort);
        if (it != portToDevice.end()) {
            (void)ActivateDevice(it->second, 0);
            MIC_LOG(INFO, "SelectMic", "deactivate port[%#x]", selectedPort);
            selectedPort = kNoMicPort;
        }
    }
    auto mic = mics.find(deviceId);
    if (mic == mics.end()) {
        MIC_LOG(INFO, "SelectMic", "not found mic: devId[%#x]", deviceId);
        return -1;
    }
    const uint32_t port = mic->second.portId;
    MIC_LOG(INFO, "SelectMic", "select new mic devId[%#x] port[%#x]", deviceId, port);
    if (inCall != 0) {
        auto old = portToDevice.find(selectedPort);
        if (selectedPort != kNoMicPort && old != portToDevice.end()) {
            (void)ActivateDevice(old->second, 0);
        }
        if (portToDevice.count(port) != 0) {
            (void)ActivateDevice(deviceId, 1);
        }
    }
    selectedPort = port;
    return 0;
}

void MicrophoneManager::SelectMic(const std::string &name)
{
    MIC_LOG(INFO, "SelectMic", "select new mic[%s]", name.c_str());
    const uint32_t port = static_cast<uint32_t>(GetPortIdByName(name));
    if (inCall != 0) {
        auto old = portToDevice.find(selectedPort);
        if (selectedPort != kNoMicPort && old != portToDevice.end()) {
            (void)ActivateDevice(old->second, 0);
        }
        auto next = portToDevice.find(port);
        if (port != kNoMicPort && next != portToDevice.end()) {
            (void)ActivateDevice(next->second, 1);
        }
    }
    selectedPort = port;
}

int32_t MicrophoneManager::GetSelectedDeviceId()
{
    auto it = portToDevice.find(selectedPort);
    if (selectedPort == kNoMicPort || it == portToDevice.end()) {
        return -1;
    }
    return static_cast<int32_t>(it->second);
}

int MicrophoneManager::ActivateDevice(uint32_t deviceId, uint8_t enable)
{
    if (deviceId == kNoMicPort) {
        ActivateDefaultDevice(enable);
        return 0;
    }
    uint32_t port = kNoMicPort;
    for (const auto &entry : portToDevice) {
        if (entry.second == deviceId) {
            port = entry.first;
            break;
        }
    }
    if (port == kNoMicPort) {
        MIC_LOG(ERROR, "ActivateDevice", "get portId from deviceId %#x failed", deviceId);
        return -1;
    }
    const uint32_t ret = VyraAudioActivateInDevice(port, enable);
    if (ret != 0) {
        MIC_LOG(ERROR, "ActivateDevice", "VyraAudioActivateDevice failed, portId %#x, enable %d, ret=%#x", port, enable,
                ret);
        return -1;
    }
    MIC_LOG(INFO, "ActivateDevice", "VyraAudioActivateDevice succeed, portId %#x, enable %d, ret=%#x", port, enable,
            ret);
    return 0;
}

int MicrophoneManager::ActivateDevice(const std::string &name, uint8_t enable)
{
    const int32_t port = GetPortIdByName(name);
    if (port == -1) {
        MIC_LOG(ERROR, "ActivateDevice", "get portId from name [%s] failed", name.c_str());
        return -1;
    }
    const uint32_t ret = VyraAudioActivateInDevice(static_cast<uint32_t>(port), enable);
    if (ret != 0) {
        MIC_LOG(ERROR, "ActivateDevice", "VyraAudioActivateDevice failed, portId[%#x], enable[%d], ret[%#x]",
                static_cast<uint32_t>(port), enable, ret);
        return -1;
    }
    MIC_LOG(INFO, "ActivateDevice", "VyraAudioActivateDevice succeed, portId[%#x], enable[%d], ret[%#x]",
            static_cast<uint32_t>(port), enable, ret);
    return 0;
}

void MicrophoneManager::ActivateDefaultDevice(uint8_t enable)
{
    if (MediaGetCapability(kSelectCapability) == 0 || selectedPort != kNoMicPort) {
        return;
    }
    for (const auto &entry : mics) {
        if (!entry.second.isDefault) {
            continue;
        }
        const uint32_t port = entry.second.portId;
        const uint32_t ret = VyraAudioActivateInDevice(port, enable);
        if (ret != 0) {
            MIC_LOG(ERROR, "ActivateDefaultDevice", "VyraAudioActivateDevice failed, portId %#x, enable %d, ret=%#x",
                    port, enable, ret);
        } else {
            MIC_LOG(INFO, "ActivateDefaultDevice", "mic not selected, activate default! port[%#x]", port);
        }
        return;
    }
    MIC_LOG(ERROR, "ActivateDefaultDevice", "activate default mic failed");
}

void MicrophoneManager::OnCallStatusChange(uint32_t call)
{
    if (!MediaPlatformIsMultiProcess()) {
        const bool starts = call != 0 && inCall == 0;
        const bool ends = call == 0 && inCall != 0;
        if (starts || ends) {
            const uint8_t enable = starts ? 1 : 0;
            if (selectedPort == kNoMicPort) {
                ActivateDefaultDevice(enable);
            } else {
                const uint32_t ret = VyraAudioActivateInDevice(selectedPort, enable);
                MIC_LOG(ERROR, "OnCallStatusChange", "VyraAudioActivateDevice %d %s, portId %#x, ret=%#x", enable,
                        ret == 0 ? "succeed" : "failed", selectedPort, ret);
            }
        }
    }
    inCall = call;
}

int MicrophoneManager::EnableDevice(uint32_t deviceId, uint8_t enable)
{
    for (const auto &entry : portToDevice) {
        MIC_LOG(INFO, "EnableDevice", "portId %#x deviceId %#x, ", entry.first, entry.second);
        if (entry.second != deviceId) {
            continue;
        }
        if (entry.first == kNoMicPort) {
            break;
        }
        const uint32_t ret = VyraAudioSwitchInDevice(entry.first, enable);
        if (ret != 0) {
            MIC_LOG(ERROR, "EnableDevice", "VyraAudioSwitchInDevice failed, portId %#x, enable %s ret=%#x", entry.first,
                    enable != 0 ? "true" : "false", ret);
            return -1;
        }
        MIC_LOG(INFO, "EnableDevice", "VyraAudioSwitchInDevice succeed, portId %#x, enable %s", entry.first,
                enable != 0 ? "true" : "false");
        return 0;
    }
    MIC_LOG(INFO, "EnableDevice", "can not find valid portId by deviceId %#x", deviceId);
    return -1;
}

// ---- mute ----

bool MicrophoneManager::IsMicMute()
{
    return globalMute == 1;
}

bool MicrophoneManager::MuteEligible(const MicInfo &info) const
{
    if (info.name == VYRA_AUDIO_DEV_SPEAKERPHONE) {
        return false;
    }
    const int all = MediaGetCapability(kMuteAllCapability);
    if (all == 1) {
        return true;
    }
    return all == 0 && info.micInput == 1;
}

void MicrophoneManager::MicMute(uint8_t mute)
{
    InvokeNote note(kMicFile, "MicMute", __LINE__, 2000);
    for (const auto &entry : mics) {
        if (!MuteEligible(entry.second)) {
            continue;
        }
        const uint32_t port = entry.second.portId;
        if (VyraAudioMuteInDevice(port, mute) != 0) {
            MIC_LOG(ERROR, "MicMute", "mute/umute:[%d] port:%d failed, device:%s", mute, AsInt(port),
                    entry.second.name.c_str());
        } else {
            MIC_LOG(INFO, "MicMute", "mute/umute:[%d] port:%d succeed, device:%s", mute, AsInt(port),
                    entry.second.name.c_str());
        }
    }
}

void MicrophoneManager::MicMute(uint32_t deviceId, uint8_t mute)
{
    InvokeNote note(kMicFile, "MicMute", __LINE__, 2000);
    auto it = mics.find(deviceId);
    if (it == mics.end()) {
        MIC_LOG(ERROR, "MicMute", "mic:devId[%#x] not find!", deviceId);
        return;
    }
    const uint32_t port = it->second.portId;
    const char *what = mute != 0 ? "mute" : "unmute";
    if (VyraAudioMuteInDevice(port, mute) != 0) {
        MIC_LOG(ERROR, "MicMute", "%s mic: dev[%#x] port[%#x] failed!", what, deviceId, port);
    } else {
        MIC_LOG(INFO, "MicMute", "%s mic: dev[%#x] port[%#x] succeed!", what, deviceId, port);
    }
}

void MicrophoneManager::MicMute(const std::string &name, uint8_t mute)
{
    InvokeNote note(kMicFile, "MicMute", __LINE__, 2000);
    const int32_t port = GetPortIdByName(name);
    if (VyraAudioMuteInDevice(static_cast<uint32_t>(port), mute) != 0) {
        MIC_LOG(ERROR, "MicMute", "mute/umute:[%d] port:%d failed, device:%s", mute, port, name.c_str());
    } else {
        MIC_LOG(INFO, "MicMute", "mute/umute:[%d] port:%d succeed, device:%s", mute, port, name.c_str());
    }
}

void MicrophoneManager::NotifyMicState(uint32_t mute)
{
    if (!AnyObserver()) {
        MIC_LOG(ERROR, "NotifyMicState", "Not found mic observers.");
        return;
    }
    ForEachMicObserver([mute](MicNotify &n) { n.OnMuteStateChange(kDeviceMic, mute); });
}

int MicrophoneManager::SetMicMute(uint32_t typeOrDeviceId, uint8_t mute)
{
    if (typeOrDeviceId != kDeviceMic) {
        MicMute(typeOrDeviceId, mute);
    }
    if (mute == globalMute) {
        MIC_LOG(INFO, "SetMicMute", "no need to set mic mute[%d]", mute);
        return 0;
    }
    const int ret = MediaConfigSetValue("AUDIO.MUTE", std::to_string(mute));
    if (ret != 0) {
        MIC_LOG(ERROR, "SetMicMute", "Set Mic Mute failed:%#x", static_cast<unsigned>(ret));
        return -1;
    }
    globalMute = mute;
    MicMute(mute);
    NotifyMicState(mute);
    MIC_LOG(INFO, "SetMicMute", "mic unmute(0) or mute(1) succeed %d", mute);
    return 0;
}

void MicrophoneManager::ReadMuteAtRegistration()
{
    globalMute = static_cast<uint32_t>(MediaConfigGetIntValue("AUDIO.MUTE"));
    if (globalMute == 1) {
        MicMute(1);
    }
}

void MicrophoneManager::OnLineInTypeChange()
{
    const int type = MediaConfigGetIntValue("AUDIO.LINEIN_TYPE");
    MIC_LOG(INFO, "OnValueChange", "MIC_AUDIOIN_LINEINTYPE type = %d", type);
    UpdateMicInfo(static_cast<uint32_t>(GetPortIdByName(VYRA_AUDIO_DEV_LINE_IN)));
    if (MediaGetCapability(kMuteAllCapability) == 0) {
        MicMute(std::string(VYRA_AUDIO_DEV_LINE_IN), (type != 0 && globalMute == 1) ? 1 : 0);
    }
}

void MicrophoneManager::OnValueChange(std::string key, std::string)
{
    if (key == "AUDIO.MUTE") {
        const int mute = MediaConfigGetIntValue("AUDIO.MUTE");
        MIC_LOG(INFO, "OnValueChange", "MIC_MUTE state = %d", mute);
        globalMute = static_cast<uint32_t>(mute);
        MicMute(mute != 0 ? 1 : 0);
        NotifyMicState(static_cast<uint32_t>(mute));
    } else if (key == "AUDIO.LINEIN_TYPE") {
        OnLineInTypeChange();
    } else if (key == "AUDIO.OUTPUT_MODE") {
        audioOutputMode = static_cast<uint32_t>(MediaConfigGetIntValue("AUDIO.OUTPUT_MODE"));
    } else if (key == kSelectKey) {
        SelectMic(MediaConfigGetValue(kSelectKey));
    }
}

// ---- gain, loop, wake-up, callback ----

int MicrophoneManager::SetVolume(uint32_t gain)
{
    if (MediaGetCapability(kSelectCapability) != 1) {
        return 0;
    }
    const int32_t port = GetPortIdByName(MediaConfigGetValue(kSelectKey));
    if (port == -1) {
        MIC_LOG(ERROR, "SetVolume", "invalid portId!");
        return -1;
    }
    MIC_LOG(INFO, "SetVolume", "set mic volume portId[%u] volume[%d]", static_cast<uint32_t>(port),
            static_cast<int>(gain));
    const uint32_t ret = VyraAudioSetInDeviceGain(static_cast<uint32_t>(port), gain);
    if (ret != 0) {
        MIC_LOG(ERROR, "SetVolume", "VyraAudioSetInDeviceGain failed ret[%d]", static_cast<int>(ret));
        return -1;
    }
    UpdateMicInfo(static_cast<uint32_t>(port));
    return 0;
}

int MicrophoneManager::LocalLoop(uint32_t loopType)
{
    InvokeNote note(kMicFile, "LocalLoop", __LINE__, 2000);
    MIC_LOG(INFO, "LocalLoop", "LocalLoop looptype %u", loopType);
    const uint32_t port = static_cast<uint32_t>(GetPortIdByName(VYRA_AUDIO_DEV_AUTOMIC));
    const uint32_t ret = loopType != 0 ? VyraAudioStreamConnect(port, 0) : VyraAudioStreamDisconnect(port, 0);
    if (ret != 0) {
        MIC_LOG(INFO, "LocalLoop", "LocalLoop, set loop failed! %#x", ret);
    }
    return static_cast<int>(ret);
}

int MicrophoneManager::SetEnableWakeRecord(uint32_t, uint32_t status)
{
    int ret = -1;
    if (status == 0) {
        ret = static_cast<int>(VyraAudioWakeStopRecord());
    } else if (status == 1) {
        ret = static_cast<int>(VyraAudioWakeStartRecord());
    } else {
        MIC_LOG(ERROR, "SetEnableWakeRecord", "SetEnableWakeRecord wrong status[%u]", status);
    }
    MIC_LOG(ERROR, "SetEnableWakeRecord", "SetEnableWakeRecord status[%u] ret[%d]", status, ret);
    return ret;
}

int MicrophoneManager::SetAudioCallback(uint32_t deviceId, uint32_t a, uint32_t b, uint32_t c,
                                        MicAudioCallback callback)
{
    g_audioCallback.store(callback);
    if (callback == nullptr) {
        MIC_LOG(ERROR, "SetAudioCallback", "callback is nullptr, device[%#x]", deviceId);
        return -1;
    }
    auto it = mics.find(deviceId);
    if (it == mics.end()) {
        MIC_LOG(ERROR, "SetAudioCallback", "device[%#x] not find", deviceId);
        return -1;
    }
    AudioIoCallbackInfo record = {};
    record.words[0] = a;
    record.words[1] = b;
    record.words[2] = c;
    // The client's record names the entry with a plain function type; the client calls it as
    // the entry it is.
    record.capture = reinterpret_cast<void (*)(void)>(&MicAudioCallbackEntry);
    (void)VyraAudioSetAioCallback(it->second.portId, &record);
    return 0;
}
