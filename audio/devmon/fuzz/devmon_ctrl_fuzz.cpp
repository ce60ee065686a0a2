// The engine's control record as the monitor takes it back (a copy of what it raised, passed
// through the engine's messages): whatever the bytes, the manager sees a known command with an id
// bounded to 64 units and terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devmon_internal.h"

namespace {

void CheckId(const AudWChar *id)
{
    if (id == nullptr) {
        return;
    }
    for (size_t i = 0; i < AUD_MONIT_CTRL_ID_LEN; ++i) {
        if (id[i] == 0) {
            return;
        }
    }
    __builtin_trap();
}

class CheckingManager : public devmon::Manager {
public:
    void ActivateDevice(const AudWChar *id, uint32_t, uint32_t, bool) override { CheckId(id); }
    void ActivateCorvalink(bool, uint32_t portType, bool withByom) override
    {
        if (portType != AUD_PORT_AUDIO_SHARE || withByom) {
            __builtin_trap();
        }
    }
    void OpenShareSpeaker(bool) override {}
    void OpenByomDevice(uint32_t portType, uint32_t, bool) override
    {
        if (portType != AUD_PORT_AUDIO_BYOM) {
            __builtin_trap();
        }
    }
    void SetUltraOpen(bool) override {}
    void SetDeviceMute(const AudWChar *id, uint32_t, uint32_t, bool) override { CheckId(id); }
    void SetDeviceGain(const AudWChar *id, uint32_t, uint32_t, uint32_t) override { CheckId(id); }
    void UnInitializeSession(uint32_t, const AudWChar *id) override { CheckId(id); }
    const AudWChar *DefaultMicrophoneId() override { return nullptr; }
    uint32_t GetDeviceSampleRate(const AudWChar *id) override
    {
        CheckId(id);
        return 0;
    }
    uint32_t GetDeviceMute(const AudWChar *id) override
    {
        CheckId(id);
        return 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static CheckingManager manager;
    devmon::PublishManager(&manager);
    // The record is copied whole by the engine; a shorter message leaves the rest zero.
    AudMonitCtrlInfo ctrl;
    memset(&ctrl, 0, sizeof(ctrl));
    memcpy(&ctrl, data, size < sizeof(ctrl) ? size : sizeof(ctrl));
    AudioMonDevControl(&ctrl);
    // The id field as a request's argument, unterminated as it may come.
    AudioMonSetDeviceMute(ctrl.id, ctrl.portType, ctrl.direct, ctrl.enable);
    AudioMonSetDeviceGain(ctrl.id, AUD_PORT_AUDIO_SOFT_SPK, ctrl.direct, ctrl.enable);
    (void)AudioGetDeviceSampleRate(ctrl.id);
    devmon::PublishManager(nullptr);
    return 0;
}
