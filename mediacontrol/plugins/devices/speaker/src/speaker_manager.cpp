#include "speaker_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "audio_device_media.h"
#include "media_invoke_note.h"
#include "media_json.h"
#include "media_platform.h"

namespace {
// The device id generator and the output types reported as peripherals live as long as the
// library: a rebuild starts the generator again.
uint32_t g_nextSpeakerDeviceId = kDeviceSpeaker;
const std::set<uint32_t> kPeripheralTypes = {0, 1, 2};

std::string Text(const char *field, size_t size)
{
    return std::string(field, strnlen(field, size));
}
} // namespace

uint32_t SpeakerNextDeviceIdForTest()
{
    return g_nextSpeakerDeviceId;
}

SpeakerManager::SpeakerManager() : Media(static_cast<int>(kDeviceSpeaker), "MediaSpeaker")
{
    MediaConfigAddValueListener("MEDIACTRL.KEYTONEMODE", *this);
    MediaConfigAddValueListener("AUDIO.QUIET", *this);
    MediaConfigAddValueListener("AUDIO.LINEIN_LOCALOUT", *this);
    MediaConfigAddValueListener("MEDIACTRL.SPK.SELECT.NAME", *this);
}

SpeakerManager::~SpeakerManager()
{
    // The callbacks use this object's tables: leave every key before they go.
    MediaConfigRemoveListener(*this);
}

// ---- the table ----

uint32_t SpeakerManager::NextSpeakerDeviceId()
{
    if ((g_nextSpeakerDeviceId & 0xFFFFu) == 0xFFFFu) {
        g_nextSpeakerDeviceId = kDeviceSpeaker;
    }
    while (speakers.count(g_nextSpeakerDeviceId) != 0) {
        ++g_nextSpeakerDeviceId;
    }
    return g_nextSpeakerDeviceId;
}

bool SpeakerManager::FetchOutputRecords(const char *function, std::vector<VyraAudioOutDevCaps> &records)
{
    uint32_t count = 0;
    if (VyraAudioGetOutputDevNums(&count) != 0) {
        SPK_LOG(ERROR, function, "VyraAudioGetOutputDevNums error");
        return false;
    }
    // The service answers at most 25 records: a larger count would add zero-filled records as
    // speakers.
    if (count > kMaxSpeakers) {
        SPK_LOG(WARN, function, "output count %u above %u, clamped", count, kMaxSpeakers);
        count = kMaxSpeakers;
    }
    records.assign(count, VyraAudioOutDevCaps());
    uint8_t *buffer = count == 0 ? nullptr : reinterpret_cast<uint8_t *>(records.data());
    if (VyraAudioGetOutputDevCaps(count, buffer) != 0) {
        SPK_LOG(ERROR, function, "VyraAudioGetOutputDevCaps error");
        records.clear();
        return false;
    }
    return true;
}

void SpeakerManager::InitSpeakerInfo()
{
    speakers.clear();
    portToDevice.clear();
    std::vector<VyraAudioOutDevCaps> records;
    if (!FetchOutputRecords("InitSpeakerInfo", records)) {
        return;
    }
    for (const VyraAudioOutDevCaps &record : records) {
        AddSpeakerInfo(record);
    }
}

void SpeakerManager::CopyInfo(const VyraAudioOutDevCaps &record, SpeakerInfo &info)
{
    info.audioPortId = record.portId;
    info.isPhysic = record.phyJack == 1u;
    info.connectState = record.connectState;
    info.plugDetect = record.plugDetect;
    info.isMute = record.mute != 0;
    info.name = Text(record.name, sizeof record.name);
    info.isDefault = record.isDefault != 0;
    info.volume = record.volume;
    info.devType = record.devType;
    info.subDevices.clear();
    for (uint32_t i = 0; i < record.subDevNum; ++i) {
        if (i >= kMaxSubDevices) {
            SPK_LOG(ERROR, "CopyInfo", "out of ranger, index: %d", static_cast<int>(kMaxSubDevices));
            break;
        }
        info.subDevices.push_back({record.subDevIds[i], Text(record.subDevNames[i], sizeof record.subDevNames[i])});
    }
}

