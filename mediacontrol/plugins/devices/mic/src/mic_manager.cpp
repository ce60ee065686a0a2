#include "mic_manager.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "audio_device_media.h"
#include "media_invoke_note.h"
#include "media_json.h"
#include "media_platform.h"
#include "mic_events.h"
#include "speaker_events.h"
#include "speaker_manager_interface.h"
#include "vyra_audio_device_names.h"

namespace {
// The device id counter lives as long as the library; a full load starts it again.
uint32_t g_nextMicDeviceId = kDeviceMic;
const std::set<uint32_t> kPeripheralTypes = {0, 2, 4};
constexpr uint32_t kTypeC = 3;
constexpr uint32_t kInputHdmi = 1;
constexpr uint32_t kInputSoftMic = 13;
constexpr uint32_t kMaxSubDevices = 32;

std::string Text(const char *field, size_t size)
{
    return std::string(field, strnlen(field, size));
}
} // namespace

MicrophoneManager::MicrophoneManager() : Media(static_cast<int>(kDeviceMic), "Microphone")
{
    // Its own observer of the capture media is a device observer.
    kind = 0;
    MediaConfigAddValueListener("AUDIO.MUTE", *this);
    MediaConfigAddValueListener("AUDIO.LINEIN_TYPE", *this);
    MediaConfigAddValueListener("AUDIO.OUTPUT_MODE", *this);
    MediaConfigAddValueListener("MEDIACTRL.MIC.SELECT.NAME", *this);
}

MicrophoneManager::~MicrophoneManager()
{
    MediaConfigRemoveListener(*this);
}

// ---- the table ----

uint32_t MicrophoneManager::NextMicDeviceId()
{
    if ((g_nextMicDeviceId & 0xFFFFu) == 0xFFFFu) {
        g_nextMicDeviceId = kDeviceMic;
    }
    while (g_nextMicDeviceId == kDeviceMic || mics.count(g_nextMicDeviceId) != 0) {
        ++g_nextMicDeviceId;
    }
    return g_nextMicDeviceId;
}

bool MicrophoneManager::FetchInputRecords(const char *function, std::vector<VyraAudioInDevCap> &records)
{
    uint32_t count = 0;
    if (VyraAudioGetInputDevNums(&count) != 0) {
        MIC_LOG(ERROR, function, "VyraAudioGetInputDevNums error");
        return false;
    }
    records.assign(count, VyraAudioInDevCap());
    uint8_t *buffer = count == 0 ? nullptr : reinterpret_cast<uint8_t *>(records.data());
    if (VyraAudioGetInputDevCaps(count, buffer) != 0) {
        MIC_LOG(ERROR, function, "VyraAudioGetInputDevCaps error");
        records.clear();
        return false;
    }
    return true;
}

void MicrophoneManager::InitMicInfo()
{
    InvokeNote note(kMicFile, "InitMicInfo", __LINE__, 2000);
    mics.clear();
    portToDevice.clear();
    std::vector<VyraAudioInDevCap> records;
    if (!FetchInputRecords("InitMicInfo", records)) {
        return;
    }
    for (const VyraAudioInDevCap &record : records) {
        AddMicInfo(record);
    }
}

void MicrophoneManager::CopyInfo(const VyraAudioInDevCap &record, MicInfo &info)
{
    InvokeNote note(kMicFile, "CopyInfo", __LINE__, 2000);
    info.type = record.devType;
    info.portId = record.portId;
    info.plugDetect = record.plugDetect;
    info.gainCtrl = record.gainCtrl;
    info.enableCtrl = record.enableCtrl;
    info.volDisplay = record.volDisplay;
    info.micInput = record.micInput;
    info.physical = record.phyJack == 1u;
    info.isDefault = record.isDefault != 0;
    info.muted = record.mute != 0;
    info.gainLevel = record.gainLevel;
    info.name = Text(record.name, sizeof record.name);
    VyraAudioDevStatus status = {record.portId, 0, 0};
    if (VyraAudioGetInputDevStatus(&status) == 0) {
        info.linkState = status.status;
    }
}

