// Which speaker is in use and how it sounds: selection, activation, switching, mute, volume, the
// engine's output modes and the audio statistics.
#include <cstring>
#include <string>

#include "media_capability.h"
#include "speaker_manager.h"

namespace {
// Resolves device ids and speaker names to engine ports and drives the audio engine through those
// ports. selectedPort carries the choice from call to call: both SelectSpeaker overloads switch
// the old port off before the new one on, and while it is kNoPort ActivateDefaultDevice may act
// instead. Since a remembered port can be absent from portToDevice, PortKnown guards its use as a
// key there. Mute takes another path, through the configuration values, and the mode and
// statistics calls copy engine records into the caller's structures.
const char kSelectKey[] = "MEDIACTRL.SPK.SELECT.NAME";
const char kSelectCapability[] = "is_support_select_audio_device";
constexpr int32_t kNoPort = -1;
} // namespace

// The map is keyed by port, so the device id is searched among its values. With 3->7 and 5->7,
// device 7 gives port 3. On false, port keeps the caller's value.
bool SpeakerManager::PortOfDevice(uint32_t deviceId, uint32_t &port) const
{
    for (const auto &entry : portToDevice) {
        if (entry.second == deviceId) {
            port = entry.first;
            return true;
        }
    }
    return false;
}

bool SpeakerManager::PortKnown(int32_t port) const
{
    // kNoPort is excluded before the cast, which would turn -1 into the key 0xFFFFFFFF. A port
    // that is remembered but no longer in the table also counts as unknown.
    return port != kNoPort && portToDevice.count(static_cast<uint32_t>(port)) != 0;
}

int32_t SpeakerManager::SelectSpeaker(uint32_t deviceId)
{
    // The id with all bits set means "no speaker": the current port is switched off and forgotten.
    // The lookup below still runs with that id.
    if (deviceId == 0xFFFFFFFFu && PortKnown(selectedPort)) {
        (void)ActivateDevice(portToDevice[static_cast<uint32_t>(selectedPort)], false);
        SPK_LOG(INFO, "SelectSpeaker", "deactivate port[%#x]", static_cast<uint32_t>(selectedPort));
        selectedPort = kNoPort;
    }
    auto it = speakers.find(deviceId);
    if (it == speakers.end()) {
        SPK_LOG(INFO, "SelectSpeaker", "not found spk: devId[%#x]", deviceId);
        return -1;
    }
    const uint32_t port = it->second.audioPortId;
    SPK_LOG(INFO, "SelectSpeaker", "select new spk devId[%#x] port[%#x]", deviceId, port);
    // The old speaker goes off before the new one comes on, and a failure to switch it off does
    // not stop the change. Selecting the current speaker again therefore switches it off and on.
    if (PortKnown(selectedPort)) {
        (void)ActivateDevice(portToDevice[static_cast<uint32_t>(selectedPort)], false);
    }
    // Only a port present in portToDevice is remembered, because the later calls translate
    // selectedPort back to a device id through that map.
    if (portToDevice.count(port) != 0) {
        (void)ActivateDevice(deviceId, true);
        selectedPort = static_cast<int32_t>(port);
    }
    return 0;
}

void SpeakerManager::SelectSpeaker(const std::string &name)
{
    SPK_LOG(INFO, "SelectSpeaker", "select new speaker[%s]", name.c_str());
    const int32_t port = GetPortIdByName(name);
    if (PortKnown(selectedPort)) {
        (void)ActivateDevice(portToDevice[static_cast<uint32_t>(selectedPort)], false);
    }
    if (port == kNoPort) {
        return;
    }
    auto it = portToDevice.find(static_cast<uint32_t>(port));
    if (it != portToDevice.end()) {
        (void)ActivateDevice(it->second, true);
        selectedPort = port;
    }
}

int32_t SpeakerManager::GetSelectedDeviceId()
{
    // The result is -1 both when nothing was selected and when the selected port has left the
    // table. Without this check, operator[] below would insert a row with device id 0 for such a
    // port.
    if (!PortKnown(selectedPort)) {
        return -1;
    }
    return static_cast<int32_t>(portToDevice[static_cast<uint32_t>(selectedPort)]);
}

