// The interface of the microphone device media, reached through Media::Interfaces(). The order
// of the operations is the plug-in's own and must not change.
#ifndef MIC_MANAGER_INTERFACE_H
#define MIC_MANAGER_INTERFACE_H

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kDeviceMic = 0x10e0000;

// One microphone (an input device of the audio engine).
struct MicInfo {
    uint32_t type = 0;
    uint32_t portId = 0;
    uint32_t linkState = 0;
    uint32_t plugDetect = 0;
    uint32_t gainCtrl = 0;
    uint8_t gainLevel = 0;
    uint32_t enableCtrl = 0;
    uint32_t volDisplay = 0;
    uint32_t micInput = 0;
    bool physical = false;
    bool isDefault = false;
    bool muted = false;
    std::string name;
    // The capture port of the same name, when the input carries a projection's audio: its
    // link state, whether its plug-in was reported as abnormal, and whether it is one.
    uint32_t projectionLinkState = 0;
    bool abnormalReported = false;
    bool projectionInput = false;
};
using MicAudioCallback = void (*)(void *context, const void *data, uint32_t length);

class MicManagerInterface {
public:
    virtual ~MicManagerInterface() = default;
    virtual int GetMicrophoneInfo(uint32_t deviceId, MicInfo &info) = 0;
    // Appends the microphone ids in registration order.
    virtual void GetDeviceIds(std::vector<uint32_t> &ids) = 0;
    // The microphone as JSON text; empty for an unknown id.
    virtual std::string SerializeInfo(uint32_t deviceId) = 0;
    virtual bool IsMicMute() = 0;
    virtual int SetMicMute(uint32_t typeOrDeviceId, uint8_t mute) = 0;
    virtual int SetVolume(uint32_t gain) = 0;
    virtual int LocalLoop(uint32_t loopType) = 0;
    virtual void NotifyEvent(uint32_t kind, const void *data) = 0;
    virtual void RecvAudPortState(uint32_t eventId, const void *data) = 0;
    virtual void RecvMuteDetection(uint32_t eventId, const void *data) = 0;
    virtual void RecvHowling(uint32_t eventId, const void *data) = 0;
    virtual int32_t GetPortIdByName(const std::string &name) = 0;
    virtual int32_t GetVirtualMicPortId(uint32_t deviceId) = 0;
    virtual void BusinessNotifyEvent(uint32_t eventId, const void *capability) = 0;
    virtual void AcousticBaffleNotify(uint32_t eventId, const void *data) = 0;
    virtual void OnCallStatusChange(uint32_t inCall) = 0;
    virtual uint32_t GetAudioSupportCap(uint32_t index) = 0;
    virtual int SwitchSonnex(uint32_t requestingType, uint32_t deviceId, uint8_t state) = 0;
    virtual int EnableDevice(uint32_t deviceId, uint8_t enable) = 0;
    virtual int ActivateDevice(uint32_t deviceId, uint8_t enable) = 0;
    virtual int ActivateDevice(const std::string &name, uint8_t enable) = 0;
    virtual int SelectMic(uint32_t deviceId) = 0;
    // The selected microphone's id, -1 when none.
    virtual int32_t GetSelectedDeviceId() = 0;
    virtual std::vector<MicInfo> GetMicInfoByType(uint32_t deviceType) = 0;
    virtual void RefreshAudioCapbility(uint32_t capability, uint8_t enable) = 0;
    virtual void SetProjectionCode(const std::string &code) = 0;
    virtual void AudioProjectionFindNotify(uint32_t eventId, const char *code) = 0;
    virtual void ReloadMicInfo() = 0;
    virtual int SetAudioCallback(uint32_t deviceId, uint32_t a, uint32_t b, uint32_t c, MicAudioCallback callback) = 0;
    virtual void ConnectToAndroid(const std::string &name, uint8_t enable) = 0;
    virtual int SetEnableWakeRecord(uint32_t unused, uint32_t status) = 0;
    virtual void WakeUpEventNotify(uint32_t eventId, const void *data) = 0;
    // Another application took (inUse 1) or released the input named deviceName; microphones
    // that do not follow such inputs leave it as it is.
    virtual void RecvThirdPartyUsage(const std::string &, uint8_t /* inUse */) {}
};

#endif