void MicrophoneManager::AddMicInfo(const VyraAudioInDevCap &record)
{
    MicInfo info;
    CopyInfo(record, info);
    const uint32_t id = NextMicDeviceId();
    // The landed record has no room for sub-devices: they are counted, at most 32, and
    // described from the engine's record when the microphone is serialised.
    if (record.subDevNum > kMaxSubDevices) {
        MIC_LOG(ERROR, "AddMicInfo", "out of ranger, index: %d", static_cast<int>(kMaxSubDevices));
    }
    mics[id] = info;
    subDevices[id].clear();
    for (uint32_t i = 0; i < record.subDevNum && i < kMaxSubDevices; ++i) {
        subDevices[id].push_back({record.subDevIds[i], Text(record.subDevNames[i], sizeof record.subDevNames[i])});
    }
    if (info.plugDetect == 1u) {
        portToDevice[info.portId] = id;
    }
    MIC_LOG(INFO, "AddMicInfo",
            "mic register device[%s] devId[%#x] connectState[%u] audioDevType[%u] audId[%#x] isDefault[%u] "
            "plugDetect[%u]inCap.phyJack[%d]",
            info.name.c_str(), id, info.linkState, info.type, info.portId, record.isDefault, info.plugDetect,
            static_cast<int>(record.phyJack));
    if (record.phyJack != 0 && record.plugDetect != 0 && kPeripheralTypes.count(info.type) != 0 &&
        record.peripheralKind != 0) {
        (void)MediaAudioSetPeripheralBatchItem("Mic", record.peripheralKind, id, info.name, false);
    }
}

void MicrophoneManager::AddMic(uint32_t port)
{
    VyraAudioInDevCap record;
    std::memset(&record, 0, sizeof record);
    const uint32_t ret = VyraAudioGetInputDevCapItem(port, reinterpret_cast<uint8_t *>(&record));
    if (ret != 0 || record.portId != port) {
        MIC_LOG(ERROR, "AddMic", "VyraAudioGetInputDevCapItem error, ret=%d portId=%d inCap.portId=%d",
                static_cast<int>(ret), static_cast<int>(port), static_cast<int>(record.portId));
        return;
    }
    AddMicInfo(record);
}

void MicrophoneManager::DeleteMic(uint32_t port)
{
    auto it = portToDevice.find(port);
    size_t eraseMic = 0;
    if (it == portToDevice.end()) {
        MIC_LOG(ERROR, "DeleteMic", "mic [%#x] is not registered", port);
    } else {
        eraseMic = mics.erase(it->second);
        subDevices.erase(it->second);
    }
    const size_t eraseId = portToDevice.erase(port);
    if (eraseMic == 0 || eraseId == 0) {
        MIC_LOG(ERROR, "DeleteMic", "delete [%#x] error eraseMicInfo[%d] eraseIdMap[%d]", port,
                static_cast<int>(eraseMic), static_cast<int>(eraseId));
    }
    MIC_LOG(INFO, "DeleteMic", "delete mic[%#x]", port);
}

void MicrophoneManager::UpdateMicInfo(uint32_t port)
{
    InvokeNote note(kMicFile, "UpdateMicInfo", __LINE__, 2000);
    auto it = portToDevice.find(port);
    if (it == portToDevice.end()) {
        MIC_LOG(ERROR, "UpdateMicInfo", "error audio port id %#x", port);
        return;
    }
    std::vector<VyraAudioInDevCap> records;
    if (!FetchInputRecords("UpdateMicInfo", records)) {
        return;
    }
    for (const VyraAudioInDevCap &record : records) {
        if (record.portId == port) {
            MicInfo &info = mics[it->second];
            CopyInfo(record, info);
            MIC_LOG(INFO, "UpdateMicInfo", "mic update device[%s] connectState[%u] micInput[%d] audioPortId[%#x]",
                    info.name.c_str(), info.linkState, static_cast<int>(info.micInput), info.portId);
            return;
        }
    }
}

// ---- queries ----

int MicrophoneManager::GetMicrophoneInfo(uint32_t deviceId, MicInfo &info)
{
    auto it = mics.find(deviceId);
    if (it == mics.end()) {
        MIC_LOG(ERROR, "GetMicrophoneInfo", "no such device id[0x%x]", deviceId);
        return -1;
    }
    info = it->second;
    return 0;
}

void MicrophoneManager::GetDeviceIds(std::vector<uint32_t> &ids)
{
    for (const auto &entry : mics) {
        ids.push_back(entry.first);
    }
}

std::vector<MicInfo> MicrophoneManager::GetMicInfoByType(uint32_t deviceType)
{
    std::vector<MicInfo> out;
    for (const auto &entry : mics) {
        if (entry.second.type == deviceType) {
            out.push_back(entry.second);
        }
    }
    return out;
}