int32_t SpeakerManager::ActivateDevice(uint32_t deviceId, bool enable)
{
    // The id with all bits set stands for the default speaker. The answer is then 0 whatever the
    // engine says; a failure shows only in the log.
    if (deviceId == 0xFFFFFFFFu) {
        ActivateDefaultDevice(enable);
        return 0;
    }
    uint32_t port = 0;
    // A port of 0xFFFFFFFF has the same bits as kNoPort, so it is treated as not found and is not
    // sent to the engine.
    if (!PortOfDevice(deviceId, port) || port == 0xFFFFFFFFu) {
        SPK_LOG(INFO, "ActivateDevice", "get portId from deviceId %#x failed", deviceId);
        return -1;
    }
    const uint32_t ret = VyraAudioActivateOutDevice(port, enable ? 1 : 0);
    if (ret != 0) {
        SPK_LOG(ERROR, "ActivateDevice", "VyraAudioActivateDevice failed, portId %#x, enable %d, ret=%#x", port,
                enable ? 1 : 0, ret);
        return -1;
    }
    SPK_LOG(INFO, "ActivateDevice", "VyraAudioActivateDevice succeed, portId %#x, enable %d, ret=%#x", port,
            enable ? 1 : 0, ret);
    return 0;
}

void SpeakerManager::ActivateDefaultDevice(bool enable)
{
    // The comparison is with kNoPort and not through PortKnown, so a selected port that is missing
    // from the table still keeps the default speaker from being touched.
    if (MediaGetCapability(kSelectCapability) == 0 || selectedPort != kNoPort) {
        return;
    }
    for (const auto &entry : speakers) {
        if (!entry.second.isDefault) {
            continue;
        }
        const uint32_t port = entry.second.audioPortId;
        const uint32_t ret = VyraAudioActivateOutDevice(port, enable ? 1 : 0);
        if (ret != 0) {
            SPK_LOG(ERROR, "ActivateDefaultDevice", "VyraAudioActivateOutDevice failed, portId %#x,enable %d, ret %#x",
                    port, enable ? 1 : 0, ret);
        } else {
            SPK_LOG(INFO, "ActivateDefaultDevice", "spk not selected, activate default! port[%#x]", port);
        }
        // The first default speaker in device id order ends the search even if the engine refused
        // it, so the error below is reached only when no row is marked as default.
        return;
    }
    SPK_LOG(ERROR, "ActivateDefaultDevice", "activate default spk failed");
}

int32_t SpeakerManager::EnableDevice(uint32_t deviceId, bool enable)
{
    for (const auto &entry : portToDevice) {
        SPK_LOG(INFO, "EnableDevice", "portId %#x deviceId %#x, ", entry.first, entry.second);
        if (entry.second != deviceId) {
            continue;
        }
        // Leaving the loop here leads to the same log and -1 as a device id with no port at all.
        if (entry.first == 0xFFFFFFFFu) {
            break;
        }
        // Only the lowest port of the device is switched, as both outcomes return from the loop.
        // Unlike ActivateDevice, no id stands for the default speaker here.
        const uint32_t ret = VyraAudioSwitchOutDevice(entry.first, enable ? 1 : 0);
        if (ret != 0) {
            SPK_LOG(ERROR, "EnableDevice", "VyraAudioSwitchOutDevice failed, portId %#x, enable %s ret=%#x", entry.first,
                    enable ? "true" : "false", ret);
            return -1;
        }
        SPK_LOG(INFO, "EnableDevice", "VyraAudioSwitchOutDevice succeed, portId %#x, enable %s", entry.first,
                enable ? "true" : "false");
        return 0;
    }
    SPK_LOG(INFO, "EnableDevice", "can not find valid portId by deviceId %#x", deviceId);
    return -1;
}

