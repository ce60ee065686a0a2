// The engine's voice-processing capabilities mirrored and reported, the capability switches,
// the engine's microphone events to the observers, the projection code, the speakerphone input
// of the wireless-audio set-up and the links to the room device's output.
#include <cstring>

#include "audio_codec_interface.h"
#include "media_device.h"
#include "media_invoke_note.h"
#include "media_json.h"
#include "media_stream.h"
#include "mic_events.h"
#include "mic_manager.h"
#include "speaker_events.h"
#include "speaker_manager_interface.h"
#include "vyra_audio_device_names.h"

namespace {
// Size of the range that GetAudioSupportCap folds an index into, and number of entries in
// capabilitySwitches that RefreshAudioCapbility accepts.
constexpr uint32_t kCapCount = 12;
constexpr uint32_t kSwitchCount = 16;
// Kinds occupy the upper 16 bits of an id and leave the lower 16 zero, which is what SwitchSonnex
// relies on when it masks a device id.
constexpr uint32_t kKindTypeC = 0x1090000;
constexpr uint32_t kKindOps = 0x10a0000;
constexpr uint32_t kKindUvcOut = 0x1150000;
constexpr uint32_t kStreamLocalDisplay = 0x41a0000;
constexpr uint32_t kStreamAudRaw = 0x4090000;
constexpr uint32_t kOutputAndroidHdmi = 8;
// Values of MicInfo::type whose inputs ConnectToAndroid may link to the room device's output.
constexpr uint32_t kInputHdmi = 1, kInputTypeC = 3, kInputProjection = 12;

// Media-control capability index → word of the engine's capability record.
struct CapWord {
    uint32_t index;
    uint32_t word;
};
// The two tables differ in index 6 (word 7): it is loaded at start but not refreshed by a
// capability event.
const CapWord kLoadWords[] = {{0, 1}, {1, 2}, {2, 9}, {6, 7}, {8, 14}, {9, 15}};
const CapWord kEventWords[] = {{0, 1}, {1, 2}, {2, 9}, {8, 14}, {9, 15}};
} // namespace

void MicrophoneManager::InitAudioCap()
{
    InvokeNote note(kMicFile, "InitAudioCap", __LINE__, 2000);
    // Zeroed first, so a word the engine leaves unwritten is mirrored as 0. The return value is
    // logged and does not stop the copy.
    uint32_t words[mic_events::kCapabilityWords] = {};
    const uint32_t ret = VyraAudioGetCapability(reinterpret_cast<uint8_t *>(words));
    MIC_LOG(INFO, "InitAudioCap",
            "VyraAudioGetCapability ret %u AcousticBaffle[%u], muteDetect[%u], waterMark[%u], aiDenoise[%u], "
            "fenceCir[%d], fenceT[%d]",
            ret, words[1], words[2], words[9], words[7], static_cast<int>(words[14]), static_cast<int>(words[15]));
    for (const CapWord &w : kLoadWords) {
        capabilityValues[w.index] = words[w.word];
    }
}

uint32_t MicrophoneManager::GetAudioSupportCap(uint32_t index)
{
    // The modulo keeps the read inside the first 12 entries: index 13 reads entry 1. A mirrored
    // value of 3 or more is reported as 0, so callers see 0, 1 or 2.
    const uint32_t value = capabilityValues[index % kCapCount];
    return value < 3 ? value : 0;
}

// The JSON is turned into text once and every microphone observer gets the same string.
void MicrophoneManager::SendMicEvent(const MediaJson &json)
{
    const std::string text = json.ToStyledString();
    ForEachMicObserver([&](MicNotify &n) { n.OnMicEvent(text); });
}