int32_t MicrophoneManager::GetPortIdByName(const std::string &name)
{
    for (const auto &entry : mics) {
        if (entry.second.name == name) {
            return static_cast<int32_t>(entry.second.portId);
        }
    }
    return -1;
}

int32_t MicrophoneManager::GetVirtualMicPortId(uint32_t deviceId)
{
    auto it = mics.find(deviceId);
    if (it == mics.end()) {
        return -1;
    }
    const std::string &name = it->second.name;
    if (name == VYRA_AUDIO_DEV_VIRTUAL_MIC || name == VYRA_AUDIO_DEV_VIRTUAL_MIC_PRODUCT) {
        return static_cast<int32_t>(it->second.portId);
    }
    return -1;
}

std::string MicrophoneManager::SerializeInfo(uint32_t deviceId)
{
    auto it = mics.find(deviceId);
    if (it == mics.end()) {
        MIC_LOG(ERROR, "SerializeInfo", "no such device id[0x%x]", deviceId);
        return std::string();
    }
    const MicInfo &info = it->second;
    MediaJson json;
    json["deviceId"] = MediaJson(static_cast<unsigned int>(deviceId));
    json["audioDevType"] = MediaJson(static_cast<unsigned int>(info.type));
    json["groupId"] = MediaJson(static_cast<unsigned int>(info.portId));
    json["deviceName"] = MediaJson(info.name);
    json["isMicInput"] = MediaJson(static_cast<unsigned int>(info.micInput));
    json["plugStatus"] = MediaJson(static_cast<unsigned int>(info.linkState));
    json["enablePlug"] = MediaJson(static_cast<unsigned int>(info.plugDetect));
    json["enableCtrl"] = MediaJson(static_cast<unsigned int>(info.enableCtrl));
    json["gainCtrl"] = MediaJson(static_cast<unsigned int>(info.gainCtrl));
    json["volDisplay"] = MediaJson(static_cast<unsigned int>(info.volDisplay));
    json["isPhysicDevice"] = MediaJson(info.physical);
    json["isDefault"] = MediaJson(info.isDefault);
    json["isMute"] = MediaJson(info.muted);
    json["volume"] = MediaJson(static_cast<int>(info.gainLevel));
    json["isSelected"] = MediaJson(info.portId == selectedPort ? 1 : 0);
    const std::vector<MicSubDevice> &subs = subDevices[deviceId];
    json["subDeviceNum"] = MediaJson(static_cast<unsigned int>(subs.size()));
    audio_device::SerializeSubDevices(*this, deviceId, subs, json);
    return json.ToStyledString();
}

std::string MicrophoneManager::PrintDeviceInfo()
{
    std::string result;
    for (const auto &entry : mics) {
        const MicInfo &info = entry.second;
        char line[1024];
        const int n = std::snprintf(line, sizeof line,
                                    "name: %-20s\ndeviceId:   0x%-8x phyId: %-10u\nenablePlug: %-10u  linkState: %-10u\n"
                                    "enableCtrl: %-10u  gainCtrl:  %-10u volDisplay: %-10u\n",
                                    info.name.c_str(), entry.first, info.portId, info.plugDetect, info.linkState,
                                    info.enableCtrl, info.gainCtrl, info.volDisplay);
        if (n < 0 || static_cast<size_t>(n) >= sizeof line) {
            return "Get device Info failed!";
        }
        result += line;
        audio_device::PrintSubDevices(subDevices[entry.first], result);
    }
    return result;
}

// ---- observers ----

void MicrophoneManager::ForEachMicObserver(const std::function<void(MicNotify &)> &send)
{
    audio_device::ForEachObserver<MicNotify>(*this, MicNotify::kMicKind, send);
}

bool MicrophoneManager::AnyObserver()
{
    std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
    return !GetObservers().empty();
}

// ---- engine events ----

void MicrophoneManager::NotifyEvent(uint32_t kind, const void *data)
{
    if (data == nullptr) {
        MIC_LOG(ERROR, "NotifyEvent", "eventData is null");
        return;
    }
    uint32_t port = 0;
    switch (kind) {
    case 0:
        NotifyInputLevels(data);
        break;
    case 1:
        if (speaker_events::ReadWord(data, speaker_events::kPortLen, port)) {
            ProcessInGainChange(port);
        }
        break;
    case 2:
        if (speaker_events::ReadWord(data, speaker_events::kPortLen, port)) {
            ProcessDefaultDevChangeEvent(port);
        }
        break;
    case 3:
        ProcessDevListChangeEvent(data);
        break;
    default:
        break;
    }
}

