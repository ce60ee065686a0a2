// The microphone device media: the table of the audio engine's input devices with device ids of
// its own, their events passed on to the microphone observers, selection, activation around
// calls, mute, gain, the local loop, wake-up recording and the audio data callback. Every
// operation runs on the media-control server task but for the audio data callback's entry,
// which the audio client calls on its own thread; the tables take no lock.
#ifndef MIC_MANAGER_H
#define MIC_MANAGER_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "audio_device_control.h"
#include "media.h"
#include "media_config.h"
#include "media_control.h"
#include "media_device_notify.h"
#include "mic_manager_interface.h"
#include "mic_notify.h"
#include "vyra_audio_api.h"

constexpr const char kMicFile[] = "MicrophoneManager";

#define MIC_LOG(level, func, ...) MediaLogger::LogPrint(MediaLogger::level, func, kMicFile, __LINE__, __VA_ARGS__)

constexpr uint32_t kNoMicPort = 0xFFFFFFFFu;

// A sub-device of a microphone, kept beside the microphone's record (the interface's record has
// no room for them).
struct MicSubDevice {
    uint32_t id = 0;
    std::string name;
};

class MediaJson;
class PortInfo;

class MicrophoneManager : public MicManagerInterface, public Media, public ConfigListener,
                          public MediaDeviceNotify {
public:
    MicrophoneManager();
    ~MicrophoneManager() override;

    int GetMicrophoneInfo(uint32_t deviceId, MicInfo &info) override;
    void GetDeviceIds(std::vector<uint32_t> &ids) override;
    std::string SerializeInfo(uint32_t deviceId) override;
    bool IsMicMute() override;
    int SetMicMute(uint32_t typeOrDeviceId, uint8_t mute) override;
    int SetVolume(uint32_t gain) override;
    int LocalLoop(uint32_t loopType) override;
    void NotifyEvent(uint32_t kind, const void *data) override;
    void RecvAudPortState(uint32_t eventId, const void *data) override;
    void RecvMuteDetection(uint32_t eventId, const void *data) override;
    void RecvHowling(uint32_t eventId, const void *data) override;
    int32_t GetPortIdByName(const std::string &name) override;
    int32_t GetVirtualMicPortId(uint32_t deviceId) override;
    void BusinessNotifyEvent(uint32_t eventId, const void *capability) override;
    void AcousticBaffleNotify(uint32_t eventId, const void *data) override;
    void OnCallStatusChange(uint32_t inCall) override;
    uint32_t GetAudioSupportCap(uint32_t index) override;
    int SwitchSonnex(uint32_t requestingType, uint32_t deviceId, uint8_t state) override;
    int EnableDevice(uint32_t deviceId, uint8_t enable) override;
    int ActivateDevice(uint32_t deviceId, uint8_t enable) override;
    int ActivateDevice(const std::string &name, uint8_t enable) override;
    int SelectMic(uint32_t deviceId) override;
    int32_t GetSelectedDeviceId() override;
    std::vector<MicInfo> GetMicInfoByType(uint32_t deviceType) override;
    void RefreshAudioCapbility(uint32_t capability, uint8_t enable) override;
    void SetProjectionCode(const std::string &code) override;
    void AudioProjectionFindNotify(uint32_t eventId, const char *code) override;
    void ReloadMicInfo() override;
    int SetAudioCallback(uint32_t deviceId, uint32_t a, uint32_t b, uint32_t c, MicAudioCallback callback) override;
    void ConnectToAndroid(const std::string &name, uint8_t enable) override;
    int SetEnableWakeRecord(uint32_t unused, uint32_t status) override;
    void WakeUpEventNotify(uint32_t eventId, const void *data) override;

    void *Interfaces() override;
    std::string PrintDeviceInfo() override;
    void OnDeviceInitialized() override;
    void OnRegisterMedia(const Parameters &params) override;
    void onBootEvent() override;
    MediaControl *CreateControl(unsigned deviceId) override;
    void DestoryControl(MediaControl &control) override;
    void OnControlStatusUpdate(unsigned controlId) override;
    void OnValueChange(std::string key, std::string value) override;
    void onMediaLoad(Media &other) override;
    // Its own observer of the capture media and the video source.
    void OnDevPlugin(IMedia *media, uint32_t deviceId, uint32_t linkState) override;
    void OnSourceChange(IMedia *media, uint32_t unused, uint32_t deviceId) override;

private:
    // The table (mic_manager.cpp).
    void InitMicInfo();
    bool FetchInputRecords(const char *function, std::vector<VyraAudioInDevCap> &records);
    void CopyInfo(const VyraAudioInDevCap &record, MicInfo &info);
    void AddMicInfo(const VyraAudioInDevCap &record);
    void AddMic(uint32_t port);
    void DeleteMic(uint32_t port);
    void UpdateMicInfo(uint32_t port);
    uint32_t NextMicDeviceId();
    void ProcessInGainChange(uint32_t port);
    void ProcessDefaultDevChangeEvent(uint32_t port);
    void ProcessDevListChangeEvent(const void *data);
    void NotifyInputLevels(const void *data);
    void ForEachMicObserver(const std::function<void(MicNotify &)> &send);
    bool AnyObserver();

    // Selection and mute (mic_select.cpp).
    void SelectMic(const std::string &name);
    void ActivateDefaultDevice(uint8_t enable);
    bool MuteEligible(const MicInfo &info) const;
    void MicMute(uint8_t mute);
    void MicMute(uint32_t deviceId, uint8_t mute);
    void MicMute(const std::string &name, uint8_t mute);
    void NotifyMicState(uint32_t mute);
    void ReadMuteAtRegistration();
    void OnLineInTypeChange();

    // Capabilities, engine events, the speakerphone and the room device's output
    // (mic_capability.cpp).
    void InitAudioCap();
    void ApplyCapability(uint32_t type);
    void SendMicEvent(const MediaJson &json);
    int TriggerSonnexUpdate();
    void NotifySpeakerphoneLink(uint32_t port, uint32_t state);
    void ConnectPortToAndroid(uint32_t port, uint8_t enable);
    void ConnectWireLessToAndroid(const std::string &name, uint8_t enable);

    // The capabilities that need a camera as the video source, and the projection inputs
    // (mic_projection.cpp).
    void ListenCaptureMedia();
    void InitCapability();
    void SetCameraCondition(const PortInfo &port);
    void InitProjectionDevPlugStatus();
    void OnProjecttionDevPlugin(IMedia &media, uint32_t deviceId, uint32_t linkState);
    bool IsVideoSourceDevice(const std::string &name);
    bool CheckIsPlugIn(const std::string &name) const;
    void OnProjectionDeviceStatusChange(uint32_t linkState, uint32_t deviceId, const std::string &name);

    // Ordered by device id: "first in table order" is the lowest id, the engine's order.
    std::map<uint32_t, MicInfo> mics;
    std::map<uint32_t, uint32_t> portToDevice;
    std::map<uint32_t, std::vector<MicSubDevice>> subDevices;
    uint32_t capabilityValues[12] = {};
    uint32_t inCall = 0;
    uint32_t globalMute = 0;
    uint32_t audioOutputMode = 0;
    uint32_t selectedPort = kNoMicPort;
    // Per engine capability type: condition, enabled, applied, initialised.
    struct CapabilitySwitch {
        uint8_t condition = 0;
        uint8_t enabled = 0;
        uint8_t applied = 0;
        uint8_t initialised = 0;
    };
    CapabilitySwitch capabilitySwitches[16];
    // Capture port device id → {stream flag, UVC flag}.
    struct WirelessFlags {
        uint8_t stream = 0;
        uint8_t uvc = 0;
    };
    std::map<uint32_t, WirelessFlags> wireless;
    uint8_t speakerphoneLink = 0;
    uint8_t wirelessState = 0;
    uint32_t wirelessDevice = 0xFFFFFFFFu;
    bool initialised = false;
};

// The microphone control; entering or leaving the started state is reported to the manager.
inline constexpr AudioDeviceControlTexts kMicrophoneControlTexts = {"Microphone", "The Microphone is started.",
                                                                    "Microphone have been stop."};
using Microphone = AudioDeviceControl<kMicrophoneControlTexts>;

// The entry the audio client calls with the audio data callback's value (its own thread): the
// stored callback's result, -1 when none is stored.
int32_t MicAudioCallbackEntry(uint32_t value);

#endif