// Updates the mirror from the record and reports indexes 0 to 9 one by one. A mapped index is
// reported only if its value changed; an index without a row in kEventWords (3 to 7) is reported
// on each event with the value already mirrored.
void MicrophoneManager::BusinessNotifyEvent(uint32_t, const void *capability)
{
    uint32_t words[mic_events::kCapabilityWords];
    if (!mic_events::ReadCapabilityWords(capability, VYRA_AUDIO_CAPABILITY_LEN, words)) {
        MIC_LOG(ERROR, "BusinessNotifyEvent", "eventData is null");
        return;
    }
    for (uint32_t i = 0; i < 10; ++i) {
        // Checked before the mirror is touched: without observers the old value stays, so the
        // change still counts as one when a later event finds an observer.
        if (!AnyObserver()) {
            MIC_LOG(ERROR, "BusinessNotifyEvent", "empty Observers");
            continue;
        }
        bool mapped = false;
        bool unchanged = false;
        for (const CapWord &w : kEventWords) {
            if (w.index == i) {
                mapped = true;
                // The comparison must come before the assignment below, which overwrites the old
                // value.
                unchanged = words[w.word] == capabilityValues[i];
                capabilityValues[i] = words[w.word];
            }
        }
        if (mapped && unchanged) {
            continue;
        }
        MediaJson json;
        // These numbers overlap with those of the other notifications, for instance 0, 1, 4 and 5.
        // The "cap" key is what marks a capability report.
        json["event"] = MediaJson(static_cast<unsigned int>(i));
        json["cap"] = MediaJson(static_cast<unsigned int>(capabilityValues[i]));
        MIC_LOG(ERROR, "BusinessNotifyEvent", "m_audioSupportCap[%u]=%u", i, capabilityValues[i]);
        SendMicEvent(json);
    }
}

// Sends a switch to the engine only when its effective state changes. The caller must pass a type
// below kSwitchCount, as the index is not checked here.
void MicrophoneManager::ApplyCapability(uint32_t type)
{
    CapabilitySwitch &entry = capabilitySwitches[type];
    const uint8_t desired = entry.condition != 0 && entry.enabled != 0 ? 1 : 0;
    // The initialised flag lets the first request through even if nothing seems to change: with
    // enabled 0, desired and applied are both 0, yet the engine is told once.
    if (desired == entry.applied && entry.initialised != 0) {
        return;
    }
    // The engine's answer does not change what was asked.
    (void)VyraAudioSetCapability(type, desired);
    // Recorded whatever the engine answered, so the same request is not sent again until the
    // desired state flips.
    entry.applied = desired;
    entry.initialised = 1;
    MIC_LOG(INFO, "ApplyCapability", "switch cap %d into %s", static_cast<int>(type), desired != 0 ? "open" : "close");
}

void MicrophoneManager::RefreshAudioCapbility(uint32_t capability, uint8_t enable)
{
    if (capability >= kSwitchCount) {
        return;
    }
    // Only the request half is stored. While the entry's condition is 0 the switch stays closed,
    // and enabled is kept for the next ApplyCapability.
    capabilitySwitches[capability].enabled = enable;
    ApplyCapability(capability);
}

void MicrophoneManager::AcousticBaffleNotify(uint32_t, const void *data)
{
    uint32_t value = 0;
    if (!speaker_events::ReadWord(data, speaker_events::kPortLen, value)) {
        MIC_LOG(ERROR, "AcousticBaffleNotify", "eventData is null");
        return;
    }
    if (!AnyObserver()) {
        MIC_LOG(ERROR, "AcousticBaffleNotify", "empty Observers");
        return;
    }
    MediaJson json;
    // Event 0 with a "data" key; a capability report for index 0 carries "cap" instead.
    json["event"] = MediaJson(0);
    json["data"] = MediaJson(static_cast<unsigned int>(value));
    SendMicEvent(json);
}

