// The engine's endpoint requests, routed to the device manager; before it exists they do nothing.
#include <cstring>

#include "devmon_internal.h"

using devmon::kAdapterSource;
using devmon::Manager;

namespace {

// An id from the engine bounded to 64 units with its terminator, even when it has none.
struct BoundedId {
    AudWChar text[AUD_MONIT_CTRL_ID_LEN];
    // A null id becomes an empty string. Text of 70 units keeps its first 63, as the last slot is
    // left for the terminator.
    explicit BoundedId(const AudWChar *id)
    {
        size_t n = 0;
        if (id != nullptr) {
            // The length is tested before id[n] is read, so an id without a terminator is not read
            // past its first 63 units.
            while (n < AUD_MONIT_CTRL_ID_LEN - 1 && id[n] != 0) {
                text[n] = id[n];
                ++n;
            }
        }
        text[n] = 0;
    }
};

// Shared by AudioMonOpenDevice and the open command of AudioMonDevControl, so both accept the same
// three ports; a request for another port is logged and dropped.
void OpenDevice(Manager *m, uint32_t portType, uint32_t direct, uint32_t enable)
{
    switch (portType) {
        case AUD_PORT_AUDIO_SHARE:
            m->OpenShareSpeaker(enable != 0);
            break;
        case AUD_PORT_AUDIO_BYOM:
            m->OpenByomDevice(portType, direct, enable != 0);
            break;
        case AUD_PORT_AUDIO_ULTRA:
            m->SetUltraOpen(enable != 0);
            break;
        default:
            devmon::Log(kAdapterSource, __LINE__, "OpenDevice err:Unsupported device type:%u", portType);
            break;
    }
}

}  // namespace

extern "C" void AudioMonActivateDevice(const AudWChar *id, uint32_t portType, uint32_t direct, uint32_t activate)
{
    Manager *m = devmon::CurrentManager();
    if (m != nullptr) {
        BoundedId bounded(id);
        // Null is passed on as null rather than as the empty text of BoundedId, so the manager can
        // tell the two apart. The text lives in this stack frame and ends with the call.
        m->ActivateDevice(id != nullptr ? bounded.text : nullptr, portType, direct, activate != 0);
    }
}

extern "C" void AudioMonOpenDevice(const AudWChar *, uint32_t portType, uint32_t direct, uint32_t enable)
{
    Manager *m = devmon::CurrentManager();
    if (m != nullptr) {
        OpenDevice(m, portType, direct, enable);
    }
}

extern "C" void AudioMonSetDeviceMute(const AudWChar *id, uint32_t portType, uint32_t direct, uint32_t mute)
{
    Manager *m = devmon::CurrentManager();
    if (m != nullptr) {
        BoundedId bounded(id);
        m->SetDeviceMute(id != nullptr ? bounded.text : nullptr, portType, direct, mute != 0);
    }
}

extern "C" void AudioMonSetDeviceGain(const AudWChar *id, uint32_t portType, uint32_t direct, uint32_t gain)
{
    Manager *m = devmon::CurrentManager();
    // Gain needs an id and one of the two soft ports; other requests are dropped without a log
    // line.
    if (m != nullptr && id != nullptr &&
        (portType == AUD_PORT_AUDIO_SOFT_MIC || portType == AUD_PORT_AUDIO_SOFT_SPK)) {
        BoundedId bounded(id);
        m->SetDeviceGain(bounded.text, portType, direct, gain);
    }
}

extern "C" void AudioMonDevControl(const AudMonitCtrlInfo *ctrl)
{
    Manager *m = devmon::CurrentManager();
    if (ctrl == nullptr || m == nullptr) {
        return;
    }
    BoundedId id(ctrl->id);
    switch (ctrl->cmd) {
        case AUD_MONIT_CMD_OPEN:
            OpenDevice(m, ctrl->portType, ctrl->direct, ctrl->enable);
            break;
        case AUD_MONIT_CMD_ACTIVATE:
            // The share speaker takes its own route, without the id and with BYOM off.
            if (ctrl->portType == AUD_PORT_AUDIO_SHARE) {
                m->ActivateCorvalink(ctrl->enable != 0, AUD_PORT_AUDIO_SHARE, false);
            } else {
                m->ActivateDevice(id.text, ctrl->portType, ctrl->direct, ctrl->enable != 0);
            }
            break;
        case AUD_MONIT_CMD_STOP_WATCH:
            // For this command direct holds a data flow, not a direction; OnDeviceRemoved and
            // OnDeviceStateChanged fill it that way.
            m->UnInitializeSession(ctrl->direct, id.text);
            break;
        default:
            break;
    }
}

extern "C" const AudWChar *AudioGetUltraDeviceId(void)
{
    Manager *m = devmon::CurrentManager();
    return m != nullptr ? m->DefaultMicrophoneId() : nullptr;
}

namespace {

// A read of one endpoint through the manager: 0 without a manager or an id.
uint32_t ReadEndpoint(const AudWChar *id, uint32_t (Manager::*read)(const AudWChar *))
{
    Manager *m = devmon::CurrentManager();
    if (m == nullptr || id == nullptr) {
        return 0;
    }
    BoundedId bounded(id);
    // The pointers name virtual methods, so the call still reaches the override of the manager in
    // use.
    return (m->*read)(bounded.text);
}

}  // namespace

extern "C" uint32_t AudioGetDeviceSampleRate(const AudWChar *id)
{
    return ReadEndpoint(id, &Manager::GetDeviceSampleRate);
}

// A result of 0 does not prove that the endpoint is unmuted, since a request made before Init
// gives the same.
extern "C" uint32_t AudioGetDeviceMute(const AudWChar *id)
{
    return ReadEndpoint(id, &Manager::GetDeviceMute);
}