// The device id is ignored, since mute is one configuration value for all speakers. A key-tone
// failure returns the configuration's own code, while a speaker failure returns -1.
int32_t SpeakerManager::SetSpeakerMute(uint32_t, bool mute, bool keyTone)
{
    const int value = mute ? 1 : 0;
    if (keyTone) {
        const int ret = MediaConfigSetValue("MEDIACTRL.KEYTONEMODE", std::to_string(value));
        if (ret != 0) {
            SPK_LOG(ERROR, "SetSpeakerMute", "KeyTone mute or unmute failed:%#x", static_cast<unsigned>(ret));
        } else {
            SPK_LOG(INFO, "SetSpeakerMute", "KeyTone unmute(0) or mute(1) succeed %d", value);
        }
        return ret;
    }
    const int ret = MediaConfigSetValue("AUDIO.QUIET", std::to_string(value));
    if (ret != 0) {
        SPK_LOG(ERROR, "SetSpeakerMute", "speaker mute or unmute failed:%#x", static_cast<unsigned>(ret));
        return -1;
    }
    // The configuration has been written by now even if the state is the same; only the
    // notification is saved when quiet already has this value.
    if (value == quiet) {
        SPK_LOG(INFO, "SetSpeakerMute", "no need to set speaker muter %d", value);
        return 0;
    }
    quiet = value;
    NotifySpeakerState();
    SPK_LOG(INFO, "SetSpeakerMute", "speaker unmute(0) or mute(1) succeed %d", value);
    return 0;
}

int32_t SpeakerManager::SetVolume(int32_t volume, uint32_t deviceId)
{
    // With the capability at 1, the speaker named in the configuration gets the volume and
    // deviceId plays no part.
    if (MediaGetCapability(kSelectCapability) == 1) {
        const int32_t port = GetPortIdByName(MediaConfigGetValue(kSelectKey));
        if (port == kNoPort) {
            SPK_LOG(ERROR, "SetVolume", "invalid portId!");
            return -1;
        }
        SPK_LOG(INFO, "SetVolume", "set speaker volume portId[%#x] volume[%d]", static_cast<uint32_t>(port), volume);
        const uint32_t ret = VyraAudioSetOutDeviceGain(static_cast<uint32_t>(port), static_cast<uint32_t>(volume));
        if (ret != 0) {
            SPK_LOG(ERROR, "SetVolume", "VyraAudioSetOutDeviceGain failed ret[%d]", static_cast<int>(ret));
            return -1;
        }
        UpdataInfoByPort(static_cast<uint32_t>(port));
        return 0;
    }
    auto it = speakers.find(deviceId);
    // An id without a row is taken as an engine port itself. If device 1 has port 0x12, then id 1
    // gives 0x12, and id 0x12 with no row of its own also gives 0x12.
    const uint32_t port = it != speakers.end() ? it->second.audioPortId : deviceId;
    const uint32_t ret = VyraAudioSetOutDeviceGain(port, static_cast<uint32_t>(volume));
    if (ret != 0) {
        SPK_LOG(ERROR, "SetVolume", "VyraAudioSetOutDeviceGain failed ret[%d]", static_cast<int>(ret));
        return -1;
    }
    return 0;
}

int32_t SpeakerManager::GetAudioVolumeRange(uint32_t port, SpeakerModeInfo &mode)
{
    VyraAudioOutDevCaps record;
    std::memset(&record, 0, sizeof record);
    uint32_t ret = VyraAudioGetOutputDevCapItem(port, reinterpret_cast<uint8_t *>(&record));
    if (ret != 0) {
        SPK_LOG(ERROR, "GetAudioVolumeRange", "VyraAudioGetOutputDevCapItem failed, portId %d, ret=%d",
                static_cast<int>(port), static_cast<int>(ret));
        return -1;
    }
    uint32_t minGain = 0;
    uint32_t maxGain = 0;
    ret = VyraAudioGetOutDeviceGainRange(port, &minGain, &maxGain);
    if (ret != 0) {
        SPK_LOG(ERROR, "GetAudioVolumeRange", "VyraAudioGetOutDeviceGainRange failed ret=%d", static_cast<int>(ret));
        return -1;
    }
    // The caller's mode is written only after both engine calls succeeded, so on failure its
    // volume and gain limits stay as they were.
    mode.volume = record.volume;
    mode.minGain = minGain;
    mode.maxGain = maxGain;
    return 0;
}

