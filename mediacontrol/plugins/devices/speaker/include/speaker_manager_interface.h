// The interface of the speaker device media, reached through Media::Interfaces(). The order of
// the operations is the plug-in's own and must not change.
#ifndef SPEAKER_MANAGER_INTERFACE_H
#define SPEAKER_MANAGER_INTERFACE_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

constexpr uint32_t kDeviceSpeaker = 0x10f0000;

// One speaker (an output device of the audio engine).
struct SpeakerSubDevice {
    uint32_t id = 0;
    std::string name;
};
struct SpeakerInfo {
    uint32_t audioPortId = 0;
    bool isPhysic = false;
    uint32_t connectState = 0;
    uint32_t plugDetect = 0;
    bool isMute = false;
    std::string name;
    bool isDefault = false;
    uint8_t volume = 0;
    std::vector<SpeakerSubDevice> subDevices;
    uint32_t devType = 0;
};
struct AudPortState;
struct AudLinkInfo;
struct SpeakerModeInfo;
struct AudioDevParam;

class SpeakerManagerInterface {
public:
    virtual ~SpeakerManagerInterface() = default;
    virtual int32_t GetSpeakerInfo(uint32_t deviceId, SpeakerInfo &info) = 0;
    virtual const std::map<uint32_t, SpeakerInfo> &GetSpeakerInfoMap() = 0;
    // Appends every speaker id, then sorts the whole list ascending.
    virtual void GetSpeakerIds(std::vector<uint32_t> &ids) = 0;
    // The speaker as JSON text; empty for an unknown id.
    virtual std::string SerializeInfo(uint32_t deviceId) = 0;
    virtual int32_t PlayCompound(int32_t compoundId, int32_t playType, const std::string &path) = 0;
    virtual int32_t StopCompound() = 0;
    virtual int32_t SetSpeakerMute(uint32_t deviceId, bool mute, bool keyTone) = 0;
    virtual int32_t SetVolume(int32_t volume, uint32_t deviceId) = 0;
    virtual int32_t SetAudioAuxEnable(int32_t a, int32_t b, int32_t c) = 0;
    virtual void RecvAudPortState(uint32_t eventId, const AudPortState &state) = 0;
    virtual void OnAudioEvent(uint32_t type, const void *data) = 0;
    virtual int32_t GetDiagnoseStatus() = 0;
    virtual int32_t OnAudioEngineConnect(const AudLinkInfo &link) = 0;
    virtual int32_t GetPortIdByName(const std::string &name) = 0;
    virtual void LoadAudio() = 0;
    virtual int32_t EnableDevice(uint32_t deviceId, bool enable) = 0;
    virtual int32_t ActivateDevice(uint32_t deviceId, bool enable) = 0;
    virtual int32_t SelectSpeaker(uint32_t deviceId) = 0;
    // The selected speaker's id, -1 when none.
    virtual int32_t GetSelectedDeviceId() = 0;
    virtual void SwitchSubmixSources(const std::set<uint32_t> &ids, bool on) = 0;
    virtual void SwitchSubmixSource(uint32_t id, bool on) = 0;
    virtual int32_t GetSpeakerModeInfoList(std::vector<SpeakerModeInfo> &modes) = 0;
    virtual int32_t SetSpeakeOutputMode(int32_t type, int32_t id) = 0;
    virtual void OnAudioServerStart() = 0;
    virtual int32_t GetChrStatistics(AudioDevParam &param) = 0;
};

#endif