void MicrophoneManager::NotifyInputLevels(const void *data)
{
    std::vector<uint32_t> levels;
    bool skipped = false;
    if (!mic_events::ReadInputLevels(data, mic_events::kInputLevelsLen, levels, skipped)) {
        return;
    }
    if (skipped) {
        MIC_LOG(WARN, "NotifyEvent", "input level index beyond %u skipped", mic_events::kMaxIndex);
    }
    ForEachMicObserver([&](MicNotify &n) { n.OnInputVolume(levels); });
}

void MicrophoneManager::ProcessInGainChange(uint32_t port)
{
    VyraAudioInDevCap record;
    std::memset(&record, 0, sizeof record);
    const uint32_t ret = VyraAudioGetInputDevCapItem(port, reinterpret_cast<uint8_t *>(&record));
    if (ret != 0) {
        MIC_LOG(ERROR, "ProcessInGainChange", "get dev item failed:%d", static_cast<int>(ret));
        return;
    }
    auto it = portToDevice.find(port);
    if (it == portToDevice.end()) {
        MIC_LOG(ERROR, "UpdateInGain", "portId[%#x] not exist", port);
        return;
    }
    auto mic = mics.find(it->second);
    if (mic == mics.end()) {
        MIC_LOG(ERROR, "UpdateInGain", "deviceId[%#x] not exist", it->second);
        return;
    }
    mic->second.gainLevel = record.gainLevel;
}

void MicrophoneManager::ProcessDefaultDevChangeEvent(uint32_t port)
{
    if (port == 0u) {
        // No port: no microphone is the default recording device any more.
        MIC_LOG(INFO, "ProcessDefaultDevChangeEvent", "no default microphone");
        for (auto &entry : mics) {
            entry.second.isDefault = false;
        }
        ForEachMicObserver([](MicNotify &n) { n.OnDefaultDeviceChange(0, 0u); });
        return;
    }
    auto it = portToDevice.find(port);
    if (it == portToDevice.end()) {
        MIC_LOG(ERROR, "ProcessDefaultDevChangeEvent", "portId[%#x] not exist", port);
        return;
    }
    const uint32_t id = it->second;
    auto mic = mics.find(id);
    if (mic == mics.end()) {
        MIC_LOG(ERROR, "UpdateDefaultDevice", "deviceId[%#x] not exist", id);
    } else {
        for (auto &entry : mics) {
            entry.second.isDefault = false;
        }
        mic->second.isDefault = true;
    }
    ForEachMicObserver([id](MicNotify &n) { n.OnDefaultDeviceChange(0, id); });
}

void MicrophoneManager::ProcessDevListChangeEvent(const void *data)
{
    speaker_events::ListChange change;
    if (!speaker_events::ReadListChange(data, speaker_events::kListChangeLen, change)) {
        return;
    }
    uint32_t id = 0;
    std::string name;
    uint32_t type = 0;
    if (change.added == 0) {
        auto it = portToDevice.find(change.port);
        if (it == portToDevice.end()) {
            MIC_LOG(ERROR, "ProcessDevListChangeEvent", "portId[%#x] not exist", change.port);
            return;
        }
        id = it->second;
        name = mics[id].name;
        type = mics[id].type;
        DeleteMic(change.port);
    } else {
        AddMic(change.port);
        auto it = portToDevice.find(change.port);
        if (it != portToDevice.end()) {
            id = it->second;
            name = mics[id].name;
            type = mics[id].type;
        }
    }
    const uint32_t state = change.added != 0 ? 1u : 0u;
    MIC_LOG(INFO, "NotifyPortState", "NotifyPortState [%s] deviceId[%#x] state[%d]", name.c_str(), id,
            static_cast<int>(state));
    ForEachMicObserver([&](MicNotify &n) { n.OnPortStateChange(id, state, state, name); });
    if (kPeripheralTypes.count(type) != 0) {
        (void)MediaAudioSetPeripheralBatchItem("Mic", change.added, id, name, false);
    }
}