void SpeakerManager::AddSpeakerInfo(const VyraAudioOutDevCaps &record)
{
    const uint32_t id = NextSpeakerDeviceId();
    SpeakerInfo info;
    CopyInfo(record, info);
    speakers[id] = info;
    // Every speaker has a list of links; a rebuild keeps the lists it finds (an id may then
    // name another device with the links recorded under it before).
    (void)sourceLinks[id];
    portToDevice[info.audioPortId] = id;
    SPK_LOG(INFO, "AddSpeakerInfo",
            "speak register devId[%#x] audId[%#x] devType[%u], device[%s] connectState[%u] plugDetect[%u] phyJack[%u]",
            id, info.audioPortId, info.devType, info.name.c_str(), info.connectState, info.plugDetect, record.phyJack);
    if (record.phyJack != 0 && record.plugDetect != 0 && kPeripheralTypes.count(info.devType) != 0 &&
        info.connectState != 0) {
        (void)MediaAudioSetPeripheralBatchItem("Speaker", info.connectState, id, info.name, false);
    }
}

void SpeakerManager::UpdataInfoByPort(uint32_t port)
{
    InvokeNote note(kSpeakerFile, "UpdataInfoByPort", __LINE__, 2000);
    auto it = portToDevice.find(port);
    if (it == portToDevice.end()) {
        SPK_LOG(ERROR, "UpdataInfoByPort", "error audio port id %#x", port);
        return;
    }
    std::vector<VyraAudioOutDevCaps> records;
    if (!FetchOutputRecords("UpdataInfoByPort", records)) {
        return;
    }
    for (const VyraAudioOutDevCaps &record : records) {
        if (record.portId != port) {
            continue;
        }
        SpeakerInfo &info = speakers[it->second];
        CopyInfo(record, info);
        SPK_LOG(INFO, "UpdataInfoByPort", "speaker update device[%s] connectState[%u] audioPortId[%#x]",
                info.name.c_str(), info.connectState, info.audioPortId);
        return;
    }
}

void SpeakerManager::DeleteSpeaker(uint32_t port)
{
    auto it = portToDevice.find(port);
    uint32_t device = 0;
    if (it == portToDevice.end()) {
        SPK_LOG(ERROR, "DeleteSpeaker", "speaker [%#x] is not registered", port);
    } else {
        device = it->second;
    }
    const size_t eraseSpk = it == portToDevice.end() ? 0 : speakers.erase(device);
    const size_t eraseId = portToDevice.erase(port);
    const size_t eraseLink = it == portToDevice.end() ? 0 : sourceLinks.erase(device);
    if (eraseSpk == 0 || eraseId == 0 || eraseLink == 0) {
        SPK_LOG(ERROR, "DeleteSpeaker", "delete [%#x] error eraseSpkInfo[%d] eraseIdMap[%d] eraseLinkMap[%d]", port,
                static_cast<int>(eraseSpk), static_cast<int>(eraseId), static_cast<int>(eraseLink));
    }
    SPK_LOG(INFO, "DeleteSpeaker", "delete spk[%#x]", port);
}

int32_t SpeakerManager::GetSpeakerInfo(uint32_t deviceId, SpeakerInfo &info)
{
    auto it = speakers.find(deviceId);
    if (it == speakers.end()) {
        SPK_LOG(ERROR, "GetSpeakerInfo", "no such id[0x%x]", deviceId);
        return -1;
    }
    info = it->second;
    return 0;
}

const std::map<uint32_t, SpeakerInfo> &SpeakerManager::GetSpeakerInfoMap()
{
    return speakers;
}

void SpeakerManager::GetSpeakerIds(std::vector<uint32_t> &ids)
{
    for (const auto &entry : speakers) {
        ids.push_back(entry.first);
    }
    std::sort(ids.begin(), ids.end());
}

int32_t SpeakerManager::GetPortIdByName(const std::string &name)
{
    for (const auto &entry : speakers) {
        if (entry.second.name == name) {
            return static_cast<int32_t>(entry.second.audioPortId);
        }
    }
    return -1;
}

int32_t SpeakerManager::SetAudioAuxEnable(int32_t, int32_t, int32_t)
{
    SPK_LOG(INFO, "SetAudioAuxEnable", "Audio set AudioAux Enable success");
    return 0;
}

// ---- descriptions ----