int32_t SpeakerManager::GetSpeakerModeInfoList(std::vector<SpeakerModeInfo> &modes)
{
    uint32_t count = 0;
    uint32_t ret = VyraAudioGetOutputModeListNum(&count);
    if (ret != 0) {
        SPK_LOG(INFO, "GetSpeakerModeInfoList", "get mode list num failed:%d", static_cast<int>(ret));
        return -1;
    }
    std::vector<VyraAudioOutputMode> records(count);
    // The count from the first call sizes the buffer and limits this call. With no modes the
    // engine is still asked, with a null buffer and length 0.
    ret = VyraAudioGetOutputModeList(count == 0 ? nullptr : reinterpret_cast<uint8_t *>(records.data()), count);
    if (ret != 0) {
        SPK_LOG(INFO, "GetSpeakerModeInfoList", "get mode list failed:%d", static_cast<int>(ret));
        return -1;
    }
    for (const VyraAudioOutputMode &record : records) {
        // The record must be read first, because the volume query uses the portId it puts into
        // mode. A mode whose volume query fails is still listed. Entries are added behind what the
        // caller's vector already holds.
        SpeakerModeInfo mode;
        (void)speaker_events::ReadOutputMode(&record, sizeof record, true, mode);
        (void)GetAudioVolumeRange(mode.portId, mode);
        modes.push_back(mode);
    }
    return 0;
}

int32_t SpeakerManager::SetSpeakeOutputMode(int32_t type, int32_t id)
{
    const uint32_t ret = VyraAudioSetOutputMode(static_cast<uint32_t>(type), static_cast<uint32_t>(id));
    if (ret != 0) {
        SPK_LOG(INFO, "SetSpeakeOutputMode", "set out put mode failed:%d", static_cast<int>(ret));
    }
    // The engine's code is passed on as it is, so a failure need not be -1 as in the neighbouring
    // methods.
    return static_cast<int32_t>(ret);
}

int32_t SpeakerManager::GetChrStatistics(AudioDevParam &param)
{
    uint8_t record[VYRA_AUDIO_STATISTICS_LEN] = {};
    const uint32_t ret = VyraAudioGetStatistics(record);
    if (ret != 0) {
        SPK_LOG(ERROR, "GetChrStatistics", "VyraAudioGetStatisticsfailed, ret %d", static_cast<int>(ret));
        return -1;
    }
    uint32_t words[8];
    std::memcpy(words, record, sizeof words);
    // The first three words are integers converted by value: 5 becomes 5.0.
    param.srcCapVEL = static_cast<float>(words[0]);
    param.srcCapNEL = static_cast<float>(words[1]);
    param.srcMicVolumeScale = static_cast<float>(words[2]);
    // Words 3 and 4 already hold float bits, so they are copied unconverted. 0x3F800000 becomes
    // 1.0 this way, where a cast would give 1065353216.0.
    std::memcpy(&param.dstDownVEL, &words[3], sizeof(float));
    std::memcpy(&param.dstDownNEL, &words[4], sizeof(float));
    param.adfResetCnt = words[5];
    param.audioCaptureAbnormal = words[6];
    param.audioRenderAbnormal = words[7];
    MediaLogger::TracePrint(MediaLogger::INFO, "UpdateChrStatistics", kSpeakerFile, __LINE__,
                            "audio dev param: srcCapVEL %f, srcCapNEL %f, srcMicVolumeScale %f,        dstDownVEL %f, "
                            "dstDownNEL %f, adfResetCnt %u, audioCaptureAbnormal %u, audioRenderAbnormal %u",
                            static_cast<double>(param.srcCapVEL), static_cast<double>(param.srcCapNEL),
                            static_cast<double>(param.srcMicVolumeScale), static_cast<double>(param.dstDownVEL),
                            static_cast<double>(param.dstDownNEL), param.adfResetCnt, param.audioCaptureAbnormal,
                            param.audioRenderAbnormal);
    return 0;
}