void MicrophoneManager::WakeUpEventNotify(uint32_t, const void *data)
{
    uint32_t value = 0;
    if (!speaker_events::ReadWord(data, speaker_events::kPortLen, value)) {
        MIC_LOG(ERROR, "WakeUpEventNotify", "eventData is null");
        return;
    }
    if (!AnyObserver()) {
        MIC_LOG(ERROR, "WakeUpEventNotify", "empty Observers");
        return;
    }
    MediaJson json;
    // 10 lies just above the indexes 0 to 9 that BusinessNotifyEvent uses, so this number is not
    // shared with a capability report.
    json["event"] = MediaJson(10);
    json["status"] = MediaJson(static_cast<int>(value));
    SendMicEvent(json);
}

void MicrophoneManager::RecvMuteDetection(uint32_t eventId, const void *data)
{
    uint32_t value = 0;
    // The id is tested first, so the data of any other event is never read.
    if (eventId != 11 || !speaker_events::ReadWord(data, speaker_events::kPortLen, value)) {
        MIC_LOG(ERROR, "RecvMuteDetection", "Microphone receivce error eventId[%d]", static_cast<int>(eventId));
        return;
    }
    if (!AnyObserver()) {
        MIC_LOG(ERROR, "RecvMuteDetection", "Not found mic observers.");
        return;
    }
    MediaJson json;
    json["event"] = MediaJson(1);
    json["data"] = MediaJson(static_cast<unsigned int>(value));
    SendMicEvent(json);
}

void MicrophoneManager::RecvHowling(uint32_t eventId, const void *data)
{
    // Howling has no value to pass on: data is only required to be non-null, and the JSON carries
    // the event number alone.
    if (eventId != 14 || data == nullptr) {
        MIC_LOG(ERROR, "RecvHowling", "Microphone receivce error eventId[%d]", static_cast<int>(eventId));
        return;
    }
    if (!AnyObserver()) {
        MIC_LOG(ERROR, "RecvHowling", "Not found mic observers.");
        return;
    }
    MediaJson json;
    json["event"] = MediaJson(5);
    SendMicEvent(json);
}

void MicrophoneManager::AudioProjectionFindNotify(uint32_t, const char *code)
{
    if (code == nullptr) {
        MIC_LOG(ERROR, "AudioProjectionFindNotify", "eventData is null");
        return;
    }
    if (!AnyObserver()) {
        MIC_LOG(ERROR, "AudioProjectionFindNotify", "empty Observers");
        return;
    }
    MIC_LOG(INFO, "AudioProjectionFindNotify", "project code notify");
    MediaJson json;
    json["event"] = MediaJson(4);
    // The engine's text comes without a length: read within the code block's room.
    json["projectionCode"] = MediaJson(mic_events::ReadProjectionCode(code));
    SendMicEvent(json);
}

void MicrophoneManager::SetProjectionCode(const std::string &code)
{
    // The length is that of the text without its terminating NUL.
    const uint32_t ret = VyraAudioSetProjectionCode(code.c_str(), static_cast<uint32_t>(code.size()));
    MIC_LOG(INFO, "SetProjectionCode", "set project code ret %d", static_cast<int>(ret));
}

// ---- the speakerphone of the wireless-audio set-up ----

void MicrophoneManager::OnDeviceInitialized()
{
    if (initialised) {
        MIC_LOG(INFO, "OnDeviceInitialized", "No need initialized.");
        return;
    }
    // Set before the lookups, so this runs once even if a kind is missing and the method returns
    // early. Ids not collected here can still enter the map through SwitchSonnex.
    initialised = true;
    const std::pair<uint32_t, const char *> kinds[] = {{kKindTypeC, "can not support device type-c"},
                                                       {kKindOps, "can not support device ops"}};
    for (const auto &kind : kinds) {
        Media *media = IMedia::GetMedia(static_cast<int>(kind.first));
        IMediaDevice *device = media != nullptr ? media->DeviceInterface() : nullptr;
        if (device == nullptr) {
            MIC_LOG(INFO, "OnDeviceInitialized", "%s", kind.second);
            return;
        }
        for (const PortInfo *port : device->GetDevicePort()) {
            if (port != nullptr) {
                // emplace keeps an entry that already exists, so flags set by an earlier
                // SwitchSonnex are not reset.
                wireless.emplace(port->GetDeviceId(), WirelessFlags{});
            }
        }
    }
}