std::string SpeakerManager::SerializeInfo(uint32_t deviceId)
{
    auto it = speakers.find(deviceId);
    if (it == speakers.end()) {
        SPK_LOG(ERROR, "SerializeInfo", "no such id[0x%x]", deviceId);
        return std::string();
    }
    const SpeakerInfo &info = it->second;
    MediaJson json;
    json["deviceId"] = MediaJson(static_cast<unsigned int>(deviceId));
    json["groupId"] = MediaJson(static_cast<unsigned int>(info.audioPortId));
    json["deviceName"] = MediaJson(info.name);
    json["plugStatus"] = MediaJson(static_cast<unsigned int>(info.connectState));
    json["enablePlug"] = MediaJson(static_cast<unsigned int>(info.plugDetect));
    json["diagStatus"] = MediaJson(static_cast<int>(GetDiagnoseStatus()));
    json["isDefault"] = MediaJson(info.isDefault);
    json["isMute"] = MediaJson(info.isMute);
    json["volume"] = MediaJson(static_cast<int>(info.volume));
    json["isPhysicDevice"] = MediaJson(info.isPhysic);
    json["subDeviceNum"] = MediaJson(static_cast<unsigned int>(info.subDevices.size()));
    json["audioDevType"] = MediaJson(static_cast<int>(info.devType));
    json["isSelected"] = MediaJson(static_cast<int>(info.audioPortId) == selectedPort ? 1 : 0);
    audio_device::SerializeSubDevices(*this, deviceId, info.subDevices, json);
    return json.ToStyledString();
}

std::string SpeakerManager::PrintDeviceInfo()
{
    std::string result;
    for (const auto &entry : speakers) {
        const SpeakerInfo &info = entry.second;
        char line[1024];
        const int n = std::snprintf(line, sizeof line,
                                    "name: %-20s\ndeviceId:   0x%-8x phyId: %-10u diagStatus: %-10d\n"
                                    "enablePlug: %-10u  linkState: %-10u\n",
                                    info.name.c_str(), entry.first, info.audioPortId, GetDiagnoseStatus(),
                                    info.plugDetect, info.connectState);
        if (n < 0 || static_cast<size_t>(n) >= sizeof line) {
            return "Get device Info failed!";
        }
        result += line;
        audio_device::PrintSubDevices(info.subDevices, result);
    }
    return result;
}

// ---- observers ----

void SpeakerManager::ForEachSpeakerObserver(const std::function<void(SpeakerNotify &)> &send)
{
    audio_device::ForEachObserver<SpeakerNotify>(*this, SpeakerNotify::kSpeakerKind, send);
}

void SpeakerManager::NotifySpeakerState()
{
    bool any = false;
    {
        std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
        any = !GetObservers().empty();
    }
    if (!any) {
        SPK_LOG(ERROR, "NotifySpeakerState", "Not found speaker observers.");
        return;
    }
    const int32_t state = quiet;
    ForEachSpeakerObserver([state](SpeakerNotify &n) { n.OnMuteStateChange(kDeviceSpeaker, state); });
}

// ---- engine events ----

bool SpeakerManager::DeviceOfPort(const char *function, uint32_t port, uint32_t &device)
{
    auto it = portToDevice.find(port);
    if (it == portToDevice.end()) {
        SPK_LOG(ERROR, function, "portId[%#x] not exist", port);
        return false;
    }
    device = it->second;
    return true;
}

void SpeakerManager::RecvAudPortState(uint32_t eventId, const AudPortState &state)
{
    if (eventId != 2) {
        SPK_LOG(ERROR, "RecvAudPortState", "speaker receive error eventId[%d]", static_cast<int>(eventId));
        return;
    }
    auto it = portToDevice.find(state.port);
    if (it == portToDevice.end()) {
        SPK_LOG(ERROR, "RecvAudPortState", "no such speaker id[%#x]", state.port);
        return;
    }
    const uint32_t device = it->second;
    auto info = speakers.find(device);
    if (info != speakers.end()) {
        SpeakerInfo &speaker = info->second;
        const bool changed = speaker.connectState != state.state;
        if (changed) {
            MediaLogger::SysLogPrint(MediaLogger::INFO, "SPEAKER", kSpeakerFile, __LINE__, "AudioOut[%s] %s.",
                                     speaker.name.c_str(), state.state != 0 ? "plug in" : "plug out");
        }
        speaker.connectState = state.state;
        SPK_LOG(INFO, "UpdateStatus", "speaker update info, device[%s] connectState[%u] portId[%#x]",
                speaker.name.c_str(), speaker.connectState, state.port);
        if (speaker.devType == kSubmixType && changed) {
            UpdateSubmixLinkState(state.state);
        }
    }
    // NotifyUacLinkState
    uint32_t notifyDevice = 0;
    if (!DeviceOfPort("NotifyUacLinkState", state.port, notifyDevice)) {
        return;
    }
    auto record = speakers.find(notifyDevice);
    if (record == speakers.end()) {
        SPK_LOG(ERROR, "NotifyUacLinkState", "deviceId[%#x] not exist", notifyDevice);
        return;
    }
    const std::string name = record->second.name;
    const uint32_t type = record->second.devType;
    ForEachSpeakerObserver([&](SpeakerNotify &n) { n.OnPortStateChange(notifyDevice, state.state, state.inUse, name); });
    if (kPeripheralTypes.count(type) != 0) {
        (void)MediaAudioSetPeripheralBatchItem("Speaker", state.state, notifyDevice, name, false);
    }
}

