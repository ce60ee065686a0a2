// Stands in for the microphone plug-in in the speaker's tests: the initialiser's audio binding
// hands the audio service's start to the speaker only after the microphone has reloaded, so a
// microphone media must exist. It answers every operation without effect; the microphone
// plug-in replaces it.
#include <new>

#include "media.h"
#include "media_module.h"
#include "mic_manager_interface.h"

namespace {
// Registers a microphone media whose operations keep no state: setters report success, while
// lookups answer -1, zero or an empty result. The query entry point names the media type served,
// the load entry point creates and registers the object, and the unload entry point finds it again
// by type and shuts it down.
class TestMic : public Media, public MicManagerInterface {
public:
    TestMic() : Media(static_cast<int>(kDeviceMic), "spktest_mic") {}
    // The cast comes before the conversion to void* because the interface is the second base and
    // may lie at another address than the object. A caller turning a plain this back into
    // MicManagerInterface would use the wrong base.
    void *Interfaces() override { return static_cast<MicManagerInterface *>(this); }
    // The -1 tells the caller that info was not filled in.
    int GetMicrophoneInfo(uint32_t, MicInfo &) override { return -1; }
    void GetDeviceIds(std::vector<uint32_t> &) override {}
    std::string SerializeInfo(uint32_t) override { return ""; }
    bool IsMicMute() override { return false; }
    int SetMicMute(uint32_t, uint8_t) override { return 0; }
    int SetVolume(uint32_t) override { return 0; }
    int LocalLoop(uint32_t) override { return 0; }
    void NotifyEvent(uint32_t, const void *) override {}
    void RecvAudPortState(uint32_t, const void *) override {}
    void RecvMuteDetection(uint32_t, const void *) override {}
    void RecvHowling(uint32_t, const void *) override {}
    int32_t GetPortIdByName(const std::string &) override { return -1; }
    int32_t GetVirtualMicPortId(uint32_t) override { return -1; }
    void BusinessNotifyEvent(uint32_t, const void *) override {}
    void AcousticBaffleNotify(uint32_t, const void *) override {}
    void OnCallStatusChange(uint32_t) override {}
    uint32_t GetAudioSupportCap(uint32_t) override { return 0; }
    int SwitchSonnex(uint32_t, uint32_t, uint8_t) override { return 0; }
    int EnableDevice(uint32_t, uint8_t) override { return 0; }
    int ActivateDevice(uint32_t, uint8_t) override { return 0; }
    int ActivateDevice(const std::string &, uint8_t) override { return 0; }
    int SelectMic(uint32_t) override { return -1; }
    int32_t GetSelectedDeviceId() override { return -1; }
    std::vector<MicInfo> GetMicInfoByType(uint32_t) override { return {}; }
    void RefreshAudioCapbility(uint32_t, uint8_t) override {}
    void SetProjectionCode(const std::string &) override {}
    void AudioProjectionFindNotify(uint32_t, const char *) override {}
    void ReloadMicInfo() override {}
    int SetAudioCallback(uint32_t, uint32_t, uint32_t, uint32_t, MicAudioCallback) override { return 0; }
    void ConnectToAndroid(const std::string &, uint8_t) override {}
    int SetEnableWakeRecord(uint32_t, uint32_t) override { return 0; }
    void WakeUpEventNotify(uint32_t, const void *) override {}
};
} // namespace

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    // The type is appended, so entries already in the caller's vector remain.
    types->push_back(kDeviceMic);
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    Media *mic = new (std::nothrow) TestMic();
    if (mic == nullptr) {
        return -1;
    }
    Media::RegisterMedia(*mic, Parameters());
    // The type is reported only after registration, so a failed allocation leaves the list
    // unchanged.
    info->registeredTypes.push_back(kDeviceMic);
    return 0;
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    // No pointer is kept from loading; the registry is the only way back to the object. If it has
    // none for this type, unloading does nothing.
    Media *media = Media::GetRegisterMedia(static_cast<int>(type));
    if (media != nullptr) {
        media->Shutdown();
    }
}