// Records one of the two conditions for a wireless device, uvc or stream, and then lets
// TriggerSonnexUpdate decide whether the speakerphone link has to change. Returns -1 for an id of
// another kind or a failed update.
int MicrophoneManager::SwitchSonnex(uint32_t requestingType, uint32_t deviceId, uint8_t state)
{
    // The upper half of the id is its kind: 0x1090200 gives 0x1090000, which is accepted.
    const uint32_t kind = deviceId & 0xFFFF0000u;
    if (kind != kKindTypeC && kind != kKindOps) {
        MIC_LOG(ERROR, "SwitchSonnex", "type[%#x] isn't SonnexType", kind);
        return -1;
    }
    MIC_LOG(INFO, "SwitchSonnex", "SwitchSonnex type[%#x], deviceId[%#x], state[%d]", requestingType, deviceId,
            state);
    if (requestingType == kKindUvcOut) {
        // Switching off clears uvc on every entry, the others in this loop and this device by the
        // assignment below. Switching on changes this device only.
        if (state == 0) {
            for (auto &entry : wireless) {
                if (entry.first != deviceId) {
                    entry.second.uvc = 0;
                }
            }
        }
        wireless[deviceId].uvc = state;
    } else if (requestingType == kStreamLocalDisplay) {
        // The subscript creates the entry with default flags if the id was not collected at
        // initialisation.
        wireless[deviceId].stream = state;
    }
    // Runs for any requesting type; one that is neither of the two above changes no flag, so the
    // update works on the flags as they were.
    return TriggerSonnexUpdate();
}

// Derives the wanted link from the flags and the speakerphone's link state, and calls the engine
// only if the state or the chosen device differs from last time.
int MicrophoneManager::TriggerSonnexUpdate()
{
    InvokeNote note(kMicFile, "TriggerSonnexUpdate", __LINE__, 2000);
    const uint8_t oldState = wirelessState;
    const uint32_t oldDevice = wirelessDevice;
    uint8_t newState = 0;
    for (const auto &entry : wireless) {
        // The first entry in map order with both flags set wins. The new state is then
        // speakerphoneLink, so it stays 0 while the speakerphone is unlinked. If no entry
        // qualifies, the state is 0 and wirelessDevice keeps its last value.
        if (entry.second.stream != 0 && entry.second.uvc != 0) {
            wirelessDevice = entry.first;
            newState = speakerphoneLink;
            break;
        }
    }
    // Stored before the engine is asked: a failed connect is not tried again for the same state.
    wirelessState = newState;
    // Both must match: if the state stays 1 but another device now qualifies, the connect is
    // issued again.
    if (newState == oldState && wirelessDevice == oldDevice) {
        MIC_LOG(INFO, "TriggerSonnexUpdate", "old state[%d], new state[%d],old deviceId[%#x], new deviceId[%#x]",
                oldState, newState, oldDevice, wirelessDevice);
        return 0;
    }
    const int32_t port = GetPortIdByName(VYRA_AUDIO_DEV_SPEAKERPHONE);
    if (port == -1) {
        return -1;
    }
    const char *what = newState != 0 ? "enable" : "disable";
    const uint32_t ret = newState != 0 ? VyraAudioStreamConnect(static_cast<uint32_t>(port), 0)
                                       : VyraAudioStreamDisconnect(static_cast<uint32_t>(port), 0);
    if (ret != 0) {
        MIC_LOG(ERROR, "TriggerSonnexUpdate", "%s sonnex[%x] failed! ret = %d", what, static_cast<uint32_t>(port),
                static_cast<int>(ret));
        return -1;
    }
    MIC_LOG(INFO, "TriggerSonnexUpdate", "%s sonnex[%x]", what, static_cast<uint32_t>(port));
    return 0;
}