void SpeakerManager::OnAudioEvent(uint32_t type, const void *data)
{
    uint32_t word = 0;
    switch (type) {
    case 0: {
        uint32_t values[3];
        if (speaker_events::ReadVolumes(data, speaker_events::kVolumesLen, values)) {
            const std::vector<uint32_t> volumes(values, values + 3);
            ForEachSpeakerObserver([&](SpeakerNotify &n) { n.OnOutputVolume(volumes); });
        }
        break;
    }
    case 1:
        if (speaker_events::ReadWord(data, speaker_events::kPortLen, word)) {
            ProcessOutGainChange(word);
        }
        break;
    case 2:
        if (speaker_events::ReadWord(data, speaker_events::kPortLen, word)) {
            ProcessDefaultDevChangeEvent(word);
        }
        break;
    case 3: {
        speaker_events::ListChange change;
        if (speaker_events::ReadListChange(data, speaker_events::kListChangeLen, change)) {
            ProcessDevListChangeEvent(change);
        }
        break;
    }
    case 4:
        ProcessOutputModeChange(data);
        break;
    case 5:
        OnCompoundEnd(data);
        break;
    case 6:
        OnTtsEnd(data);
        break;
    default:
        break;
    }
}

void SpeakerManager::ProcessOutGainChange(uint32_t port)
{
    VyraAudioOutDevCaps record;
    std::memset(&record, 0, sizeof record);
    const uint32_t ret = VyraAudioGetOutputDevCapItem(port, reinterpret_cast<uint8_t *>(&record));
    if (ret != 0) {
        SPK_LOG(ERROR, "ProcessOutGainChange", "get dev item failed:%d", static_cast<int>(ret));
        return;
    }
    MediaJson json;
    json["deviceId"] = MediaJson(static_cast<unsigned int>(port));
    json["volume"] = MediaJson(static_cast<int>(record.volume));
    json["type"] = MediaJson(1);
    json["isMute"] = MediaJson(record.mute != 0);
    uint32_t device = 0;
    if (DeviceOfPort("UpdateOutGain", port, device)) {
        auto it = speakers.find(device);
        if (it == speakers.end()) {
            SPK_LOG(ERROR, "UpdateOutGain", "deviceId[%#x] not exist", device);
        } else {
            it->second.volume = record.volume;
            it->second.isMute = record.mute != 0;
        }
    }
    const std::string text = json.ToStyledString();
    SPK_LOG(ERROR, "ProcessOutGainChange", "out gain change:%s", text.c_str());
    ForEachSpeakerObserver([&](SpeakerNotify &n) { n.OnOutGainChange(text); });
}

void SpeakerManager::ProcessDefaultDevChangeEvent(uint32_t port)
{
    uint32_t device = 0;
    if (!DeviceOfPort("ProcessDefaultDevChangeEvent", port, device)) {
        return;
    }
    auto it = speakers.find(device);
    if (it == speakers.end()) {
        SPK_LOG(ERROR, "UpdateDefaultDevice", "deviceId[%#x] not exist", device);
    } else {
        for (auto &entry : speakers) {
            entry.second.isDefault = false;
        }
        it->second.isDefault = true;
    }
    ForEachSpeakerObserver([device](SpeakerNotify &n) { n.OnDefaultDeviceChange(1, device); });
}

