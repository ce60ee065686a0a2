// The speaker device media: the table of the audio engine's output devices with device ids of
// its own, their events passed on to the speaker observers, selection, volume, mute, the output
// modes, the prompt sounds, the engine sources linked to the speakers and the submix. Every operation runs on the media-control server task (commands,
// engine events and configuration changes are all marshalled there), so the tables take no lock.
#ifndef SPEAKER_MANAGER_H
#define SPEAKER_MANAGER_H

#include <cstdint>
#include <functional>
#include <list>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "audio_device_control.h"
#include "media.h"
#include "media_config.h"
#include "media_control.h"
#include "speaker_chr_statistics.h"
#include "speaker_events.h"
#include "speaker_manager_interface.h"
#include "speaker_notify.h"
#include "vyra_audio_api.h"

constexpr const char kSpeakerFile[] = "SpeakerManager";

#define SPK_LOG(level, func, ...) MediaLogger::LogPrint(MediaLogger::level, func, kSpeakerFile, __LINE__, __VA_ARGS__)

// The most output records the audio service answers in one list.
constexpr uint32_t kMaxSpeakers = 25;
constexpr uint32_t kMaxSubDevices = 32;
constexpr uint32_t kSubmixType = 10;

class SpeakerManager : public SpeakerManagerInterface, public Media, public ConfigListener {
public:
    SpeakerManager();
    ~SpeakerManager() override;

    int32_t GetSpeakerInfo(uint32_t deviceId, SpeakerInfo &info) override;
    const std::map<uint32_t, SpeakerInfo> &GetSpeakerInfoMap() override;
    void GetSpeakerIds(std::vector<uint32_t> &ids) override;
    std::string SerializeInfo(uint32_t deviceId) override;
    int32_t PlayCompound(int32_t compoundId, int32_t playType, const std::string &path) override;
    int32_t StopCompound() override;
    int32_t SetSpeakerMute(uint32_t deviceId, bool mute, bool keyTone) override;
    int32_t SetVolume(int32_t volume, uint32_t deviceId) override;
    int32_t SetAudioAuxEnable(int32_t a, int32_t b, int32_t c) override;
    void RecvAudPortState(uint32_t eventId, const AudPortState &state) override;
    void OnAudioEvent(uint32_t type, const void *data) override;
    int32_t GetDiagnoseStatus() override;
    int32_t OnAudioEngineConnect(const AudLinkInfo &link) override;
    int32_t GetPortIdByName(const std::string &name) override;
    void LoadAudio() override;
    int32_t EnableDevice(uint32_t deviceId, bool enable) override;
    int32_t ActivateDevice(uint32_t deviceId, bool enable) override;
    int32_t SelectSpeaker(uint32_t deviceId) override;
    int32_t GetSelectedDeviceId() override;
    void SwitchSubmixSources(const std::set<uint32_t> &ids, bool on) override;
    void SwitchSubmixSource(uint32_t id, bool on) override;
    int32_t GetSpeakerModeInfoList(std::vector<SpeakerModeInfo> &modes) override;
    int32_t SetSpeakeOutputMode(int32_t type, int32_t id) override;
    void OnAudioServerStart() override;
    int32_t GetChrStatistics(AudioDevParam &param) override;

    void OnDeregisterMedia() override;
    void DestoryControl(MediaControl &control) override;
    MediaControl *CreateControl(unsigned deviceId) override;
    void OnRegisterMedia(const Parameters &params) override;
    void *Interfaces() override;
    void OnValueChange(std::string key, std::string value) override;
    std::string PrintDeviceInfo() override;
    void onBootEvent() override;

private:
    // The table (speaker_manager.cpp).
    void InitSpeakerInfo();
    // All output records of the engine; false (logged) when the engine refuses.
    bool FetchOutputRecords(const char *function, std::vector<VyraAudioOutDevCaps> &records);
    void AddSpeakerInfo(const VyraAudioOutDevCaps &record);
    static void CopyInfo(const VyraAudioOutDevCaps &record, SpeakerInfo &info);
    void UpdataInfoByPort(uint32_t port);
    void DeleteSpeaker(uint32_t port);
    uint32_t NextSpeakerDeviceId();
    // Speaker events (speaker_manager.cpp).
    void ProcessOutGainChange(uint32_t port);
    void ProcessDefaultDevChangeEvent(uint32_t port);
    void ProcessDevListChangeEvent(const speaker_events::ListChange &change);
    void ProcessOutputModeChange(const void *data);
    // The speaker's device id for an engine port; false (logged "portId[...] not exist") when none.
    bool DeviceOfPort(const char *function, uint32_t port, uint32_t &device);
    // Calls send on every speaker observer, over a copy of the observer list.
    void ForEachSpeakerObserver(const std::function<void(SpeakerNotify &)> &send);
    void NotifySpeakerState();

    // Selection, volume, modes (speaker_select.cpp).
    void SelectSpeaker(const std::string &name);
    void ActivateDefaultDevice(bool enable);
    int32_t GetAudioVolumeRange(uint32_t port, SpeakerModeInfo &mode);
    // The port of the speaker, first in port order; false when none.
    bool PortOfDevice(uint32_t deviceId, uint32_t &port) const;
    bool PortKnown(int32_t port) const;

    // Source links and the submix (speaker_links.cpp).
    uint32_t GetAudiopOutputId(uint32_t outputType);
    uint32_t GetAudiopInputId(uint32_t inputType);
    void AddSourceLink(uint32_t source, uint32_t port);
    void DisconnectFromDst(uint32_t port);
    int32_t LinkWirelessProjectionChannel(uint32_t port);
    std::set<uint32_t> MicPortsOfTypes(std::initializer_list<uint32_t> types, bool &found);
    std::set<uint32_t> GetSubmixLineInPort();
    void RefreshSubmixLinks();
    void UpdateSubmixLinkState(uint32_t state);

    // Prompt sounds (speaker_compound.cpp).
    int32_t LoadUserCompound(const std::string &path, int32_t &compoundId);
    void UpdateDiagnoseStatus(int32_t compoundId);
    void SetTesting(bool testing);
    void OnCompoundEnd(const void *data);
    void OnTtsEnd(const void *data);

    // Ordered by device id and by port: "first in table order" is the lowest id, which after
    // a rebuild is the engine's order.
    std::map<uint32_t, SpeakerInfo> speakers;
    std::map<uint32_t, uint32_t> portToDevice;
    std::map<uint32_t, std::list<uint32_t>> sourceLinks;
    bool testing = false;
    int32_t quiet = 0;
    int32_t lineInLocalOut = 0;
    std::map<uint32_t, uint32_t> submixSources;
    bool submixLinked = false;
    int32_t selectedPort = -1;
};

// The speaker control.
inline constexpr AudioDeviceControlTexts kSpeakerControlTexts = {"Speaker", "The Speaker is started.",
                                                                 "Speaker have been stop."};
using Speaker = AudioDeviceControl<kSpeakerControlTexts>;

// Test seam: the device id generator of the library.
uint32_t SpeakerNextDeviceIdForTest();

#endif