void MicrophoneManager::RecvAudPortState(uint32_t eventId, const void *data)
{
    if (eventId != 1) {
        MIC_LOG(ERROR, "RecvAudPortState", "Microphone receivce error eventId[%d]", static_cast<int>(eventId));
        return;
    }
    AudPortState state;
    if (!speaker_events::ReadPortState(data, sizeof(AudPortState), state)) {
        return;
    }
    auto it = portToDevice.find(state.port);
    if (it == portToDevice.end() || mics.count(it->second) == 0) {
        MIC_LOG(ERROR, "RecvAudPortState", "no such mic id[%#x]", state.port);
        return;
    }
    const uint32_t id = it->second;
    MicInfo &info = mics[id];
    if (info.linkState != state.state) {
        MediaLogger::SysLogPrint(MediaLogger::INFO, "MIC", kMicFile, __LINE__, "AudioIn[%s] %s.", info.name.c_str(),
                                 state.state != 0 ? "plug in" : "plug out");
    }
    if (info.type == kTypeC) {
        Media *media = IMedia::GetMedia(static_cast<int>(kDeviceSpeaker));
        auto *speaker =
            media != nullptr ? dynamic_cast<SpeakerManagerInterface *>(static_cast<SpeakerManagerInterface *>(
                                   media->Interfaces()))
                             : nullptr;
        if (speaker == nullptr) {
            MIC_LOG(ERROR, "RecvAudPortState", "interface is null!");
            return;
        }
        speaker->SwitchSubmixSource(state.port, state.state != 0);
    }
    // The inputs that may carry a projection's audio.
    const bool typeCProjection =
        info.type == kTypeC && (info.name == VYRA_AUDIO_DEV_TYPE_C || info.name == VYRA_AUDIO_DEV_TYPE_C_2);
    if (info.type == kInputHdmi || info.type == kInputSoftMic || typeCProjection) {
        const std::string projected = info.name;
        OnProjectionDeviceStatusChange(state.state, id, projected);
    }
    info.linkState = state.state;
    MIC_LOG(INFO, "UpdateInfo", "mic update info, device[%s] connectState[%u] portId[%#x]", info.name.c_str(),
            info.linkState, state.port);
    const std::string name = info.name;
    const uint32_t type = info.type;
    NotifySpeakerphoneLink(state.port, state.state);
    ForEachMicObserver([&](MicNotify &n) { n.OnPortStateChange(id, state.state, state.inUse, name); });
    if (kPeripheralTypes.count(type) != 0) {
        (void)MediaAudioSetPeripheralBatchItem("Mic", state.state, id, name, false);
    }
}

// ---- lifecycle ----

void MicrophoneManager::OnRegisterMedia(const Parameters &)
{
    if (!MediaPlatformHasDevm() && MediaPlatformIsMultiProcess()) {
        InitMicInfo();
        InitAudioCap();
    }
    ListenCaptureMedia();
    ReadMuteAtRegistration();
    audioOutputMode = static_cast<uint32_t>(MediaConfigGetIntValue("AUDIO.OUTPUT_MODE"));
    InitProjectionDevPlugStatus();
}

void MicrophoneManager::onBootEvent()
{
    if (!MediaPlatformHasDevm()) {
        g_nextMicDeviceId = kDeviceMic;
        InitMicInfo();
        InitAudioCap();
        InitProjectionDevPlugStatus();
    }
}

void MicrophoneManager::ReloadMicInfo()
{
    g_nextMicDeviceId = kDeviceMic;
    InitMicInfo();
    InitAudioCap();
    InitProjectionDevPlugStatus();
}

void *MicrophoneManager::Interfaces()
{
    return static_cast<MicManagerInterface *>(this);
}

MediaControl *MicrophoneManager::CreateControl(unsigned)
{
    return audio_device::NewControl<Microphone>(*this, kMicFile, "Microphone new failed!");
}

void MicrophoneManager::DestoryControl(MediaControl &control)
{
    audio_device::DeleteControl(*this, control);
}

void MicrophoneManager::OnControlStatusUpdate(unsigned controlId)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    IMediaControl *control = GetControllerById(controlId);
    if (control == nullptr) {
        MIC_LOG(ERROR, "OnControlStatusUpdate", "control [%#x] is null.", controlId);
        return;
    }
    const uint32_t device = control->GetDeviceId();
    const uint32_t running = control->ControlStatus() == IMediaControl::CONTROL_RUNNING ? 1u : 0u;
    ForEachMicObserver([&](MicNotify &n) { n.OnControlStatus(device, running); });
}