void SpeakerManager::ProcessDevListChangeEvent(const speaker_events::ListChange &change)
{
    std::string name;
    uint32_t type = 0;
    uint32_t device = 0;
    int32_t state = 0;
    if (change.added == 0) {
        if (!DeviceOfPort("ProcessDevListChangeEvent", change.port, device)) {
            return;
        }
        auto it = speakers.find(device);
        if (it != speakers.end()) {
            name = it->second.name;
            type = it->second.devType;
        }
        DeleteSpeaker(change.port);
        state = 0;
    } else {
        VyraAudioOutDevCaps record;
        std::memset(&record, 0, sizeof record);
        (void)VyraAudioGetOutputDevCapItem(change.port, reinterpret_cast<uint8_t *>(&record));
        AddSpeakerInfo(record);
        device = portToDevice[record.portId];
        name = speakers[device].name;
        type = speakers[device].devType;
        state = 1;
    }
    SPK_LOG(INFO, "NotifyPortState", "NotifyPortState [%s] deviceId[%#x] state[%d]", name.c_str(), device,
            static_cast<int>(state));
    ForEachSpeakerObserver([&](SpeakerNotify &n) {
        n.OnPortStateChange(device, static_cast<uint32_t>(state), static_cast<uint32_t>(state), name);
    });
    if (kPeripheralTypes.count(type) != 0) {
        (void)MediaAudioSetPeripheralBatchItem("Speaker", change.added, device, name, false);
    }
}

void SpeakerManager::ProcessOutputModeChange(const void *data)
{
    SpeakerModeInfo mode;
    if (!speaker_events::ReadOutputMode(data, VYRA_AUDIO_OUTPUT_MODE_LEN, false, mode)) {
        return;
    }
    (void)GetAudioVolumeRange(mode.portId, mode);
    SPK_LOG(INFO, "ProcessOutputModeChange", "Notify output change");
    ForEachSpeakerObserver([&](SpeakerNotify &n) { n.OnSpeakerModeChange(mode); });
}

// ---- lifecycle ----

void SpeakerManager::OnRegisterMedia(const Parameters &)
{
    if (!MediaPlatformHasDevm() && MediaPlatformIsMultiProcess()) {
        LoadAudio();
        InitSpeakerInfo();
    }
    SPK_LOG(INFO, "OnRegisterMedia", "speaker on register media succeed!");
}

void SpeakerManager::onBootEvent()
{
    if (!MediaPlatformHasDevm()) {
        g_nextSpeakerDeviceId = kDeviceSpeaker;
        InitSpeakerInfo();
    }
}

void SpeakerManager::OnAudioServerStart()
{
    g_nextSpeakerDeviceId = kDeviceSpeaker;
    LoadAudio();
    InitSpeakerInfo();
    if (MediaPlatformIsMultiProcess()) {
        return;
    }
    bool any = false;
    {
        std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
        any = !GetObservers().empty();
    }
    if (!any) {
        SPK_LOG(ERROR, "OnAudioServerStart", "Not found speaker observers.");
        return;
    }
    ForEachSpeakerObserver([](SpeakerNotify &n) { n.OnAudioServerReady(); });
}

void SpeakerManager::OnDeregisterMedia() {}

void *SpeakerManager::Interfaces()
{
    return static_cast<SpeakerManagerInterface *>(this);
}

MediaControl *SpeakerManager::CreateControl(unsigned)
{
    return audio_device::NewControl<Speaker>(*this, kSpeakerFile, "speaker new failed!");
}

void SpeakerManager::DestoryControl(MediaControl &control)
{
    audio_device::DeleteControl(*this, control);
}

void SpeakerManager::OnValueChange(std::string key, std::string)
{
    if (key == "AUDIO.QUIET") {
        quiet = MediaConfigGetIntValue("AUDIO.QUIET");
        NotifySpeakerState();
    } else if (key == "AUDIO.LINEIN_LOCALOUT") {
        lineInLocalOut = MediaConfigGetIntValue("AUDIO.LINEIN_LOCALOUT");
        RefreshSubmixLinks();
    } else if (key == "MEDIACTRL.SPK.SELECT.NAME") {
        SelectSpeaker(MediaConfigGetValue("MEDIACTRL.SPK.SELECT.NAME"));
    }
}