void MicrophoneManager::NotifySpeakerphoneLink(uint32_t port, uint32_t state)
{
    if (static_cast<int32_t>(port) != GetPortIdByName(VYRA_AUDIO_DEV_SPEAKERPHONE)) {
        return;
    }
    // Only state 1 counts as linked. The value is stored before the update because
    // TriggerSonnexUpdate reads it: with both flags set on a device, a link coming up connects and
    // one going down disconnects.
    speakerphoneLink = state == 1 ? 1 : 0;
    if (TriggerSonnexUpdate() != 0) {
        MIC_LOG(ERROR, "NotifyUacLinkState", "link[%u] sonnex[%u] failed.", state, port);
    }
}

// ---- the room device's output ----

void MicrophoneManager::ConnectPortToAndroid(uint32_t port, uint8_t enable)
{
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceSpeaker));
    auto *speaker = media != nullptr ? static_cast<SpeakerManagerInterface *>(media->Interfaces()) : nullptr;
    if (speaker == nullptr) {
        MIC_LOG(ERROR, "ConnectPortToAndroid", "spk is null!");
        return;
    }
    // Searches the whole map without a break, so the last output of this type wins. If there is
    // none, 0 is passed as the target.
    uint32_t target = 0;
    for (const auto &entry : speaker->GetSpeakerInfoMap()) {
        if (entry.second.devType == kOutputAndroidHdmi) {
            target = entry.second.audioPortId;
        }
    }
    if (enable != 0) {
        const uint32_t ret = VyraAudioStreamConnect(port, target);
        MIC_LOG(INFO, "ConnectPortToAndroid", "connect %#x to %#x, ret = %d", port, target, static_cast<int>(ret));
    } else {
        const uint32_t ret = VyraAudioStreamDisconnect(port, target);
        MIC_LOG(INFO, "ConnectPortToAndroid", "disconnect %#x to %#x, ret = %d", port, target, static_cast<int>(ret));
    }
}

void MicrophoneManager::ConnectWireLessToAndroid(const std::string &name, uint8_t enable)
{
    if (name != VYRA_AUDIO_DEV_WIRELESS) {
        return;
    }
    // The wireless input is linked through the decoders of the raw audio streams: each decoder's
    // channel id takes the place of a microphone port.
    for (MediaStream *stream : IMediaStream::GetStream(static_cast<int>(kStreamAudRaw))) {
        if (stream == nullptr) {
            continue;
        }
        const IMediaStream::State run = stream->RunStatus();
        // Suspended streams are handled like running ones; streams in other states are passed
        // over.
        if (run != IMediaStream::RUNNING && run != IMediaStream::SUSPEND) {
            continue;
        }
        MediaControl *decoder = stream->GetControl(static_cast<int>(kMediaAudioDec));
        auto *codec = decoder != nullptr ? static_cast<AudioCodecInterface *>(decoder->Interfaces()) : nullptr;
        if (codec == nullptr) {
            MIC_LOG(ERROR, "ConnectWireLessToAndroid", "audioDec is nullprt!");
            // One stream without a usable decoder does not keep the remaining streams from being
            // linked.
            continue;
        }
        ConnectPortToAndroid(codec->GetChannelId(), enable);
    }
}

// Both routes are tried for every name: the wireless one returns at once unless the name matches,
// then the microphones are searched by name.
void MicrophoneManager::ConnectToAndroid(const std::string &name, uint8_t enable)
{
    ConnectWireLessToAndroid(name, enable);
    for (const auto &entry : mics) {
        if (entry.second.name != name) {
            continue;
        }
        const uint32_t type = entry.second.type;
        if (type != kInputHdmi && type != kInputTypeC && type != kInputProjection) {
            // A match of any other type ends the search, whereas a linked match does not, so
            // further microphones with the same name are linked too.
            break;
        }
        ConnectPortToAndroid(entry.second.portId, enable);
    }
}
